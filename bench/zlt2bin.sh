#!/usr/bin/env bash
# Times zlt2bin on a 64 KiB and a 1 MiB image in srec2zlt's layout, standard input and output
# redirected, against its floor: a program that makes exactly the tool's file calls and nothing
# else (bench/zlt2bin_floor.cpp), the same with the listing's lines (floor+lines), and xxd -r -p.
# Checks the output against xxd's, prints median times, throughput, ratios and peak memory (on
# 1 MiB and 8 MiB images), and counts the system calls of a small run under strace next to the
# numbers the loop should make.
# Usage: bench/zlt2bin.sh [--csv] [path/to/zlt2bin]   (default: build/zlt2bin/zlt2bin)
#   --csv  the report goes to standard error; standard output gets only CSV rows
#          (name,input,input_bytes,median_s,mib_per_s,peak_kib,tool_per_this), for a caller
#          that tabulates; tool_per_this is the median of the rounds' ratios zlt2bin/this.
# Every run happens inside a private temp dir, removed at the end, and in a new session with no
# controlling terminal (setsid), so that no run draws on the terminal the script was started from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/needs.sh
source "$root/bench/needs.sh"
bench_arguments zlt2bin "$@"
need hyperfine xxd strace g++ setsid

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"

g++ -O2 -std=c++17 -o floor "$root/bench/zlt2bin_floor.cpp"
# peak_kib INPUT COMMAND...: the command's standard input from INPUT, its standard output dropped.
peak_kib() {
  local input=$1; shift
  peak_of setsid -w "$@" <"$input" >/dev/null
  tail -1 peak.txt
}

# NAME.zlt as srec2zlt lays out an image of SIZE random bytes: 64 upper-case hex digits to a
# line, lines ended by CR LF, the last one without; NAME.image holds the image, NAME.keys the
# stem and Enter.
make_image() {
  local name=$1 size=$2
  head -c "$size" /dev/urandom > "$name.image"
  xxd -p -u -c 32 "$name.image" | sed 's/$/\r/' | head -c -2 > "$name.zlt"
  printf '%s\r' "$name" > "$name.keys"
}
make_image IMG64K 65536
make_image IMG1M 1048576
make_image GROWN 8388608
printf '' > empty.keys

verdict() { if cmp -s "$1" "$2"; then echo OK; else echo DIFF; fi; }
field_of() {  # field_of CSV NAME COLUMN: a column of hyperfine's CSV (2 mean, 3 stddev, 4 median, 7 min, 8 max)
  awk -F, -v name="$2" -v col="$3" 'NR > 1 && $1 == name { print $col }' "$1"
}

