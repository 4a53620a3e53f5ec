#!/usr/bin/env bash
# Times srec2zlt against objcopy and srec_cat on a 64 KiB program image in S1 records of 16, 32
# and 123 data bytes and on S1 files of 1, 10 and 100 MB, with cat and dd bs=10240 of the same
# bytes as the floors, and a floor program with srec2zlt's own read and write calls
# (bench/srec2zlt_floor.cpp: 10240-byte blocks, no conversion); and its start-up, on an empty
# input, against the same floors and /bin/true. Checks the outputs (xxd -r -p of NAME.ZLT
# against objcopy's binary and srec_cat's), prints median times, throughput of input, peak
# memory and the ratios srec2zlt/peer (above 1: srec2zlt takes longer), and counts the system
# calls of the 100 MB run.
# Usage: bench/srec2zlt.sh [--csv] [path/to/srec2zlt]   (default: build/srec2zlt/srec2zlt)
#   --csv  the report goes to standard error; standard output gets only CSV rows
#          (name,input,input_bytes,median_s,mib_per_s,peak_kib,tool_per_this), for a caller
#          that tabulates; tool_per_this is the median of the rounds' ratios srec2zlt/this.
# Every command is timed in each of several rounds (the median is that of the rounds' medians),
# so that a change in the machine's load does not fall on one command alone.
# Everything happens in a private temp dir, removed at the end. Every run is started with
# setsid -w, so that srec2zlt finds no terminal to show its title line on, and before every
# timed run the outputs of the last one are removed and written back (rm, sync), so that no run
# pays for emptying or writing back another run's output, and the input is read once (cat), so
# that every run finds it in the page cache: a virtual machine may drop cached pages at any
# time, and the first command of a round would otherwise read them back from the disk.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/needs.sh
source "$root/bench/needs.sh"
bench_arguments srec2zlt "$@"
need hyperfine objcopy srec_cat xxd strace g++ setsid dd

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"

g++ -O2 -std=c++17 -o floor "$root/bench/srec2zlt_floor.cpp"
# peak_kib OUTPUT COMMAND...: the command's standard output to OUTPUT, its peak memory printed.
peak_kib() {
  local output=$1; shift
  peak_of setsid -w "$@" >"$output" 2>/dev/null
  tail -1 peak.txt
}

# A 64 KiB program image (the start of a real executable) as S1 records of 16, 32 and 123 data
# bytes; 123 is the longest record that converts whole.
head -c 65536 "$(command -v objcopy)" > image.bin
for len in 16 32 123; do objcopy -I binary -O srec --srec-len "$len" image.bin "R$len.HEX"; done
# 1 MB, 10 MB and 100 MB of S1 records: the 16-byte records over and over (the addresses repeat,
# as when one long dump of a 16-bit address space is taken many times), with one S0 and one S9;
# NAME.expected.bin is the image as often as its records are there.
grep '^S1' R16.HEX > body.s1
make_repeated() {
  local stem=$1 least=$2 size=0 repeats=0 body
  body=$(stat -c %s body.s1)
  {
    grep '^S0' R16.HEX
    while ((size < least)); do cat body.s1; size=$((size + body)); repeats=$((repeats + 1)); done
    grep '^S9' R16.HEX
  } > "$stem.HEX"
  for ((i = 0; i < repeats; i++)); do cat image.bin; done > "$stem.expected.bin"
  echo "$repeats" > "$stem.repeats"
}
make_repeated M1 1000000
make_repeated M10 10000000
make_repeated BIG 100000000
# Nothing at all: what is left is the start-up and the ending.
: > EMPTY.HEX

srec_cat_options=(-redundant-bytes=ignore -contradictory-bytes=ignore -disable-sequence-warnings)
verdict() { if cmp -s "$1" "$2"; then echo OK; else echo DIFF; fi; }
field_of() {  # field_of CSV NAME COLUMN: a column of hyperfine's CSV (2 mean, 3 stddev, 4 median, 5 user, 6 system, 7 min, 8 max)
  awk -F, -v name="$2" -v col="$3" 'NR > 1 && $1 == name { print $col }' "$1"
}

