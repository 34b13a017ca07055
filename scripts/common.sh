# Shared by ./run and ./test: install what is missing, then configure and build quietly.
# Sourced, not run.

KORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# korvane_install_packages [run]: installs the packages of scripts/packages.txt that are
# not installed yet; with "run", only those of its "[run]" section (what building and running
# the programs needs). Says nothing when none is missing; otherwise names them first.
korvane_install_packages() {
  local section=${1:-all} wanted missing=()
  if [ "$section" = run ]; then
    wanted=$(sed -n '/^# \[run\]$/,/^# \[[a-z]*\]$/p' "$KORVANE_ROOT/scripts/packages.txt" \
             | grep -v -E '^\s*(#|$)')
  else
    wanted=$(grep -v -E '^\s*(#|$)' "$KORVANE_ROOT/scripts/packages.txt")
  fi
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${#missing[@]} Debian packages with apt-get (a few minutes on a fresh machine): ${missing[*]}"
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

# korvane_build_targets DIR "TARGET..." [CMAKE_ARGS...]: configures DIR and builds only the
# TARGETs, saying each step as it starts: the configuration, then the build with its
# progress (ninja's step count, as a percentage: redrawn in place on a terminal, a line
# per tenth otherwise). The tools' own output goes to DIR.log, printed when a step fails.
korvane_build_targets() {
  local dir=$1 targets=$2; shift 2
  local log="$dir.log"
  mkdir -p "$dir"
  echo "Configuring the build in $dir/ (cmake)"
  if ! cmake -S "$KORVANE_ROOT" -B "$dir" -G Ninja "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "Configuring $dir failed (log: $log)" >&2
    return 1
  fi
  echo "Building $targets (ninja; the first build takes a few minutes)"
  local status=0
  # shellcheck disable=SC2086  # the targets are words
  NINJA_STATUS='[%f/%t] ' cmake --build "$dir" --target $targets 2>&1 \
    | tee -a "$log" | korvane_show_progress || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "Build in $dir failed (log: $log)" >&2
    return 1
  fi
}

# Reads ninja's output and shows how far the build is: "  built 40% (12 of 30 steps)".
korvane_show_progress() {
  local line done total percent shown=-1 terminal=0
  [ -t 1 ] && terminal=1
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
    done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    percent=$((done * 100 / total))
    if [ "$terminal" -eq 1 ]; then
      printf '\r  built %3d%% (%d of %d steps)' "$percent" "$done" "$total"
    elif [ $((percent / 10)) -gt "$shown" ]; then
      shown=$((percent / 10))
      printf '  built %3d%% (%d of %d steps)\n' "$percent" "$done" "$total"
    fi
  done
  if [ "$terminal" -eq 1 ] && [ -n "${total:-}" ]; then printf '\n'; fi
  if [ -z "${total:-}" ]; then echo "  nothing to build: everything is up to date"; fi
  return 0
}
