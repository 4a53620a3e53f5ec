#!/usr/bin/env bash
# Drives srec2zlt's bash completion function as bash does on Tab (COMP_WORDS, COMP_CWORD) in a
# directory of sample files, and compares the candidates, sorted, with each case's expectation.
# Usage: completion_test.sh <completion file>
set -uo pipefail
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The sample directory: .HEX files in three letter cases, one with a dot in its stem, files that
# are no S-record input, a name with a blank, directories, a hidden file and a nested one.
mkdir -p fw fw.v2 .hidden HOME/images
touch PROG.HEX prog2.hex Mixed.Hex TORB65.HEX app.v1.HEX \
  notes.txt PROG.ZLT PROG.bin HEXFILE .HEX 'two words.HEX' .secret.hex \
  fw/BOOT.HEX fw/boot.txt HOME/images/ROM.hex
mkdir ALSO.HEX  # a directory named like an input is offered as a directory only
# shellcheck source=srec2zlt/completion/srec2zlt
source "$completion"
complete -p srec2zlt >/dev/null || { echo "FAIL: no completion registered for srec2zlt"; exit 1; }

# word typed | word index | expected candidates, sorted and joined by "|" (empty: none)
cases=(
  "|1|ALSO.HEX/|fw.v2/|fw/|HOME/|Mixed|PROG|TORB65|app.v1|prog2"
  "p|1|PROG|prog2"
  "PR|1|PROG|prog2"
  "mi|1|Mixed"
  "TORB65.H|1|TORB65"
  "app.|1|app.v1"
  "fw|1|fw.v2/|fw/"
  "fw/|1|fw/BOOT"
  "fw/b|1|fw/BOOT"
  "nothing|1|"
  "two|1|"
  ".|1|.hidden/|.secret"
  "~/images/|1|~/images/ROM"
  "PROG|2|"
)
failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r word index expected_list <<<"$entry"
  expected=$(tr '|' '\n' <<<"$expected_list" | LC_ALL=C sort | paste -sd'|')
  COMP_WORDS=(srec2zlt)
  ((index == 2)) && COMP_WORDS+=(FIRST)
  COMP_WORDS+=("$word")
  COMP_CWORD=$index
  COMPREPLY=()
  HOME="$work/HOME" _srec2zlt
  got=$(printf '%s\n' "${COMPREPLY[@]}" | grep -v '^$' | LC_ALL=C sort | paste -sd'|')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: srec2zlt '$word' (word $index): got '$got', expected '$expected'"
    failed=1
  fi
done
# The shell's own options are left as they were.
[[ $(shopt -p nullglob nocaseglob dotglob) == $'shopt -u nullglob\nshopt -u nocaseglob\nshopt -u dotglob' ]] ||
  { echo "FAIL: the completion changed the shell's glob options"; failed=1; }
((failed == 0)) && echo "srec2zlt completion: all cases passed"
exit "$failed"
