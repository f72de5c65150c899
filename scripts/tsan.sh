#!/usr/bin/env bash
# Builds the tests that run no Qt platform under ThreadSanitizer, in a build
# folder of their own, and runs them. Warnings are not errors here: gcc's
# optimiser warns falsely in places the CI build (which treats warnings as
# errors) already checks.
# Extra arguments go to ctest (for example -R store to run some of them).
#
# With --screens first, builds and runs the screen tests instead (by default the
# basket screen's and the payment screen's; SCREEN_TESTS="panier_test ..."
# chooses), offscreen. Qt is not built with ThreadSanitizer, so what happens
# inside Qt's own threads and hand-offs is invisible to it: scripts/tsan-qt.supp
# leaves aside reports raised inside Qt's libraries and the construction of a
# queued call's functor (widgets::RunOnGui hands the work itself over under a
# lock of ours). Extra arguments then go to each test binary (for example
# --gtest_filter=BasketTest.*).
set -euo pipefail
cd "$(dirname "$0")/.."

screens=0
if [ "${1:-}" = "--screens" ]; then
  screens=1
  shift
fi

./scripts/setup.sh

build=${BUILD_DIR:-build/tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAISSE_TSAN=ON -DCAISSE_BUILD_BENCH=OFF

supp="$PWD/scripts/tsan.supp"
options="halt_on_error=1:second_deadlock_stack=1:history_size=4"

if [ "$screens" = 0 ]; then
  cmake --build "$build" -j "${JOBS:-$(nproc)}"
  export TSAN_OPTIONS=${TSAN_OPTIONS:-$options:suppressions=$supp}
  ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600 "$@"
  exit 0
fi

read -r -a targets <<<"${SCREEN_TESTS:-panier_test ticket_test}"
# Every report is listed (the run does not stop at the first one), and a binary
# that had any ends with ThreadSanitizer's exit status.
options="halt_on_error=0:second_deadlock_stack=1:history_size=4"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
# One suppression file per run: ours, then Qt's.
all_supp="$build/tsan-screens.supp"
cat "$supp" scripts/tsan-qt.supp >"$all_supp"
export TSAN_OPTIONS=${TSAN_OPTIONS:-$options:suppressions=$PWD/$all_supp}
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
status=0
for t in "${targets[@]}"; do
  bin=$(find "$build/tests" -type f -name "$t" -perm -u+x | head -n 1)
  if [ -z "$bin" ]; then
    echo "tsan: no test binary $t" >&2
    status=1
    continue
  fi
  echo "== $t"
  (cd "$(dirname "$bin")" && "./$t" "$@") || status=1
done
exit "$status"
