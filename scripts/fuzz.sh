#!/usr/bin/env bash
# Builds the fuzz targets with clang 16 (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a given time, starting from its
# corpus in fuzz/corpus/<target>.
#
# usage: scripts/fuzz.sh [-t seconds per target] [-j jobs] [-u] [target ...]
#   -t  time per target (default 60)
#   -j  parallel fuzzing jobs per target (default 1)
#   -u  merge what adds coverage into fuzz/corpus/<target> (keep the corpus small:
#       commit only what the merge adds)
# Targets: quantite json dates validate store (default: all).
# Inputs that crash are written to build/fuzz/findings/<target>/; the run's
# statistics to build/fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=1
update=0
while getopts "t:j:u" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    u) update=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(quantite json dates validate store)

build=${FUZZ_BUILD_DIR:-build/fuzz}
CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAISSE_FUZZ=ON -DCAISSE_BUILD_TESTS=OFF -DCAISSE_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings" "$build/logs"
  extra=()
  case $t in
    store) extra=(-max_len=65536 -timeout=20) ;;
    *) extra=(-max_len=4096 -timeout=10) ;;
  esac
  if [ "$jobs" -gt 1 ]; then
    # Parallel jobs write their own logs into the current folder: keep them in the build.
    extra+=(-jobs="$jobs" -workers="$jobs")
  fi
  echo "== $t: ${seconds}s"
  if ! (cd "$build/logs" && "../fuzz/fuzz_$t" "${extra[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="../findings/$t/" "../corpus/$t" "$OLDPWD/fuzz/corpus/$t") > "$build/logs/$t.log" 2>&1; then
    status=1
    echo "   finding(s) in $findings:"
    ls "$findings"
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added|^stat::peak_rss_mb" "$build/logs/$t.log" |
    sed 's/^/   /' || true
  if [ "$update" -eq 1 ]; then
    "$build/fuzz/fuzz_$t" "${extra[@]}" -merge=1 "fuzz/corpus/$t" "$work" >> "$build/logs/$t.log" 2>&1
  fi
done
exit $status
