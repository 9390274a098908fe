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

# The server picks a display number no other holds, and says which once it
# is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

env -u WAYLAND_DISPLAY -u SDL_VIDEO_X11_WMCLASS HOME="$work" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" SDL_AUDIODRIVER=dummy \
  ASAN_OPTIONS=detect_leaks=0 "$vorn" >"$work/vorn.log" 2>&1 &
game=$!
# SDL may make more than one window of that name (a hidden one of its own
# among them): the game's is the one that carries a class.
expected="WM_CLASS(STRING) = \"$app_id\", \"$app_id\""
class= icon= seen=
# A sanitizer build on a busy machine may take a while to open it, and the
# icon is set just after the window is made.
for _ in $(seq 600); do
  for window in $(xwininfo -root -tree 2>/dev/null | awk '/"vorn"/ {print $1}'); do
    seen=1
    class=$(xprop -id "$window" WM_CLASS 2>/dev/null || true)
    icon=$(xprop -id "$window" -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null | cut -c1-40 || true)
    [ "$class" = "$expected" ] && break
  done
  [ "$class" = "$expected" ] && [[ $icon == "_NET_WM_ICON(CARDINAL) = 256, 256,"* ]] && break
  sleep 0.1
done
[ -n "$seen" ] || { echo "no window named vorn appeared"; cat "$work/vorn.log"; exit 1; }
[ "$class" = "$expected" ] || { echo "the window's class: $class (wanted $expected)"; exit 1; }
[[ $icon == "_NET_WM_ICON(CARDINAL) = 256, 256,"* ]] || { echo "the window has no 256-pixel icon: $icon"; exit 1; }
echo "the window: $class, icon ${icon#*= }..."
