#!/usr/bin/env bash
# Makes the program's sounds in resources/ with sox: the two alarm sounds in
# Voc and the start-of-recording chimes in System. 8000 Hz, mono, 16-bit PCM;
# no dither, so that the files come out the same on every run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

format=(-r 8000 -c 1 -b 16 -e signed-integer)

# tone NAME SECONDS FREQUENCY: one sine note with short fades against clicks.
tone() {
  sox -D -n "${format[@]}" "$work/$1.wav" synth "$2" sine "$3" fade h 0.01 "$2" 0.03 vol 0.5
}
# gap NAME SECONDS: silence between notes.
gap() {
  sox -D -n "${format[@]}" "$work/$1.wav" trim 0 "$2"
}
# join OUT PARTS...: the parts one after the other.
join() {
  local out=$1
  shift
  local parts=()
  for part in "$@"; do parts+=("$work/$part.wav"); done
  sox -D "${parts[@]}" "${format[@]}" "$out"
}

tone hi 0.25 880
tone lo 0.25 660
tone c5 0.15 523.25
tone e5 0.15 659.25
tone g5 0.15 783.99
tone b5 0.2 987.77
tone g5l 0.2 783.99
tone d5 0.3 587.33
gap short 0.05
gap long 0.3

# Recording space low: a two-tone alert.
join "$root/resources/Voc/alert_recspace_full.wav" hi lo hi lo hi lo
# A recording box disconnected: a falling three-note figure, twice.
join "$root/resources/Voc/alert_dev_disconn.wav" \
  b5 short g5l short d5 long b5 short g5l short d5
# Recording starts on an incoming call: a rising chime; on an outgoing call: a falling one.
join "$root/resources/System/in.wav" c5 short e5 short g5
join "$root/resources/System/out.wav" g5 short e5 short c5
