#!/usr/bin/env bash
# Builds the tests that run no Qt platform under ThreadSanitizer, in a build
# folder of their own, and runs them. The screens, the page device's tests and
# the programs that open windows are left out: Qt is not built with
# ThreadSanitizer, so its threads would only give false reports. Warnings are
# not errors here: gcc's optimiser warns falsely in places the CI build (which
# treats warnings as errors) already checks.
# Extra arguments go to ctest (for example -R store to run some of them).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

build=${BUILD_DIR:-build/tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAISSE_TSAN=ON -DCAISSE_BUILD_BENCH=OFF
cmake --build "$build" -j "${JOBS:-$(nproc)}"

supp="$PWD/scripts/tsan.supp"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$supp}
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600 "$@"