quoted=$(printf '%q' "$program")
for stem in EMPTY R16 R32 R123 M1 M10 BIG; do
  bytes=$(stat -c %s "$stem.HEX")
  # The checks, on one run of each: NAME.ZLT as bytes against objcopy's binary (and srec_cat's);
  # on M1, M10 and BIG, whose addresses repeat, against the image repeated as often as its
  # records are.
  setsid -w "$program" "$stem" >/dev/null
  zlt=$(stat -c %s "$stem.ZLT")
  ./floor "$stem.HEX" "$stem.floor" "$zlt"
  if [[ $stem == EMPTY ]]; then
    # objcopy refuses an empty file, and srec_cat's reading of nothing tells nothing: the start-up
    # is timed against the floors and a program that does nothing.
    names=(srec2zlt cat dd-10240 floor-10240 true)
    say "== EMPTY.HEX: 0 bytes; EMPTY.ZLT: $zlt bytes: $([[ $zlt == 0 ]] && echo OK || echo DIFF)"
  else
    names=(srec2zlt objcopy srec_cat cat dd-10240 floor-10240)
    xxd -r -p "$stem.ZLT" > "$stem.zlt.bin"
    objcopy -I srec -O binary "$stem.HEX" "$stem.objcopy.bin"
    srec_cat "$stem.HEX" "${srec_cat_options[@]}" -o "$stem.srec_cat.bin" -binary 2>/dev/null
    say "== $stem.HEX: $bytes bytes, $(grep -c '^S1' "$stem.HEX") S1 records; $stem.ZLT: $zlt bytes"
    if [[ -f $stem.expected.bin ]]; then
      say "  xxd -r -p $stem.ZLT = the image $(cat "$stem.repeats") times: $(verdict "$stem.zlt.bin" "$stem.expected.bin")"
    else
      say "  xxd -r -p $stem.ZLT = objcopy's binary: $(verdict "$stem.zlt.bin" "$stem.objcopy.bin")"
    fi
    say "  srec_cat's binary = objcopy's binary: $(verdict "$stem.srec_cat.bin" "$stem.objcopy.bin")"
  fi
  say "  the floor wrote as many bytes as srec2zlt: $([[ $(stat -c %s "$stem.floor") == "$zlt" ]] && echo OK || echo DIFF)"

  outputs="$stem.ZLT $stem.objcopy.bin $stem.srec_cat.bin $stem.cat $stem.dd $stem.floor"
  # In rounds, each of every command: see hyperfine_rounds.
  case $stem in
    BIG) runs=(--runs 1); rounds=11 ;;
    M10) runs=(--warmup 1 --runs 2); rounds=11 ;;
    *) runs=(--warmup 1 --runs 3); rounds=21 ;;
  esac
  commands=(
    -n srec2zlt "setsid -w $quoted $stem"
    -n cat "setsid -w cat $stem.HEX > $stem.cat"
    -n dd-10240 "setsid -w dd if=$stem.HEX of=$stem.dd bs=10240 status=none"
    -n floor-10240 "setsid -w ./floor $stem.HEX $stem.floor $zlt"
  )
  if [[ $stem == EMPTY ]]; then
    commands+=(-n true "setsid -w true")
  else
    commands+=(
      -n objcopy "setsid -w objcopy -I srec -O binary $stem.HEX $stem.objcopy.bin"
      -n srec_cat "setsid -w srec_cat $stem.HEX ${srec_cat_options[*]} -o $stem.srec_cat.bin -binary 2>/dev/null"
    )
  fi
  prepare="rm -f $outputs; sync; cat $stem.HEX > /dev/null"
  [[ $stem == BIG ]] && hyperfine --runs 1 --prepare "$prepare" "${commands[@]}" >/dev/null 2>&1  # warm-up
  hyperfine_rounds "$stem.csv" "$rounds" "${runs[@]}" --prepare "$prepare" "${commands[@]}"

  declare -A peak
  peak[srec2zlt]=$(peak_kib /dev/null "$program" "$stem")
  peak[cat]=$(peak_kib "$stem.cat" cat "$stem.HEX")
  peak[dd-10240]=$(peak_kib /dev/null dd if="$stem.HEX" of="$stem.dd" bs=10240 status=none)
  peak[floor-10240]=$(peak_kib /dev/null ./floor "$stem.HEX" "$stem.floor" "$zlt")
  if [[ $stem == EMPTY ]]; then
    peak[true]=$(peak_kib /dev/null true)
  else
    peak[objcopy]=$(peak_kib /dev/null objcopy -I srec -O binary "$stem.HEX" "$stem.objcopy.bin")
    peak[srec_cat]=$(peak_kib /dev/null srec_cat "$stem.HEX" "${srec_cat_options[@]}" -o "$stem.srec_cat.bin" -binary)
  fi
  say "  hyperfine, $rounds rounds of ${runs[*]}, each run after rm of the outputs, sync and cat of the input (median of the rounds' medians; srec2zlt/this: the median of the rounds' ratios):"
  for name in "${names[@]}"; do
    median=$(field_of "$stem.csv" "$name" 4)
    rate=$(awk -v b="$bytes" -v t="$median" 'BEGIN { printf "%.2f", b / 1048576 / t }')
    ratio=$(field_of "$stem.csv" "$name" 9)
    awk -v n="$name" -v m="$median" -v u="$(field_of "$stem.csv" "$name" 5)" -v s="$(field_of "$stem.csv" "$name" 6)" \
        -v r="$rate" -v p="${peak[$name]}" -v q="$ratio" \
      'BEGIN { printf "    %-12s median %8.4f s (user %.4f, system %.4f)  %9s MiB/s  peak %7d KiB  srec2zlt/this %6.2f\n", n, m, u, s, r, p, q }' | report
    row "$name" "$stem.HEX" "$bytes" "$(printf '%.6f' "$median")" "$rate" "${peak[$name]}" "$ratio"
  done
