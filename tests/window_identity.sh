#!/usr/bin/env bash
# The window as a dock sees it: on a real X server (Xvfb), its class is the
# desktop file's id, so that the window and its menu entry group together,
# and it carries the game's icon.
#   window_identity.sh VORN APP_ID
set -euo pipefail
vorn=$1 app_id=$2
for tool in Xvfb xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'kill "$game" "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

# A display number no other server holds.
for display in $(seq 70 99); do [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break; done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

env -u WAYLAND_DISPLAY -u SDL_VIDEO_X11_WMCLASS HOME="$work" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" SDL_AUDIODRIVER=dummy \
  ASAN_OPTIONS=detect_leaks=0 "$vorn" >"$work/vorn.log" 2>&1 &
game=$!
window=
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"vorn"/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window named vorn appeared"; cat "$work/vorn.log"; exit 1; }

class=$(xprop -id "$window" WM_CLASS)
expected="WM_CLASS(STRING) = \"$app_id\", \"$app_id\""
[ "$class" = "$expected" ] || { echo "the window's class: $class (wanted $expected)"; exit 1; }
icon=$(xprop -id "$window" -f _NET_WM_ICON 32c _NET_WM_ICON | cut -c1-40)
case $icon in
  "_NET_WM_ICON(CARDINAL) = 256, 256,"*) ;;
  *) echo "the window has no 256-pixel icon: $icon"; exit 1 ;;
esac
echo "the window: $class, icon ${icon#*= }..."
