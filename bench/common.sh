# Shared by the benchmark scripts (sourced, after they set root and csv): where report text
# goes, CSV rows, a private temp dir that is removed at the end, and peak_of, which runs a
# command and leaves its peak resident set in KiB in peak.txt.
report() { if $csv; then cat >&2; else cat; fi; }  # passes report text on to where it goes
say() { printf '%s\n' "$*" | report; }
row() { $csv && printf '%s\n' "$(IFS=,; echo "$*")"; return 0; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Peak resident set in KiB of one run: /usr/bin/time if present, else a tiny getrusage wrapper.
if [[ -x /usr/bin/time ]]; then
  peak_of() { /usr/bin/time -f %M -o peak.txt "$@"; }
else
  g++ -O2 -o peak "$root/bench/peak.cpp"
  peak_of() { ./peak peak.txt "$@"; }
fi
