#!/usr/bin/env bash
# Installs what is missing, builds Kelvane with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (all ctest labels).
# Line tables (-g1) are all the sanitizers' reports need, and build much
# faster than full debug information.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_TEST_BUILD:-$root/build/test}

"$root/scripts/install-deps.sh"
# The browser tests' Node modules, as their lock file pins them.
"$root/tests/web/browser/install-modules.sh"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DKELVANE_SANITIZE=ON \
  -DKELVANE_TESTS=ON \
  -DKELVANE_UNITY_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
