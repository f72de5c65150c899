#!/usr/bin/env bash
# Tries the till by hand: installs what is missing, builds the till, the demo
# server and the receipt reader, starts the demo server (its shop, a test
# server and a print server of its own) and starts the till pointed at it, with
# a configuration folder of its own under the build folder (never the user's).
# Closing the till stops the servers.
#
#   ./scripts/demo.sh [--fresh] [--till-only] [till options...]
#
# The shop, the till's folder, the ports and the printouts are kept in the
# build folder, so that the next run resumes the same day. --fresh starts over
# from a clean shop and a new till folder. --till-only runs the till alone on
# the demo's folder, without any server (it works offline and keeps its sales
# for the next full run).
set -euo pipefail
cd "$(dirname "$0")/.."

fresh=0
till_only=0
till_args=()
for arg in "$@"; do
  case "$arg" in
    --fresh) fresh=1 ;;
    --till-only) till_only=1 ;;
    *) till_args+=("$arg") ;;
  esac
done

./scripts/setup.sh

build=${BUILD_DIR:-build/demo}
demo="$PWD/$build"
home="$demo/demo-home"    # the till's XDG_CONFIG_HOME
data="$demo/demo-data"    # the shop, what the server received, the ports, the printouts
if [ "$fresh" = 1 ]; then
  rm -rf "$home" "$data"
fi
mkdir -p "$home" "$data"

if [ ! -x "$build/app/caisse" ]; then
  echo "First run: compiling the till and the demo server takes several minutes" \
       "(set CMAKE_BUILD_PARALLEL_LEVEL to choose the number of compile jobs)."
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAISSE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target caisse demo-server receipt-text

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A loopback port nothing answers on.
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 20000))
    if port_free "$port"; then
      echo "$port"
      return 0
    fi
  done
  echo "no free port found" >&2
  return 1
}

# The ports of the last run, kept when still free.
ports="$data/ports"
server_port="" test_port="" instance_port=""
if [ -f "$ports" ]; then
  # shellcheck disable=SC1090
  . "$ports"
fi
# The guard port is kept even when in use: a till still running on this folder
# is then replaced by the new one, as the till's single-instance guard does.
if [ -z "$instance_port" ]; then
  instance_port=$(free_port)
fi
for name in server_port test_port; do
  if [ -z "${!name}" ] || { [ "$till_only" = 0 ] && ! port_free "${!name}"; }; then
    if [ -n "${!name}" ]; then
      echo "port ${!name} of the last run is taken: the demo takes another one" >&2
    fi
    printf -v "$name" '%s' "$(free_port)"
  fi
done
printf 'server_port=%s\ntest_port=%s\ninstance_port=%s\n' "$server_port" "$test_port" "$instance_port" >"$ports"

# First run of this folder: the till starts with the receipt queue of the demo
# chosen (the other settings keep their defaults).
app="$home/Tolvinar"
if [ ! -f "$app/init_cfg.json" ]; then
  mkdir -p "$app/Data"
  printf '{\n    "caisse_num": "",\n    "data_path": "",\n    "old_data_path": ""\n}\n' >"$app/init_cfg.json"
  printf '{\n    "printer": "recu",\n    "print_ticket": true,\n    "ticket_format": "Ticket"\n}\n' \
    >"$app/Data/preferences.json"
fi

till() {
  XDG_CONFIG_HOME="$home" CAISSE_INSTANCE_PORT="$instance_port" "$@" \
    "$build/app/caisse" -server "http://127.0.0.1:$server_port" \
    -testapi "http://127.0.0.1:$test_port/api" ${till_args[@]+"${till_args[@]}"}
}

if [ "$till_only" = 1 ]; then
  echo "The till alone on $app (no server: it works offline)."
  till env
  exit 0
fi

log="$demo/demo-server.log"
"$build/tools/demo-server/demo-server" -port "$server_port" -testport "$test_port" -data "$data" -cups \
  >"$log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

# Wait until it serves (at most 30 seconds: the print server starts too).
for _ in $(seq 1 300); do
  if [ -f "$data/ready" ]; then
    break
  fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "the demo server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -f "$data/ready" ]; then
  echo "the demo server did not answer in time:" >&2
  cat "$log" >&2
  exit 1
fi
cups=$(awk '$1 == "cups" { print $2 }' "$data/ready")

cat <<TEXT
Demo server: http://127.0.0.1:$server_port, its test server http://127.0.0.1:$test_port
  (log: $log; the shop and the sales it received: $data)
Configuration folder of the demo till: $app

  Logins:          marie / soleil     paul / lune
  Client numbers:  1001 to 1040
  Product codes:   p1 to p300, or their EAN-13 codes 2000000000015 (p1), 2000000000022 (p2)...
$(cat "$data/guide.txt")

Printing: a print server of the demo's own ($cups) with a receipt queue "recu"
  (chosen at the first run) and an A4 queue "a4" (Paramètres, tab Ticket). Each job
  is written to $data/printouts/:
  read a receipt with  $build/tools/receipt-text/receipt-text $data/printouts/ticket-0001.escpos
  turn an A4 page into a picture with  pdftoppm -png $data/printouts/a4-0001.pdf page

The next run resumes this shop and this day (the till sends the sales it kept);
./scripts/demo.sh --fresh starts over. Closing the till stops the demo server.
TEXT

till env CUPS_SERVER="$cups"
