#!/usr/bin/env bash
# Sorvic recording simulated boxes: builds sorvic and boxsim in build/run,
# starts two boxes of eight lines that make random calls (127.0.0.2 and
# 127.0.0.3, port 6000) and Sorvic on a fresh home folder, without a window
# and without sound, then after a minute (or the seconds given) counts the
# wave files and call records and stops both. When Sorvic or the boxes end
# before that, it says why (their last output) and fails.
#
#   scripts/try-boxsim.sh [seconds]      (home folder: $SORVIC_TRY_HOME or a new /tmp folder)
#
# With $SORVIC_PROGRAM and $BOXSIM_PROGRAM naming programs already built,
# nothing is installed or built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVANE_RUN_BUILD:-$root/build/run}
seconds=${1:-60}
home=${SORVIC_TRY_HOME:-$(mktemp -d /tmp/sorvic-try.XXXXXX)}

if [[ -n ${SORVIC_PROGRAM:-} && -n ${BOXSIM_PROGRAM:-} ]]; then
  sorvic=$SORVIC_PROGRAM
  boxsim=$BOXSIM_PROGRAM
else
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DKELVANE_SANITIZE=OFF \
    -DKELVANE_TESTS=OFF
  cmake --build "$build" --target sorvic boxsim --parallel "$(nproc)"
  sorvic=$build/desktop/sorvic
  boxsim=$build/tools/boxsim/boxsim
fi

mkdir -p "$home"
cat >"$home/tavo.ini" <<'INI'
[LocalIP]
IP=127.0.0.1
Port=0
PortLargeData=0
[Network]
ConnMode=1
Count=2
IP1=127.0.0.2
Port1=6000
Board1ChanCount=8
IP2=127.0.0.3
Port2=6000
Board2ChanCount=8
INI

"$boxsim" --boxes 2 --address 127.0.0.2 --channels 8 --calls >"$home/boxsim.log" 2>&1 &
boxsim_pid=$!
QT_QPA_PLATFORM=offscreen KELVANE_AUDIO=${KELVANE_AUDIO:-null} \
  "$sorvic" --home "$home" >"$home/sorvic.log" 2>&1 &
sorvic_pid=$!
trap 'kill "$sorvic_pid" "$boxsim_pid" 2>/dev/null || true; wait' EXIT

# Why a program ended early: its exit code and the end of its output.
ended() {
  local name=$1 pid=$2 log=$3 code=0
  wait "$pid" || code=$?
  echo "try-boxsim.sh: $name ended after $elapsed s (exit code $code) instead of running" \
    "$seconds s; the end of $log:" >&2
  tail -n 20 "$log" | sed 's/^/  /' >&2
  exit 1
}

echo "try-boxsim.sh: recording in $home for $seconds s (logs: boxsim.log, sorvic.log)"
elapsed=0
while ((elapsed < seconds)); do
  sleep 1
  elapsed=$((elapsed + 1))
  kill -0 "$sorvic_pid" 2>/dev/null || ended Sorvic "$sorvic_pid" "$home/sorvic.log"
  kill -0 "$boxsim_pid" 2>/dev/null || ended boxsim "$boxsim_pid" "$home/boxsim.log"
done
waves=0
if [[ -d $home/Data ]]; then
  waves=$(find "$home/Data" -name '*.wav' | wc -l)
fi
db=$home/System/CallLog.dat
query='select count(*) from CallLogTable'
if command -v sqlite3 >/dev/null; then
  rows=$(sqlite3 "$db" "$query" 2>/dev/null || echo 0)
else
  rows=$(python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' "$db" "$query" \
    2>/dev/null || echo 0)
fi
echo "try-boxsim.sh: after $seconds s: $waves wave files under $home/Data, $rows call records in $db"
