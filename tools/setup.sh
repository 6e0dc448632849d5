# Shared set-up of the README commands: packages, configure, build. Sourced, not run.
# After it: ROOT is the repository, BUILD the build folder, and everything is built.

set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
# ccache rewrites paths under the checkout to relative ones, so a moved checkout (or a second one)
# still hits the cache. A base folder the caller set (one above several checkouts) is kept.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"

install_packages() {
  local wanted missing=()
  wanted=$(grep -v '^\s*#' "$ROOT/tools/packages.txt" | grep -v '^\s*$')
  for pkg in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages. Run:"
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}"
    exit 1
  fi
}

# build_tree <folder> [cmake options...]: configures the folder once (with the options) and builds it.
build_tree() {
  local tree="$1" generator=()
  shift
  command -v ninja >/dev/null && generator=(-G Ninja)
  if [ ! -f "$tree/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$tree" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  fi
  cmake --build "$tree" --parallel "$(nproc)"
}

configure_and_build() {
  build_tree "$BUILD"
}

install_packages
configure_and_build
