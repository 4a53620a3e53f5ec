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
