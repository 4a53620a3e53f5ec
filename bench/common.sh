# Shared by the benchmark scripts (sourced, after they set root and csv): where report text
# goes, CSV rows, a private temp dir that is removed at the end, peak_of, which runs a command
# and leaves its peak resident set in KiB in peak.txt, and the rounds of hyperfine.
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
# their means, deviations, user and system times, and the least minimum and greatest maximum;
# and one more, first_per_this: the median over the rounds of the first command's median in the
# round divided by this command's. On a machine whose load changes from one round to the next,
# that ratio holds far steadier than the ratio of the two overall medians.
hyperfine_rounds() {
  local out=$1 rounds=$2 round files=()
  shift 2
  for ((round = 1; round <= rounds; round++)); do
    files+=("$out.round$round")
    hyperfine "$@" --style basic --export-csv "$out.round$round" >/dev/null 2>>hyperfine.warnings
  done
  awk -F, -v OFS=, '
    FNR == 1 { if (NR == 1) print $0, "first_per_this"; next }
    {
      name = $1
      if (!(name in count)) order[++names] = name
      n = ++count[name]
      median[name, n] = $4
      mean[name] += $2; sd[name] += $3; user[name] += $5; sys[name] += $6
      if (n == 1 || $7 < low[name]) low[name] = $7
      if (n == 1 || $8 > high[name]) high[name] = $8
    }
    # The median of values[name, 1..n], which it sorts (mawk has no asort).
    function middle(values, name, n,    i, j, t) {
      for (i = 2; i <= n; i++)
        for (j = i; j > 1 && values[name, j - 1] > values[name, j]; j--) {
          t = values[name, j]; values[name, j] = values[name, j - 1]; values[name, j - 1] = t
        }
      return n % 2 ? values[name, (n + 1) / 2] : (values[name, n / 2] + values[name, n / 2 + 1]) / 2
    }
    END {
      first = order[1]
      for (k = 1; k <= names; k++)
        for (i = 1; i <= count[order[k]]; i++) ratio[order[k], i] = median[first, i] / median[order[k], i]
      for (k = 1; k <= names; k++) {
        name = order[k]; n = count[name]
        print name, mean[name] / n, sd[name] / n, middle(median, name, n), user[name] / n, sys[name] / n, low[name],
          high[name], middle(ratio, name, n)
      }
    }' "${files[@]}" >"$out"
}