done

# The system calls of the 100 MB run: reads of up to 10240 bytes on NAME.HEX, writes of 10240
# on NAME.ZLT and one of the rest at the close (none when the size is a multiple of 10240).
setsid -w strace -qq -o big.trace -e trace=openat,read,write "$program" BIG
fd_of() { awk -v name="\"$1\"" 'index($0, name) && /^openat\(/ { fd = $NF } END { print fd }' big.trace; }
in_fd=$(fd_of BIG.HEX)
out_fd=$(fd_of BIG.ZLT)
# Only what follows the open of the input counts: the loader reads its libraries before that.
awk '/^openat\(.*"BIG.HEX"/ { on = 1 } on' big.trace > loop.trace
hex=$(stat -c %s BIG.HEX)
zlt=$(stat -c %s BIG.ZLT)
reads=$(grep -cE "^read\($in_fd, " loop.trace || true)
sized_reads=$(grep -cE "^read\($in_fd, .*, 10240\) += [0-9]+$" loop.trace || true)
writes=$(grep -cE "^write\($out_fd, " loop.trace || true)
full_writes=$(grep -cE "^write\($out_fd, .*, 10240\) += 10240$" loop.trace || true)
rest_writes=$(( zlt % 10240 > 0 ? 1 : 0 ))
say "== system calls of srec2zlt on BIG.HEX ($hex bytes in, $zlt out)"
say "  read on BIG.HEX (fd $in_fd): $reads, of them asking 10240 bytes: $sized_reads" \
    "(expected $(( (hex + 10239) / 10240 + 1 )), the last one at the end of the file)"
say "  write on BIG.ZLT (fd $out_fd): $writes, of them 10240 bytes: $full_writes" \
    "(expected $((zlt / 10240 + rest_writes)) and $((zlt / 10240)))"
say "  strace -c, every system call of the run:"
setsid -w strace -c -o big.count "$program" BIG
sed 's/^/    /' big.count | report