quoted=$(printf '%q' "$program")
for image in IMG64K IMG1M; do
  bytes=$(stat -c %s "$image.zlt")
  say "== $image.zlt: $bytes bytes ($(wc -l < "$image.zlt") CR LF, $(stat -c %s "$image.image") data bytes)"
  # The output checks: NAME.bin against the image, and the floor's pair lines against the tool's
  # standard output after its prompt and the echoed stem.
  setsid -w "$program" < "$image.keys" > zlt2bin.out
  ./floor --lines "$image.zlt" floor.bin > floor.out
  say "  $image.bin = the image: $(verdict "$image.bin" "$image.image")"
  say "  floor's output file = the image: $(verdict floor.bin "$image.image")"
  head_bytes=$(($(stat -c %s zlt2bin.out) - $(stat -c %s floor.out)))
  tail -c "$(stat -c %s floor.out)" zlt2bin.out > zlt2bin.lines
  say "  zlt2bin's standard output: $head_bytes bytes of prompt and echo ($(head -c "$head_bytes" zlt2bin.out | od -An -c -w1000 | tr -s ' ')...), then pair lines = floor's: $(verdict zlt2bin.lines floor.out)"

  # In rounds, each of every command: see hyperfine_rounds. The listing file is removed before
  # each run into it, so that no run pays for emptying the last one's, and NAME.zlt is read
  # before every run, so that each finds it in the page cache (a virtual machine may drop
  # cached pages at any time).
  cached="cat $image.zlt > /dev/null"
  if [[ $image == IMG64K ]]; then runs=(--warmup 1 --runs 3); rounds=21; else runs=(--runs 1); rounds=11; fi
  hyperfine --runs 1 -n zlt2bin "setsid -w $quoted < $image.keys > /dev/null" >/dev/null 2>&1  # warm-up
  hyperfine_rounds "$image.csv" "$rounds" "${runs[@]}" \
    -n zlt2bin --prepare "$cached" "setsid -w $quoted < $image.keys > /dev/null" \
    -n 'zlt2bin>file' --prepare "rm -f listing; $cached" "setsid -w $quoted < $image.keys > listing" \
    -n floor --prepare "$cached" "setsid -w ./floor $image.zlt floor.bin" \
    -n floor+lines --prepare "$cached" "setsid -w ./floor --lines $image.zlt floor.bin > /dev/null" \
    -n 'xxd -r -p' --prepare "$cached" "setsid -w xxd -r -p $image.zlt > xxd.bin"

  declare -A peak
  peak[zlt2bin]=$(peak_kib "$image.keys" "$program")
  peak['zlt2bin>file']=${peak[zlt2bin]}
  peak[floor]=$(peak_kib empty.keys ./floor "$image.zlt" floor.bin)
  peak[floor+lines]=$(peak_kib empty.keys ./floor --lines "$image.zlt" floor.bin)
  peak['xxd -r -p']=$(peak_kib "$image.zlt" xxd -r -p)
  say "  hyperfine, $rounds rounds of ${runs[*]} each, standard output to /dev/null or a file (median of the rounds' medians):"
  for name in zlt2bin 'zlt2bin>file' floor floor+lines 'xxd -r -p'; do
    median=$(field_of "$image.csv" "$name" 4)
    rate=$(awk -v b="$bytes" -v t="$median" 'BEGIN { printf "%.2f", b / 1048576 / t }')
    awk -v n="$name" -v m="$median" -v s="$(field_of "$image.csv" "$name" 3)" -v lo="$(field_of "$image.csv" "$name" 7)" \
        -v hi="$(field_of "$image.csv" "$name" 8)" -v r="$rate" -v p="${peak[$name]}" \
      'BEGIN { printf "    %-12s median %.4f s (sd %.4f, min %.4f, max %.4f)  %8s MiB/s  peak %6d KiB\n", n, m, s, lo, hi, r, p }' | report
    row "$name" "$image.zlt" "$bytes" "$(printf '%.6f' "$median")" "$rate" "${peak[$name]}" "$(field_of "$image.csv" "$name" 9)"
  done
  # The median of the rounds' ratios zlt2bin/this, and those of the file run from them.
  for ours in zlt2bin 'zlt2bin>file'; do
    for other in floor floor+lines 'xxd -r -p'; do
      awk -v a="$(field_of "$image.csv" "$ours" 9)" -v b="$(field_of "$image.csv" "$other" 9)" -v o="$ours" -v n="$other" \
        'BEGIN { printf "  ratio %s/%s = %.3f (the median of the rounds)\n", o, n, b / a }' | report
    done
  done
done

# Memory must not grow with the input: the 1 MiB image and 8 times as much.
peak_small=$(peak_kib IMG1M.keys "$program")
peak_grown=$(peak_kib GROWN.keys "$program")
say "== peak memory of zlt2bin: $peak_small KiB on IMG1M.zlt, $peak_grown KiB on GROWN.zlt ($(stat -c %s GROWN.zlt) bytes)" \
    "($(awk -v a="$peak_small" -v b="$peak_grown" 'BEGIN { print (b - a <= 256 ? "flat" : "GROWS by " b - a " KiB") }'); GROWN.bin = the image: $(verdict GROWN.bin GROWN.image))"
row zlt2bin GROWN.zlt "$(stat -c %s GROWN.zlt)" "" "" "$peak_grown"

# The system calls of a small run: 100 data bytes, 4 lines (3 of 64 digits, the last of 8).
head -c 100 /dev/urandom | xxd -p -u -c 32 | sed 's/$/\r/' | head -c -2 > SMALL.zlt
printf 'SMALL\r' > small.keys
small=$(stat -c %s SMALL.zlt)
pairs=$((small / 2))
written=$(xxd -r -p SMALL.zlt | wc -c)
setsid -w strace -f -qq -s 65536 -o small.trace -e trace=openat,read,write,pread64,pwrite64 \
  "$program" < small.keys > small.out
