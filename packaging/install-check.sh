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
