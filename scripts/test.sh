#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors under AddressSanitizer
# and UndefinedBehaviorSanitizer, checks the formatting and the layering, and runs
# the whole suite (which replays the fuzz corpus).
# For a quicker full build, line tables stand for the full debugging data (the
# sanitizers' reports keep their functions, files and lines) and mold links when
# it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

build=${BUILD_DIR:-build/ci}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCAISSE_WERROR=ON -DCAISSE_SANITIZE=ON -DCAISSE_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"

./scripts/check-format.sh
./scripts/check-layers.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
