#!/usr/bin/env bash
# Makes the README's picture of zlt2bin at work: a real xterm (80 x 25) on a virtual X server
# (Xvfb), in which a shell runs srec2zlt and zlt2bin on the first 16 bytes of the bundled
# example (few enough that the prompt stays on the screen above the listing); the stem is
# typed at zlt2bin's prompt, and once the run is over and wc has counted the image the window is
# saved as a PNG. Run it again whenever the screen changes.
# Usage: docs/screenshot.sh [OUTPUT.png [BUILD-DIR]]
#   OUTPUT.png  default docs/zlt2bin.png
#   BUILD-DIR   a build of both tools, brought up to date (made if missing); default build
# Needs xvfb, xauth, xterm, xdotool, imagemagick and fonts-dejavu-core (Debian package names).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
output="$(realpath -m "${1:-$root/docs/zlt2bin.png}")"
build="$(realpath -m "${2:-$root/build}")"
for tool in xvfb-run Xvfb xauth xterm xdotool import; do
  command -v "$tool" >/dev/null ||
    { echo "missing $tool (apt-get install xvfb xauth xterm xdotool imagemagick fonts-dejavu-core)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build" -DBUILD_TESTING=OFF >"$work/build.log"
cmake --build "$build" -j"$(nproc)" --target srec2zlt zlt2bin >>"$work/build.log"
# The example's header and first data record: the 16 bytes "TORB65 example i".
head -n 2 "$root/examples/TORB65.HEX" >"$work/TORB65.HEX"
mkdir "$work/bin"
ln -s "$build/srec2zlt/srec2zlt" "$build/zlt2bin/zlt2bin" "$work/bin/"

# Inside the X server: an xterm whose shell logs what it shows, so each wait below is for text
# that has reached the screen, polled against a deadline.
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
cd "$WORK"
wait_for() {  # wait_for TEXT SECONDS: until TEXT has reached the xterm's log
  local deadline=$((SECONDS + $2))
  until grep -qF -- "$1" xterm.log 2>/dev/null; do
    ((SECONDS < deadline)) || { echo "screenshot: no '$1' on the screen after $2 s" >&2; exit 1; }
    sleep 0.1
  done
}
xterm -geometry 80x25 -fa 'DejaVu Sans Mono' -fs 11 -bg black -fg gray90 -title zlt2bin \
  -l -lf xterm.log -e env -i HOME="$WORK" TERM=xterm PATH="$WORK/bin:/usr/bin:/bin" \
  PS1='$ ' bash --norc --noprofile -i &
xterm=$!
window=$(xdotool search --sync --pid "$xterm" | head -n 1)
# There is no window manager: the keys go, as typed on a keyboard, to the window given the focus.
xdotool windowfocus --sync "$window"
wait_for '$ ' 20
xdotool type --delay 20 'srec2zlt && zlt2bin; wc -c TORB65.bin'
xdotool key Return
wait_for 'Vpisi ime fajla' 20
xdotool type --delay 60 'TORB65'
xdotool key Return
# wc's line, after the whole listing.
wait_for '16 TORB65.bin' 60
# The log is written as the bytes arrive, the window drawn a little later: the picture is taken
# once two captures in a row are the same.
deadline=$((SECONDS + 20))
import -window "$window" "$OUTPUT"
until import -window "$window" last.png && cmp -s last.png "$OUTPUT"; do
  ((SECONDS < deadline)) || { echo "screenshot: the window did not settle" >&2; exit 1; }
  mv last.png "$OUTPUT"
  sleep 0.2
done
kill "$xterm"
INSIDE
WORK="$work" OUTPUT="$output" xvfb-run -a -s '-screen 0 1024x768x24' bash "$work/inside.sh"
echo "wrote $output"
