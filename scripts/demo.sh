#!/usr/bin/env bash
# Tries the till by hand: installs what is missing, builds the till and the demo
# server, starts the server on a free loopback port with a small shop, and
# starts the till pointed at it, with a configuration folder of its own under
# the build folder (never the user's). Closing the till stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

build=${BUILD_DIR:-build/demo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAISSE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target caisse demo-server

# A loopback port nothing answers on.
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "no free port found" >&2
  return 1
}

server_port=$(free_port)
instance_port=$(free_port)
home="$PWD/$build/demo-home"
mkdir -p "$home"
log="$PWD/$build/demo-server.log"

"$build/tools/demo-server/demo-server" -port "$server_port" >"$log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

# Wait until the server answers (at most 10 seconds).
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$server_port") 2>/dev/null; then
    break
  fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "the demo server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done

cat <<TEXT
Demo server: http://127.0.0.1:$server_port (its log: $log)
Configuration folder of the demo till: $home/Tolvinar

  Logins:          marie / soleil     paul / lune
  Client numbers:  1001 to 1040 (for example 1002, 1007, 1012)
  Product codes:   p1 to p300 (for example p1, p42, p120), or their EAN-13
                   codes 2000000000015 (p1), 2000000000022 (p2)...

Closing the till stops the demo server.
TEXT

XDG_CONFIG_HOME="$home" CAISSE_INSTANCE_PORT="$instance_port" \
  "$build/app/caisse" -server "http://127.0.0.1:$server_port" "$@"
