#!/usr/bin/env bash
# The long soak run: SALES sales in a row (500 by default) through the screens
# of the real program with the upload task running. Prints the resident memory
# series, the descriptor and thread counts, and fails on a leaked descriptor or
# thread, a lost or repeated sale, or an unclean end.
#   scripts/soak.sh [SALES]              the plain build (build/dev): resident
#                                        memory judged (8 MB after the warm-up)
#   SANITIZE=1 scripts/soak.sh [SALES]   the sanitizer build (build/ci): any
#                                        AddressSanitizer or UBSan report fails
#                                        it; memory only printed
set -euo pipefail
cd "$(dirname "$0")/.."

sales=${1:-500}
if [ "${SANITIZE:-0}" = 1 ]; then
  build=${BUILD_DIR:-build/ci}
  flags=(-DCMAKE_BUILD_TYPE=Debug -DCAISSE_WERROR=ON -DCAISSE_SANITIZE=ON -DCAISSE_BUILD_BENCH=ON)
else
  build=${BUILD_DIR:-build/dev}
  flags=(-DCAISSE_BUILD_BENCH=OFF)
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja "${flags[@]}"
fi
cmake --build "$build" --target e2e_soak_test caisse_driven

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
E2E_SOAK_SALES=$sales "$build/tests/e2e/e2e_soak_test" --gtest_brief=0
