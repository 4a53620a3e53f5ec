#!/usr/bin/env bash
# Times srec2zlt against objcopy and srec_cat on a realistic 64 KiB image and on a 100 MB S1
# file, with cat of the same bytes as the floor (and dd in srec2zlt's own 10240-byte blocks as
# the floor for that block size), and prints the ratios and the peak memory.
# Usage: bench/srec2zlt.sh [path/to/srec2zlt]   (default: build/srec2zlt/srec2zlt)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-$root/build/srec2zlt/srec2zlt}")"
for tool in hyperfine objcopy srec_cat /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x $program ]] || { echo "no srec2zlt at $program (build first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# A 64 KiB program image: the start of a real executable, as S1 records of 16 data bytes.
head -c 65536 "$(command -v objcopy)" > image.bin
objcopy -I binary -O srec --srec-len 16 image.bin SMALL.HEX
# 100 MB of S1 records: the image's records over and over (the addresses repeat, as when one
# long dump of a 16-bit address space is taken many times), with one S0 and one S9.
grep '^S1' SMALL.HEX > body.s1
{
  grep '^S0' SMALL.HEX
  size=0 body=$(stat -c %s body.s1)
  while ((size < 100000000)); do cat body.s1; size=$((size + body)); done
  grep '^S9' SMALL.HEX
} > BIG.HEX

srec_cat_options=(-redundant-bytes=ignore -contradictory-bytes=ignore -disable-sequence-warnings)

mean_of() {  # mean seconds of the named command from hyperfine's CSV
  awk -F, -v name="$2" 'NR > 1 && $1 == name { print $2 }' "$1"
}
peak_kib() {  # peak resident set of one run, in KiB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

for stem in SMALL BIG; do
  bytes=$(stat -c %s "$stem.HEX")
  echo "== $stem.HEX: $bytes bytes"
  hyperfine --warmup 2 --min-runs 5 --style basic --export-csv "$stem.csv" \
    -n srec2zlt "$program $stem" \
    -n objcopy "objcopy -I srec -O binary $stem.HEX $stem.objcopy.bin" \
    -n srec_cat "srec_cat $stem.HEX ${srec_cat_options[*]} -o $stem.srec_cat.bin -binary 2>/dev/null" \
    -n cat "cat $stem.HEX > $stem.cat" \
    -n dd-10240 "dd if=$stem.HEX of=$stem.dd bs=10240 status=none" >/dev/null
  ours=$(mean_of "$stem.csv" srec2zlt)
  for other in objcopy srec_cat cat dd-10240; do
    theirs=$(mean_of "$stem.csv" "$other")
    awk -v a="$ours" -v b="$theirs" -v n="$other" \
      'BEGIN { printf "  srec2zlt %.4f s  %-8s %.4f s  ratio %s/srec2zlt = %.2f\n", a, n, b, n, b / a }'
  done
  echo "  peak memory (KiB): srec2zlt $(peak_kib "$program" "$stem")" \
       " objcopy $(peak_kib objcopy -I srec -O binary "$stem.HEX" "$stem.objcopy.bin")" \
       " srec_cat $(peak_kib srec_cat "$stem.HEX" "${srec_cat_options[@]}" -o "$stem.srec_cat.bin" -binary)" \
       " cat $(peak_kib cat "$stem.HEX")"
done
