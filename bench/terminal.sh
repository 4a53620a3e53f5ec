#!/usr/bin/env bash
# Times zlt2bin listing a 64 KiB and a 1 MiB image on a real terminal, in xterm 80x25 under Xvfb
# and in tmux 80x25, each beside cat of a file of as many lines of the same shape ("XX nnn" CR LF):
# what the terminal itself needs to show that many lines; beside the floor, a program that makes
# exactly the tool's file calls and nothing else (bench/zlt2bin_floor.cpp); and zlt2bin with its
# standard output on /dev/null (no-listing). Checks NAME.bin against the image.
# Usage: bench/terminal.sh [--csv] [path/to/zlt2bin]   (default: build/zlt2bin/zlt2bin)
#   --csv  the report goes to standard error; standard output gets only CSV rows
#          (name,input,input_bytes,median_s,mib_per_s,peak_kib,tool_per_this), for a caller
#          that tabulates; tool_per_this is the median of the rounds' ratios zlt2bin/this.
# BENCH_TERMINAL_ROUNDS (default 5) sets the rounds; each round runs every command once, in turn,
# inside the terminal (timed there by bash's `time`, from the start to the exit of the command).
# Everything happens in a private temp dir, on an X server and a tmux server of the script's own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/needs.sh
source "$root/bench/needs.sh"
bench_arguments zlt2bin "$@"
need Xvfb xterm tmux xxd od g++
rounds=${BENCH_TERMINAL_ROUNDS:-5}

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"

g++ -O2 -std=c++17 -o floor "$root/bench/zlt2bin_floor.cpp"

# IMAGE.zlt as srec2zlt lays an image out (64 hex digits to a line, CR LF between lines), and
# IMAGE.lines with the image's pair lines as cat shows them.
make_image() {
  local name=$1 size=$2
  head -c "$size" /dev/urandom > "$name.image"
  xxd -p -u -c 32 "$name.image" | sed 's/$/\r/' | head -c -2 > "$name.zlt"
  od -An -v -tx1 -w1 "$name.image" | awk '
    BEGIN { for (i = 0; i < 256; i++) value[sprintf("%02x", i)] = i }
    { printf "%s %d\r\n", toupper($1), value[$1] }' > "$name.lines"
}
make_image IMG64K 65536
make_image IMG1M 1048576

# The driver runs in the terminal: every round times each command on each image once. Every
# command is timed in the same shape, a subshell whose first stage is the printf of the stem,
# so that what the shell itself spends on a command falls on all of them alike. Before each one
# the driver waits until the terminal has shown all that came before (it answers a device
# attributes request only once it has taken in every byte ahead of it), so that no command
# shares the terminal with the drawing of the last one's lines; and it reads NAME.zlt, so that
# each finds it in the page cache (a virtual machine may drop cached pages at any time). Each
# time is real, user and system seconds.
cat > driver.sh <<EOF
TIMEFORMAT='%R %U %S'
caught_up() {
  local mode
  mode=\$(stty -g)
  stty raw -echo min 0 time 50
  printf '\\033[c'
  IFS= read -r -d c _ || true
  stty "\$mode"
  cat \$image.zlt > /dev/null
}
for ((round = 1; round <= $rounds; round++)); do
  for image in IMG64K IMG1M; do
    caught_up; { time (printf '%s\r' \$image | $(printf '%q' "$program")); } 2>> "times.zlt2bin.\$image"
    caught_up; { time (printf '%s\r' \$image | cat \$image.lines); } 2>> "times.cat.\$image"
    caught_up; { time (printf '%s\r' \$image | $(printf '%q' "$program") > /dev/null); } 2>> "times.no-listing.\$image"
    caught_up; { time (printf '%s\r' \$image | ./floor \$image.zlt \$image.floor); } 2>> "times.floor.\$image"
  done
done
touch driver.done
EOF

# median FILE [COLUMN]: the median of a column of the driver's times (1 real, the default;
# 4 user + system).
median() {
  awk -v c="${2:-1}" '{ print c == 4 ? $2 + $3 : $c }' "$1" | sort -n |
    awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# report_terminal NAME: the medians of the driver's times in that terminal, as report and rows.
report_terminal() {
  local terminal=$1 image command
  for image in IMG64K IMG1M; do
    local bytes ours peer
    bytes=$(stat -c %s "$image.zlt")
    ours=$(median "times.zlt2bin.$image")
    peer=$(median "times.cat.$image")
    floor=$(median "times.floor.$image")
    say "  $terminal $image ($(wc -l < "$image.lines") lines): zlt2bin $ours s, cat $peer s, $(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }') times cat; the floor $floor s ($(awk -v a="$ours" -v b="$floor" 'BEGIN { printf "%.2f", a / b }') times); without the listing (standard output /dev/null) $(median "times.no-listing.$image") s"
    for command in zlt2bin cat floor no-listing; do
      local t
      t=$(median "times.$command.$image")
      paste -d' ' "times.zlt2bin.$image" "times.$command.$image" | awk '{ print $1 / $4 }' > ratios
      row "$command" "$terminal:$image" "$bytes" "$t" "$(awk -v b="$bytes" -v t="$t" 'BEGIN { printf "%.1f", b / 1048576 / t }')" 0 \
        "$(median ratios)"
    done
    # What the terminal's drawing of the lines takes from the run beside its own work shows in
    # the real time only; the processor time (user + system) is the tool's own.
    say "  $terminal $image processor time (user + system): zlt2bin $(median "times.zlt2bin.$image" 4) s, the floor $(median "times.floor.$image" 4) s"
    say "  $image.bin = the image: $(cmp -s "$image.bin" "$image.image" && echo OK || echo DIFF)"
    rm -f "$image.bin" "$image.floor"
  done
  rm -f times.* driver.done
}

wait_for_driver() {
  local waited=0
  until [[ -f driver.done ]]; do
    sleep 1
    waited=$((waited + 1))
    ((waited < 3600)) || { echo "the driver did not finish in $1" >&2; exit 1; }
  done
}

say "== terminal: $rounds rounds, 80x25"

# xterm under an X server of its own; -displayfd tells the display number it took.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>display.txt 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for ((i = 0; i < 100; i++)); do [[ -s display.txt ]] && break; sleep 0.1; done
[[ -s display.txt ]] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat display.txt)" xterm -geometry 80x25 -e bash --norc --noprofile driver.sh
wait_for_driver xterm
report_terminal xterm
kill "$xvfb_pid" 2>/dev/null || true

socket="bench-terminal-$$"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$PWD" "bash --norc --noprofile driver.sh"
wait_for_driver tmux
tmux -L "$socket" -f /dev/null kill-server 2>/dev/null || true
report_terminal tmux
