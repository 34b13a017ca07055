# Shared by ./run and ./test: install what is missing, then configure and build quietly.
# Sourced, not run.

KORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the packages of scripts/packages.txt that are not installed yet; says nothing
# when none is missing.
korvane_install_packages() {
  local wanted missing=()
  wanted=$(grep -v -E '^\s*(#|$)' "$KORVANE_ROOT/scripts/packages.txt")
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# korvane_build DIR [CMAKE_ARGS...]: configures and builds into DIR, printing the tool
# output only when something fails. Configuring again is cheap and applies CMAKE_ARGS to a
# build folder made earlier with other settings.
korvane_build() {
  local dir=$1; shift
  local log="$dir.log"
  mkdir -p "$dir"
  if ! cmake -S "$KORVANE_ROOT" -B "$dir" -G Ninja "$@" >"$log" 2>&1 \
     || ! cmake --build "$dir" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "Build in $dir failed (log: $log)" >&2
    return 1
  fi
}
