#!/bin/sh
# Records the golden sessions again with the present build and makes their
# replays' results the expected ones. Run from the source tree:
#   tests/golden/make-goldens.sh build/test
# Only for a change meant to alter what the game does: the goldens exist to
# show that everything else leaves it alone.
set -eu
build=${1:?usage: make-goldens.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
run=$build/tools/vorn-run/vorn-run
robot=$build/tests/vorn-golden-robot
data=$build/data
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fresh_dir() {
  rm -rf "$scratch/dir" && mkdir "$scratch/dir"
  for f in "$data"/*.grh "$data"/*.snd "$data"/*.pch "$data"/*.tip "$data"/*.cop "$data"/*.max; do
    cp "$f" "$scratch/dir/"
  done
}

# A high-score table whose fifth place a few pairs beat.
low_table() {
  printf '"Marta"," 6420"\r\n"Gianni"," 4870"\r\n"Bea"," 940"\r\n"LUCA"," 160"\r\n"Nino"," 50"\r\n' >"$scratch/dir/score.max"
}

record() {  # NAME, then the game directory is ready
  "$run" --dir "$scratch/dir" --script "$here/scripts/$1.script" --clock 21:04:33.27 \
    --out "$scratch/out" --record "$here/$1.vrec" --max-time 900
}

fresh_dir; record menu_paths
fresh_dir; record instructions
fresh_dir; record slow_class
fresh_dir; record sound_blaster_pro
fresh_dir; record sound_blaster_16_quiet
fresh_dir; low_table; record time_up_high_score
fresh_dir; rm "$scratch/dir/dis1.grh"; record fatal_missing_picture || true
fresh_dir; head -c 40 "$data/score.max" >"$scratch/dir/score.max"; record fatal_damaged_scores || true
fresh_dir; rm "$scratch/dir/graf.grh"; record fatal_missing_menu_picture || true
fresh_dir; : >"$scratch/dir/proce.tip"; record fatal_empty_processor_file || true
fresh_dir; "$robot" "$scratch/dir" "$here/won_game.vrec" speaker
fresh_dir; "$robot" "$scratch/dir" "$here/sound_blaster_16.vrec" sb16

# slow_class_closed_by_older_vorn.vrec is never recorded again: it stands for
# the recordings players made with the vorn of before format version 3, whose
# slow class read a lane step's key before the step's wait. It was made in the
# window, the slow class chosen, and closed in the middle of a game.
for f in "$here"/*.vrec; do
  name=$(basename "$f" .vrec)
  cmake -DVORN_RUN="$run" -DDATA="$data" -DGOLDEN="$here" -DNAME="$name" -DWORK="$scratch/check" \
    -DUPDATE=ON -P "$here/golden_check.cmake"
done