cmp -s SMALL.bin <(xxd -r -p SMALL.zlt) && small_check=OK || small_check=DIFF
say "== system calls of zlt2bin on SMALL.zlt: $small bytes, $pairs pairs, $written data bytes (SMALL.bin: $small_check)"
# The descriptors of the two files, from the trace of their opens (the last open of each).
fd_of() { awk -v name="\"$1\"" 'index($0, name) && /^([0-9]+ +)?openat\(/ { fd = $NF } END { print fd }' small.trace; }
# Only what follows the open of the input counts: the loader reads its libraries with pread64 too.
awk '/^([0-9]+ +)?openat\(.*"SMALL.zlt"/ { on = 1 } on' small.trace > loop.trace
in_fd=$(fd_of SMALL.zlt)
out_fd=$(fd_of SMALL.bin)
count() {  # count CALL FD PATTERN TRACE: calls of CALL on FD, and how many match the size pattern
  awk -v call="$1" -v fd="$2" -v shape="$3" '
    { sub(/^[0-9]+ +/, "") }
    index($0, call "(" fd ", ") == 1 { n++; if ($0 ~ shape) s++ }
    END { printf "%d %d\n", n, s }' "$4"
}
check_line() {  # check_line LABEL FOUND SHAPED EXPECTED
  local verdict=OK
  [[ $2 == "$4" && $3 == "$4" ]] || verdict=DIFF
  printf '  %-50s %6s (of the right size: %6s)  expected %6s  %s\n' "$1" "$2" "$3" "$4" "$verdict" | report
}
read -r n s < <(count pread64 "$in_fd" ', 2, [0-9]+\) += [0-2]$' loop.trace)
check_line "pread64 of 2 bytes on SMALL.zlt (fd $in_fd)" "$n" "$s" $((pairs + 1))
read -r n s < <(count pwrite64 "$out_fd" ', 1, [0-9]+\) += 1$' loop.trace)
check_line "pwrite64 of 1 byte on SMALL.bin (fd $out_fd)" "$n" "$s" "$written"
# The pair lines are gathered: the prompt, the echo, then at least one write, at most one a line.
read -r n s < <(count write 1 ' = [0-9]+$' small.trace)
verdict=OK
((n == s && n >= 3 && n <= written + 2)) || verdict=DIFF
printf '  %-50s %6s (of the right size: %6s)  expected 3 to %d  %s\n' "write on standard output (prompt, echo, lines)" \
  "$n" "$s" $((written + 2)) "$verdict" | report
read -r n s < <(count read 0 ', 1\) += [01]$' small.trace)
check_line "read of 1 byte on standard input (stem + CR)" "$n" "$s" 6
lines=$(grep -oE '[0-9A-F]{2} [0-9]{1,3} \\r\\n' loop.trace | wc -l || true)
say "  pair lines in the writes on standard output: $lines (expected $written)"

# The whole run's system calls, for the 64 KiB image with standard output to /dev/null, to a
# file and to a pipe, and for the floor. Under strace every call takes far longer than it does
# alone, so the listing's batches are bound by their 20 ms there, not by their size.
for target in /dev/null file pipe; do
  case $target in
    /dev/null) setsid -w strace -f -c -o count.trace "$program" < IMG64K.keys > /dev/null ;;
    file) rm -f listing; setsid -w strace -f -c -o count.trace "$program" < IMG64K.keys > listing ;;
    pipe) setsid -w strace -f -c -o count.trace "$program" < IMG64K.keys | cat > /dev/null ;;
  esac
  say "  strace -f -c of zlt2bin on IMG64K.zlt, standard output to $target (setsid's own calls among them):"
  sed 's/^/    /' count.trace | report
done
setsid -w strace -f -c -o count.trace ./floor IMG64K.zlt floor.bin
say "  strace -f -c of the floor on IMG64K.zlt:"
sed 's/^/    /' count.trace | report
