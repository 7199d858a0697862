#!/usr/bin/env bash
# Installs what is missing, builds Kelvane with ThreadSanitizer and runs every
# test that does not use Qt. Debian's Qt is not built with ThreadSanitizer, so
# its own threads would show as races; those programs are neither built nor run.
# Debian's libcpp-httplib.so is not instrumented either: what it does inside
# is left out by scripts/tsan.supp.
# Arguments go to ctest, e.g. `scripts/tsan.sh -R WebMon --repeat until-fail:40`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_TSAN_BUILD:-$root/build/tsan}

"$root/scripts/install-deps.sh"
# The browser tests' Node modules, as their lock file pins them.
"$root/tests/web/browser/install-modules.sh"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVANE_TSAN=ON \
  -DKELVANE_TESTS=ON

# The test programs, told apart by whether their link line names Qt.
plain=()
with_qt=()
while read -r program; do
  # program_options_tests starts the Qt programs themselves.
  if [[ $program == */program_options_tests ]] ||
    ninja -C "$build" -t commands "$program" | tail -n 1 | grep -q 'Qt6'; then
    with_qt+=("$(basename "$program")")
  else
    plain+=("$(basename "$program")")
  fi
done < <(ninja -C "$build" -t targets all | sed -n 's|^\(tests/[^:[]*\): CXX_EXECUTABLE_LINKER.*|\1|p')

cmake --build "$build" --parallel "$(nproc)" --target "${plain[@]}"

# A Qt program that was not built leaves one placeholder test behind.
skip='^$'
if ((${#with_qt[@]})); then
  skip="^($(
    IFS='|'
    echo "${with_qt[*]}"
  ))_NOT_BUILT\$"
fi

export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1:history_size=4}:suppressions=$root/scripts/tsan.supp"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -E "$skip" "$@"
