#!/usr/bin/env bash
# A screenshot tour of the real till under Xvfb and openbox (a window manager,
# so that focus and activation behave as on a desktop), against the demo
# server: the test build of the program (its script driver) walks through the screens as a
# cashier would and saves one PNG per screen into a folder this script prints.
#   1. online: login, client, basket with a few lines, payment, each settings tab;
#   2. the server stopped: an offline login, a sale, the unsent-sales list;
#   3. preferences that can be neither read nor written: the critical page.
# The till runs in configuration folders of its own under the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

build=${BUILD_DIR:-build/tour}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCAISSE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target caisse_driven demo-server

out=${OUT:-$PWD/$build/tour-$(date +%Y%m%d-%H%M%S)}
work="$out/work"
rm -rf "$work"
mkdir -p "$out" "$work"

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

server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
trap stop_server EXIT

server_port=$(free_port)
"$build/tools/demo-server/demo-server" -port "$server_port" >"$work/demo-server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$server_port") 2>/dev/null; then
    break
  fi
  sleep 0.1
done
server="http://127.0.0.1:$server_port"

# run NAME HOME: runs the program on the script $work/NAME.txt with the
# configuration folder HOME; its output goes to $work/NAME.log. Gives the
# program's exit code; a step that did not complete is printed.
run() {
  local name=$1 home=$2 code=0
  mkdir -p "$home"
  # The window manager starts beside the program, on the same display.
  # shellcheck disable=SC2016
  XDG_CONFIG_HOME="$home" CAISSE_INSTANCE_PORT="$(free_port)" SDL_AUDIODRIVER=dummy \
    CAISSE_DRIVER="$work/$name.txt" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1366x768x24" \
    sh -c 'openbox >/dev/null 2>&1 & exec "$0" "$@"' "$build/tests/caisse_driven" -server "$server" \
    >"$work/$name.log" 2>&1 || code=$?
  if grep -q '^failed' "$work/$name.log"; then
    echo "$name: $(grep '^failed' "$work/$name.log")" >&2
  fi
  return "$code"
}

shot() { echo "screen $out/$1.png"; }

# 1. Online.
{
  echo "visible userCE"
  shot 01-login
  echo "type marie"; echo "key Return"; echo "type soleil"; echo "key Return"
  echo "wait clientCE"
  echo "type 1002"
  shot 02-client
  echo "key Return"
  echo "wait codeCE"
  for code in p21 p14 p25 p3 2000000000015; do
    echo "type $code"; echo "key Return"
  done
  echo "visible basketTable"
  shot 03-basket
  echo "key F5"
  echo "visible paieCE"
  echo "focus paieCE"
  shot 04-payment
  echo "type 5"; echo "key Return"
  shot 04b-payment-first
  echo "type 100"; echo "key Return"
  shot 04c-payment-second
  echo "click terminerButton"
  echo "dialog Voulez-vous terminer la vente ?"
  shot 05-terminer-confirm
  echo "key O"
  echo "wait clientCE"
  echo "click menuButton"
  shot 06-menu
  echo "action Paramètres"
  echo "visible appTab"
  echo "tab Général"; shot 07-settings-general
  echo "tab Affichage & Son"; shot 08-settings-affichage
  echo "tab Ticket"; shot 09-settings-ticket
  echo "tab Technique"; shot 10-settings-technique
  echo "click cancelSettings"
  echo "visible clientCE"; echo "focus clientCE"
  echo "key Escape"
  echo "visible userCE"
  echo "click quitButton"
} >"$work/online.txt"

# 2. Offline: the same till with its server gone.
{
  echo "visible userCE"
  echo "type marie"; echo "key Return"; echo "type soleil"; echo "key Return"
  echo "wait clientCE"
  shot 11-client-offline
  echo "type 1007"; echo "key Return"
  echo "wait codeCE"
  echo "type p42"; echo "key Return"
  echo "type p120"; echo "key Return"
  echo "key F5"
  echo "visible paieCE"
  echo "focus paieCE"
  echo "type 100"; echo "key Return"
  echo "visible terminerButton"
  echo "click terminerButton"
  echo "dialog Voulez-vous terminer la vente ?"
  echo "key O"
  echo "wait clientCE"
  echo "click menuButton"
  shot 12-menu-offline
  echo "action non synchronisée"
  echo "visible ventesTable"
  shot 13-unsent-sales
  echo "click closeVentes"
  echo "visible clientCE"; echo "focus clientCE"
  echo "key Escape"
  echo "dialog Vous avez des ventes non synchronisées"
  shot 14-logout-unsent
  echo "key O"
  echo "visible userCE"
  echo "click quitButton"
} >"$work/offline.txt"

# 3. The critical page: preferences that can be neither read nor written.
{
  echo "visible fatalClose"
  shot 15-critical
  echo "click fatalClose"
} >"$work/critical.txt"

status=0
home="$work/home"
run online "$home" || { echo "online part: exit code $?" >&2; status=1; }
stop_server
run offline "$home" || { echo "offline part: exit code $?" >&2; status=1; }
broken="$work/broken"
mkdir -p "$broken/Tolvinar/Data/preferences.json"
echo '{}' >"$broken/Tolvinar/init_cfg.json"
code=0
run critical "$broken" || code=$?
if [ "$code" -ne 1 ]; then
  echo "critical part: exit code $code (1 expected)" >&2
  status=1
fi

echo "Screens of the tour: $out"
ls "$out"/*.png 2>/dev/null | sed 's|.*/|  |'
exit "$status"
