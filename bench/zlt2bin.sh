#!/usr/bin/env bash
# Times zlt2bin on a 1 MiB ZLT file (standard input and output redirected) against a floor
# program that makes the same read and write calls and nothing else (bench/zlt2bin_floor.cpp)
# and against xxd -r -p, checks the output against xxd's, prints median times, throughput,
# ratios and peak memory (on 1 MiB and 8 MiB inputs), and counts the system calls of a small
# run under strace next to the numbers the loop should make.
# Usage: bench/zlt2bin.sh [--csv] [path/to/zlt2bin]   (default: build/zlt2bin/zlt2bin)
#   --csv  the report goes to standard error; standard output gets only CSV rows
#          (name,input,input_bytes,median_s,mib_per_s,peak_kib), for a caller that tabulates.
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

# A ZLT file of exactly SIZE bytes as srec2zlt writes it: random data bytes as 64 upper-case hex
# digits to a line, lines ended by CR LF, the last line partial and without a line end.
make_zlt() {
  local size=$1 name=$2
  local full=$((size / 66)) rest=$((size % 66))
  ((rest >= 2 && rest % 2 == 0)) || { echo "cannot make a ZLT file of $size bytes" >&2; exit 1; }
  head -c $((full * 32 + rest / 2)) /dev/urandom | xxd -p -u -c 32 | sed 's/$/\r/' | head -c -2 > "$name"
  [[ $(stat -c %s "$name") == "$size" ]] || { echo "made $(stat -c %s "$name") bytes, not $size" >&2; exit 1; }
}
# The keys typed at the prompt: the stem and Enter.
printf 'BENCH\r' > bench.keys
printf 'GROWN\r' > grown.keys
printf 'SMALL\r' > small.keys
printf '' > empty.keys
make_zlt 1048576 BENCH.zlt
make_zlt 8388608 GROWN.zlt
bytes=$(stat -c %s BENCH.zlt)
data=$(xxd -r -p BENCH.zlt | wc -c)
say "== BENCH.zlt: $bytes bytes ($(wc -l < BENCH.zlt) CR LF, $data data bytes, last line $(tail -c 40 BENCH.zlt | tr -d '\r' | tail -1 | wc -c) digits)"

# The output checks: NAME.bin against xxd -r -p of the same file, and the floor's pair lines
# against the tool's standard output after its prompt and the echoed stem.
setsid -w "$program" < bench.keys > zlt2bin.out
xxd -r -p BENCH.zlt > xxd.bin
./floor BENCH.zlt floor.bin > floor.out
verdict() { if cmp -s "$1" "$2"; then echo OK; else echo DIFF; fi; }
say "  BENCH.bin = xxd -r -p BENCH.zlt: $(verdict BENCH.bin xxd.bin) ($(stat -c %s BENCH.bin) bytes)"
say "  floor's output file = xxd -r -p BENCH.zlt: $(verdict floor.bin xxd.bin)"
head_bytes=$(($(stat -c %s zlt2bin.out) - $(stat -c %s floor.out)))
tail -c "$(stat -c %s floor.out)" zlt2bin.out > zlt2bin.lines
say "  zlt2bin's standard output: $head_bytes bytes of prompt and echo ($(head -c "$head_bytes" zlt2bin.out | od -An -c -w1000 | tr -s ' ')...), then pair lines = floor's: $(verdict zlt2bin.lines floor.out)"

quoted=$(printf '%q' "$program")
# In 5 rounds of 2 runs of each command: see hyperfine_rounds.
hyperfine --runs 1 -n zlt2bin "setsid -w $quoted < bench.keys > /dev/null" >/dev/null 2>&1  # warm-up
hyperfine_rounds bench.csv 5 --runs 2 \
  -n zlt2bin "setsid -w $quoted < bench.keys > /dev/null" \
  -n floor "setsid -w ./floor BENCH.zlt floor.bin > /dev/null" \
  -n 'xxd -r -p' "setsid -w xxd -r -p BENCH.zlt > xxd.bin"

field_of() {  # field_of NAME COLUMN: a column of hyperfine's CSV (2 mean, 3 stddev, 4 median, 7 min, 8 max)
  awk -F, -v name="$1" -v col="$2" 'NR > 1 && $1 == name { print $col }' bench.csv
}
declare -A peak
peak[zlt2bin]=$(peak_kib bench.keys "$program")
peak[floor]=$(peak_kib empty.keys ./floor BENCH.zlt floor.bin)
peak['xxd -r -p']=$(peak_kib BENCH.zlt xxd -r -p)
ours=$(field_of zlt2bin 4)
say "  hyperfine, 5 rounds of 2 runs each, standard output to /dev/null (median of the rounds' medians):"
for name in zlt2bin floor 'xxd -r -p'; do
  median=$(field_of "$name" 4)
  rate=$(awk -v b="$bytes" -v t="$median" 'BEGIN { printf "%.2f", b / 1048576 / t }')
  awk -v n="$name" -v m="$median" -v s="$(field_of "$name" 3)" -v lo="$(field_of "$name" 7)" \
      -v hi="$(field_of "$name" 8)" -v r="$rate" -v p="${peak[$name]}" \
    'BEGIN { printf "    %-10s median %.4f s (sd %.4f, min %.4f, max %.4f)  %8s MiB/s  peak %6d KiB\n", n, m, s, lo, hi, r, p }' | report
  row "$name" BENCH.zlt "$bytes" "$(printf '%.6f' "$median")" "$rate" "${peak[$name]}"
done
for other in floor 'xxd -r -p'; do
  awk -v a="$ours" -v b="$(field_of "$other" 4)" -v n="$other" \
    'BEGIN { printf "  ratio zlt2bin/%s = %.2f\n", n, a / b }' | report
done

# Memory must not grow with the input: the same run on 8 times the input.
grown=$(stat -c %s GROWN.zlt)
peak_grown=$(peak_kib grown.keys "$program")
cmp -s GROWN.bin <(xxd -r -p GROWN.zlt) && grown_check=OK || grown_check=DIFF
say "== peak memory of zlt2bin: ${peak[zlt2bin]} KiB on $bytes bytes, $peak_grown KiB on $grown bytes" \
    "($(awk -v a="${peak[zlt2bin]}" -v b="$peak_grown" 'BEGIN { print (b - a <= 256 ? "flat" : "GROWS by " b - a " KiB") }'); GROWN.bin = xxd -r -p: $grown_check)"
row zlt2bin GROWN.zlt "$grown" "" "" "$peak_grown"

# The system calls of a small run: 100 data bytes, 4 lines (3 of 64 digits, the last of 8).
head -c 100 /dev/urandom | xxd -p -u -c 32 | sed 's/$/\r/' | head -c -2 > SMALL.zlt
small=$(stat -c %s SMALL.zlt)
pairs=$((small / 2))
written=$(xxd -r -p SMALL.zlt | wc -c)
setsid -w strace -f -qq -s 65536 -o small.trace -e trace=openat,read,write,pread64,pwrite64 \
  "$program" < small.keys > small.out
setsid -w strace -f -c -o small.count "$program" < small.keys > /dev/null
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
loader=$(($(grep -cE '^([0-9]+ +)?pread64\(' small.trace) - $(grep -cE '^([0-9]+ +)?pread64\(' loop.trace)))
say "  strace -f -c, every system call of the run (its pread64 holds $loader of the loader's, made before the input opens):"
sed 's/^/    /' small.count | report
