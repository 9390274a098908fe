#!/usr/bin/env bash
# Remakes the game's ten voices as Creative Voice Files (8-bit unsigned mono,
# 22050 Hz), NAME.snd beside this script:
#   data/voices/make-voices.sh [path/to/vorn-voc]
# Needs espeak-ng (its Italian voice) and sox; vorn-voc is built with vorn
# (cmake --build build --target vorn-voc). Only remaking them needs these;
# the build copies the .snd files as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

voc=${1:-}
if [ -z "$voc" ]; then
  voc=$(ls -t "$root"/build/*/tools/vorn-voc/vorn-voc 2>/dev/null | head -n 1 || true)
fi
if [ -z "$voc" ] || [ ! -x "$voc" ]; then
  echo "make-voices: vorn-voc not found; build it first (cmake --build build --target vorn-voc)" >&2
  exit 1
fi
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make-voices: $tool is needed (apt-get install $tool)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rate=22050

# speak NAME "TEXT" SPEED PITCH: one Italian voice, doubled by a second one a
# little lower and later (a small chorus), a short room, cut of its silences.
speak() {
  local name=$1 text=$2 speed=$3 pitch=$4
  espeak-ng -v it+m3 -s "$speed" -p "$pitch" -a 180 -w "$work/$name-a.wav" "$text"
  espeak-ng -v it+m1 -s "$speed" -p $((pitch - 12)) -a 120 -w "$work/$name-b.wav" "$text"
  sox "$work/$name-b.wav" "$work/$name-b2.wav" pad 0.012
  sox -m -v 0.6 "$work/$name-a.wav" -v 0.3 "$work/$name-b2.wav" "$work/$name-mix.wav"
  sox "$work/$name-mix.wav" -r $rate -c 1 "$work/$name-room.wav" \
    gain -6 highpass 110 lowpass 7000 reverb 18 40 60 silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse \
    pad 0.03 0.08 norm -1.5
  finish "$name"
}

# The room and the level are set; now 8 bits (sox dithers) and the voice file.
finish() {
  local name=$1
  sox "$work/$name-room.wav" -r $rate -c 1 -b 8 -e unsigned-integer "$work/$name-8.wav"
  "$voc" encode "$work/$name-8.wav" "$here/$name.snd"
  echo "$name.snd: $(sox "$work/$name-room.wav" -n stat 2>&1 | awk '/Length/ {print $3 " s"}')"
}

# A bourrée in E minor (the old dance tune), plucked: note and eighths it lasts.
bouree() {
  local tune="E4:1 F#4:1 G4:2 F#4:1 E4:1 D#4:2 E4:1 F#4:1 B3:2 C#4:1 D#4:1 E4:4"
  local parts=() i=0
  for n in $tune; do
    local note=${n%%:*} eighths=${n##*:}
    local len
    len=$(awk -v e="$eighths" 'BEGIN { printf "%.3f", e * 0.16 }')
    sox -n -r $rate -c 1 "$work/b$i.wav" synth "$len" pluck "$note" fade 0.005 "$len" 0.04 vol 0.7
    parts+=("$work/b$i.wav")
    i=$((i + 1))
  done
  sox "${parts[@]}" "$work/bouree-dry.wav"
  sox "$work/bouree-dry.wav" -r $rate -c 1 "$work/bouree-room.wav" gain -6 reverb 30 50 70 pad 0.02 0.3 norm -1.5
  finish bouree
}

speak presen "Vorn! Benvenuti, e buon divertimento!" 150 58
speak vittor "Complimenti! Hai vinto!" 150 62
speak scad "Tempo scaduto!" 140 48
speak final "Grazie per aver giocato a Vorn, arrivederci!" 150 55
speak vorna "Bravo!" 140 70
speak vornb "Ottimo!" 140 66
speak vornc "Fantastico!" 150 72
speak vornd "Eccellente!" 145 64
speak vorne "Perfetto!" 145 68
bouree
