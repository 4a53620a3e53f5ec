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

# hyperfine_rounds OUT.csv ROUNDS ARGUMENTS...: runs hyperfine with the arguments (its runs and
# commands) ROUNDS times over, so that every command is timed in every round and a change in the
# machine's load between one command's runs and the next's shows in all of them alike. OUT.csv
# gets hyperfine's columns, with the median of the rounds' medians as the median, the means of
# their means, deviations, user and system times, and the least minimum and greatest maximum.
hyperfine_rounds() {
  local out=$1 rounds=$2 round files=()
  shift 2
  for ((round = 1; round <= rounds; round++)); do
    files+=("$out.round$round")
    hyperfine "$@" --style basic --export-csv "$out.round$round" >/dev/null 2>>hyperfine.warnings
  done
  awk -F, -v OFS=, '
    FNR == 1 { if (NR == 1) print; next }
    {
      name = $1
      if (!(name in count)) order[++names] = name
      n = ++count[name]
      median[name, n] = $4
      mean[name] += $2; sd[name] += $3; user[name] += $5; sys[name] += $6
      if (n == 1 || $7 < low[name]) low[name] = $7
      if (n == 1 || $8 > high[name]) high[name] = $8
    }
    END {
      for (k = 1; k <= names; k++) {
        name = order[k]; n = count[name]
        for (i = 2; i <= n; i++)  # insertion sort of the medians (mawk has no asort)
          for (j = i; j > 1 && median[name, j - 1] > median[name, j]; j--) {
            t = median[name, j]; median[name, j] = median[name, j - 1]; median[name, j - 1] = t
          }
        m = n % 2 ? median[name, (n + 1) / 2] : (median[name, n / 2] + median[name, n / 2 + 1]) / 2
        print name, mean[name] / n, sd[name] / n, m, user[name] / n, sys[name] / n, low[name], high[name]
      }
    }' "${files[@]}" >"$out"
}
