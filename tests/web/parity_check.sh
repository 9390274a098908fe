#!/usr/bin/env bash
# The headless machine built to WebAssembly and run by node must leave the
# same dumps, logs and record files as the native one, byte for byte, after
# whole sessions: the instructions, and a game with a sextet and the
# high-score entry (the robot's session of the replay tests, recorded).
#   parity_check.sh VORN_RUN VORN_RUN_NODE_JS VORN_TESTS DATA WORK SESSIONS
set -euo pipefail
vorn_run=$1 node_run=$2 vorn_tests=$3 data=$4 work=$5 sessions=$6
rm -rf "$work"
mkdir -p "$work"

# fresh DIR FROM: DIR made afresh with the files of FROM.
fresh() {
  mkdir -p "$1"
  find "$2" -maxdepth 1 -type f -exec cp {} "$1" \;
}

# Runs one session on both machines and compares all they leave behind.
both() {
  local name=$1 from=$2
  shift 2
  fresh "$work/$name/native/game" "$from"
  fresh "$work/$name/wasm/game" "$from"
  mkdir -p "$work/$name/native/out" "$work/$name/wasm/out"
  "$vorn_run" --dir "$work/$name/native/game" --out "$work/$name/native/out" "$@"
  node --no-experimental-fetch "$node_run" --dir "$work/$name/wasm/game" --out "$work/$name/wasm/out" "$@"
  if ! diff -r "$work/$name/native" "$work/$name/wasm"; then
    echo "FAIL $name: the WebAssembly machine differs from the native one"
    exit 1
  fi
  echo "ok   $name: $(find "$work/$name/native" -type f | wc -l) files the same"
}

both instructions "$data" --script "$sessions/instructions.script" --clock 10:00:00.00

VORN_KEEP_SESSION="$work/robot" "$vorn_tests" --gtest_filter='ReplaySession.*' >/dev/null
both robot_game "$work/robot/game" --replay "$work/robot/session.vrec"
grep -q '"event":"write","file":"score.max"' "$work/robot_game/native/out/log.jsonl" ||
  { echo "FAIL robot_game: no high-score entry"; exit 1; }
