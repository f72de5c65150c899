#!/usr/bin/env bash
# Measures again every figure of the README's performance table: builds the
# benchmarks optimised (build/rel, tests included so that bench/program is
# built) and runs each one with the machine's load and number of cores before
# it. Figures taken side by side with their floors run interleaved.
#
#   ./scripts/figures.sh                 times, memory and ratios (about 5 min)
#   ./scripts/figures.sh --instructions  also the instructions under callgrind:
#                                        refresh and store reads against their
#                                        floors, a scan (about 10 min more)
#
# Give the load with every figure you copy: a busy machine slows the disk's
# flushes and the screen's work alike, and its figures are upper bounds.
set -euo pipefail
cd "$(dirname "$0")/.."

instructions=0
for arg in "$@"; do
  case "$arg" in
    --instructions) instructions=1 ;;
    *) echo "usage: $0 [--instructions]" >&2; exit 2 ;;
  esac
done

build=${BUILD_DIR:-build/rel}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAISSE_BUILD_BENCH=ON >/dev/null
cmake --build "$build"
bench=$build/bench

section() {
  echo
  echo "== $1 — $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
}

# The machine's own speed at the moment: a virtual machine's host can slow it
# down with no sign in the load average. The same fixed work, timed.
probe() {
  local start end
  start=$(date +%s.%N)
  head -c 300000000 /dev/zero | sha256sum >/dev/null
  end=$(date +%s.%N)
  echo "speed probe ($1): sha256 of 300 MB in $(python3 -c "print(f'{$end - $start:.2f}')") s"
}
probe "before"

# The benchmarks' own results, without the program's log lines.
results() {
  grep -v -e '^20[0-9][0-9][-/]' -e '^Running ' -e '^Run on ' -e '^CPU Caches' -e '^  L[0-9]' \
    -e '^Load Average' -e '^QStandardPaths' -e 'This plugin does not support' \
    -e 'erreur lecture fichier config' -e '^\*\*\*WARNING\*\*\* Library was built as DEBUG' || true
}

section "program: cold start, login with refresh of 100 000 products, resident memory"
"$bench/program/program_bench" 2>&1 | results

section "scan to line at 100 lines, beside the durable line insert alone"
"$bench/panier/panier_bench" --benchmark_enable_random_interleaving=true 2>&1 | results

section "line write while 1 000 sales upload"
"$bench/upload/upload_bench" 2>&1 | results

section "refresh of 100 000 products against its floor, two interleaved pairs"
for _ in 1 2; do
  "$bench/server/server_bench" --benchmark_filter='BM_Refresh/' 2>&1 | results | grep '^BM_'
  "$bench/server/server_bench" --benchmark_filter='BM_RefreshRawFloor' 2>&1 | results | grep '^BM_'
done

section "store reads against their floors"
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench/store/store_bench" --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 \
  --benchmark_format=json 2>/dev/null >"$json"
python3 bench/store/ratios.py "$json"

section "waiting list of 1 000 parked baskets"
"$bench/attente/attente_bench" 2>&1 | results

section "list of 5 000 unsent sales"
"$bench/infobar/infobar_bench" 2>&1 | results

probe "after"

if [ "$instructions" = 1 ]; then
  # Instructions counted inside the benchmark's function only (set-up left out).
  count() {
    local fn=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="*$fn(*" "$@" 2>&1 |
      sed -n 's/.*Collected : //p'
  }
  section "instructions: refresh of 10 000 products against its floor"
  refresh=$(CAISSE_BENCH_PRODUITS=10000 count BM_Refresh "$bench/server/server_bench" --benchmark_filter='BM_Refresh/')
  floor=$(CAISSE_BENCH_PRODUITS=10000 count BM_RefreshRawFloor "$bench/server/server_bench" \
    --benchmark_filter='BM_RefreshRawFloor')
  python3 -c "print(f'refresh {$refresh:,} floor {$floor:,} ratio {$refresh / $floor:.2f}')"

  section "instructions: store reads against their floors (with indexes)"
  cg=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$cg" "$bench/store/store_bench" \
    --benchmark_filter='Get.*/indexes:1' >/dev/null 2>&1
  python3 bench/store/callgrind.py "$cg"
  rm -f "$cg"

  section "instructions per scan at 100 lines"
  # The bench turns the count on and off around each of its 1 000 timed scans.
  all=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no \
    "$bench/panier/panier_bench" --benchmark_filter=BM_ScanToLine 2>&1 | sed -n 's/.*Collected : //p')
  python3 -c "print(f'{$all / 1000:,.0f} instructions per scan')"
fi
