#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors under AddressSanitizer
# and UndefinedBehaviorSanitizer, checks the formatting and the layering, and runs
# the whole suite (which replays the fuzz corpus).
# The till's own code (src/ and the program) is optimised at -O2 as users build
# it, so the suite checks the code users run; the tests themselves stay at -O0,
# which halves their compile time.
# For a quicker full build, line tables stand for the full debugging data (the
# sanitizers' reports keep their functions, files and lines) and mold links when
# it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

build=${BUILD_DIR:-build/ci}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCAISSE_WERROR=ON -DCAISSE_SANITIZE=ON -DCAISSE_BUILD_BENCH=ON -DCAISSE_OPTIMIZE_TILL=ON
cmake --build "$build" -j "$(nproc)"

./scripts/check-format.sh
./scripts/check-layers.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
