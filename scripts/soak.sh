#!/usr/bin/env bash
# The long soak run: SALES sales in a row (500 by default) through the screens
# of the real program with the upload task running, in the sanitizer build.
# Prints the resident memory series, the descriptor and thread counts, and
# fails on growth, a leak or a sanitizer report.
#   scripts/soak.sh [SALES]      (BUILD_DIR=build/ci by default)
set -euo pipefail
cd "$(dirname "$0")/.."

sales=${1:-500}
build=${BUILD_DIR:-build/ci}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCAISSE_WERROR=ON -DCAISSE_SANITIZE=ON \
    -DCAISSE_BUILD_BENCH=OFF
fi
cmake --build "$build" --target e2e_soak_test caisse_e2e_driven

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
E2E_SOAK_SALES=$sales "$build/tests/e2e/e2e_soak_test" --gtest_brief=0
