# shellcheck shell=bash
# Sourced by the benchmark scripts: need TOOL... stops with the Debian packages to install when
# any of the commands is missing, before anything is built or run.
need() {
  local -A package_of=(
    [cmake]=cmake [g++]=g++ [hyperfine]=hyperfine [objcopy]=binutils [srec_cat]=srecord [xxd]=xxd
    [strace]=strace [setsid]=util-linux [dd]=coreutils [od]=coreutils
    [Xvfb]=xvfb [xterm]=xterm [tmux]=tmux
  )
  local tool missing=() packages=()
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { missing+=("$tool"); packages+=("${package_of[$tool]:-$tool}"); }
  done
  ((${#missing[@]} == 0)) && return 0
  echo "missing: ${missing[*]}; on Debian or Ubuntu: apt-get install ${packages[*]}" >&2
  exit 1
}

# bench_arguments TOOL [--csv] [PATH]: the arguments every benchmark script takes. Sets csv
# (true with --csv: the report goes to standard error, standard output gets only CSV rows) and
# program (PATH, by default build/TOOL/TOOL, made absolute), and stops when it is not built.
bench_arguments() {
  local tool=$1
  shift
  csv=false
  if [[ ${1:-} == --csv ]]; then
    csv=true
    shift
  fi
  program="$(realpath -m "${1:-$root/build/$tool/$tool}")"
  [[ -x $program ]] || { echo "no $tool at $program (build first)" >&2; exit 1; }
}
