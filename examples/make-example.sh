#!/usr/bin/env bash
# Remakes TORB65.HEX, the bundled example: a 2560-byte image (a text banner, a sine table, a
# ramp and a pseudo-random tail) at load address 0xF600, as S1 records made by objcopy.
set -euo pipefail
cd "$(dirname "$0")"
image=$(mktemp)
trap 'rm -f "$image"' EXIT
perl -e '
    my $out = "TORB65 example image for srec2zlt and zlt2bin. Loaded at F600.\r\n";
    $out .= pack("C", 128 + int(127 * sin(6.283185307 * $_ / 256))) for 0 .. 255;
    $out .= pack("C", $_ & 255) for 0 .. 1023;
    my $seed = 6502;
    while (length($out) < 2560) { $seed = ($seed * 1103515245 + 12345) % 2147483648; $out .= pack("C", ($seed >> 16) & 255); }
    print $out;
' > "$image"
objcopy -I binary -O srec --change-addresses 0xF600 --srec-len 16 "$image" TORB65.HEX
