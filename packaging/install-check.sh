#!/usr/bin/env bash
# Installs the packages of DIR (./dev package leaves them in build/package) on
# this machine, starts the game and its harness as a user made for the check,
# and purges them again: nothing of vorn may stay behind. It changes the
# machine, so it runs only as root and only where vorn is not installed.
#   packaging/install-check.sh DIR
set -euo pipefail
dir=${1:?usage: packaging/install-check.sh DIR}

if [ "$(id -u)" -ne 0 ]; then
  echo "install-check: installs and purges packages, so it runs as root" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' vorn 2>/dev/null | grep -q "ok installed"; then
  echo "install-check: vorn is installed here already, and the check would purge it" >&2
  exit 1
fi
game=$(ls "$dir"/vorn_*.deb)
tools=$(ls "$dir"/vorn-tools_*.deb)
version=$(dpkg-deb -f "$game" Version)
user=vorn-check-$$
work=$(mktemp -d)
chmod 755 "$work"

cleanup() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vorn vorn-tools >/dev/null 2>&1 || true
  userdel -r "$user" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "install-check: $*" >&2
  exit 1
}

echo "Installing $(basename "$game") and $(basename "$tools")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(realpath "$game")" "$(realpath "$tools")" >/dev/null
useradd --create-home --shell /bin/bash "$user"

# A new user's login finds the game on the path, /usr/games among it.
said=$(runuser -l "$user" -c 'vorn --version')
[ "$said" = "vorn $version" ] || fail "vorn --version said \"$said\", not \"vorn $version\""
echo "As $user: $said"

# The harness plays the installed game to its menu and out through its end.
printf 'idle\nkey Enter\nidle\nkey Enter\nidle\nkey Space\nidle\ndump menu\nkey Right\nkey Enter\nkey Enter\nkey Space\nidle\n' \
  >"$work/script"
runuser -l "$user" -c "mkdir -p out && vorn-run --script $work/script --out out" >/dev/null ||
  fail "vorn-run could not play the installed game"
grep -q "M  E  N  U" "/home/$user/out/menu.txt" || fail "the installed game did not reach its menu"
echo "As $user: vorn-run played the installed game to its menu and its end"

# Two players, each with files of their own, the second in a home that allows
# no programs to run from it (noexec): the voice player of a Sound Blaster
# still plays, from the installation. The game starts at its title page with
# the Sound Blaster Pro stored, plays its voice, and is ended as a closed
# window ends it.
second=vorn-check2-$$
mkdir -p "$work/second"
mount -t tmpfs -o size=16m,noexec,mode=755 tmpfs "$work/second"
useradd --home-dir "$work/second" --shell /bin/bash "$second"
chown "$second:" "$work/second"
cleanup_second() {
  userdel "$second" 2>/dev/null || true
  umount "$work/second" 2>/dev/null || true
}
trap 'cleanup_second; cleanup' EXIT
for who in "$user" "$second"; do
  runuser -u "$who" -- env -i PATH=/usr/bin:/bin:/usr/games HOME="$(getent passwd "$who" | cut -d: -f6)" \
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy sh -c '
      mkdir -p ~/.config/vorn ~/.local/share/vorn
      echo "ask_processor_and_sound = false" >~/.config/vorn/vorn.conf
      printf "\" 1\"\r\n" >~/.local/share/vorn/sound.cop
      exec vorn' >"$work/$who.log" 2>&1 &
  game_pid=$!
  heard=
  for _ in $(seq 100); do
    if pgrep -u "$who" -f "vplay.exe /q" >/dev/null; then heard=1 && break; fi
    sleep 0.1
  done
  pkill -TERM -u "$who" -x vorn || true
  wait "$game_pid" || fail "vorn as $who ended with status $?: $(cat "$work/$who.log")"
  [ -n "$heard" ] || fail "no voice player ran for $who: $(cat "$work/$who.log")"
  files=$(getent passwd "$who" | cut -d: -f6)/.local/share/vorn
  [ "$(stat -c %U "$files/score.max" 2>/dev/null)" = "$who" ] ||
    fail "$who has no high-score file of their own"
  left=$(find "$files" -name '*.voc' -o -name '*.exe')
  [ -z "$left" ] || fail "the voices were not renamed back for $who: $left"
done
echo "As $user and as $second (noexec home): each their own scores, a Sound Blaster voice played"

# Playing changed none of the installed files.
changed=$(dpkg --verify vorn vorn-tools || true)
[ -z "$changed" ] || fail "playing changed installed files:"$'\n'"$changed"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vorn vorn-tools >/dev/null
left=()
for p in /usr/share/vorn /usr/libexec/vorn /usr/games/vorn /usr/bin/vorn-grh /usr/bin/vorn-run \
  /usr/share/doc/vorn /usr/share/doc/vorn-tools; do
  [ ! -e "$p" ] && [ ! -L "$p" ] || left+=("$p")
done
((${#left[@]} == 0)) || fail "the purge left ${left[*]}"
echo "Purged: nothing of vorn left in /usr"
