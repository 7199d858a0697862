#!/usr/bin/env bash
# Installs what is missing, builds Sorvic without sanitizers in build/run and
# starts it on its default home folder ($SORVIC_HOME, else
# ~/.local/share/sorvic). Arguments go to sorvic (for example --home DIR).
# Without a display it runs on Qt's offscreen platform: the recorder works,
# no window is shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_RUN_BUILD:-$root/build/run}

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DKELVANE_SANITIZE=OFF \
  -DKELVANE_TESTS=OFF
cmake --build "$build" --target sorvic --parallel "$(nproc)"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "run.sh: no display; Sorvic runs on Qt's offscreen platform (no window is shown)."
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build/desktop/sorvic" "$@"
