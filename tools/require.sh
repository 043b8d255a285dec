# require.sh: sourced by the build scripts. `require CMD PKG ...` installs
# the Debian packages PKG... when CMD is missing (as root), or stops with
# the exact command to run.
set -eu

require() {
  cmd=$1; shift
  if command -v "$cmd" >/dev/null 2>&1; then return 0; fi
  install_packages "$@"
}

# `require_file PATH PKG ...`: the same for a file such as a library.
require_file() {
  path=$1; shift
  if [ -e "$path" ]; then return 0; fi
  install_packages "$@"
}

install_packages() {
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: $*"
    if [ -z "${ORVEL_APT_UPDATED:-}" ]; then
      apt-get update -qq
      ORVEL_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y $*"
    exit 1
  fi
}

require_build_tools() {
  require cmake cmake
  require g++ g++
  require make make
  require bison bison
  require flex flex
}

# ORVEL_JOBS caps the parallel jobs on a shared machine.
jobs() { echo "${ORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
