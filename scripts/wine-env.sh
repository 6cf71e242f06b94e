# Sourced: the environment of the private Wine prefix used by tests and the demo.
# ZELO_WINEPREFIX overrides the location; by default it lives in the build tree
# of the current directory (ctest runs tests from inside the build tree).

wine_env_init() {
  if [ -z "${ZELO_WINEPREFIX:-}" ]; then
    local dir=$PWD
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    if [ "$dir" = / ]; then
      echo "wine-env: not inside a build tree and ZELO_WINEPREFIX is not set" >&2
      return 1
    fi
    ZELO_WINEPREFIX=$dir/wineprefix
  fi
  export WINEPREFIX=$ZELO_WINEPREFIX
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
}

# Creates the prefix once (about 15 s), with the null graphics driver so that
# windows and dialogs work without a display.
wine_prefix_ensure() {
  [ -f "$WINEPREFIX/.zelo-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/.zelo-ready" ] && exit 0
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.zelo-ready"
  ) 9>"$WINEPREFIX.lock"
}

# One wineserver for a whole session (a test run, the demo): the simulated
# camera's driver lives as long as it does. Its output goes to LOG so that it
# does not hold the caller's open; it is stopped when the calling shell exits.
# The prefix's system processes (services, device host) start now, with their
# output in LOG too: started later by a program, they would keep its caller's
# pipe open after it ends. An EXIT trap the caller had set still runs, after
# the wineserver has stopped.
wine_session_start() {
  local log=$1 current previous=
  wineserver -k >/dev/null 2>&1 || true
  wineserver -p >"$log" 2>&1
  # `trap -p EXIT` prints "trap -- 'COMMAND' EXIT", quoted for the shell.
  current=$(trap -p EXIT)
  if [ -n "$current" ]; then
    eval "set -- $current"
    previous=$3
  fi
  trap "wineserver -k >/dev/null 2>&1 || true${previous:+; $previous}" EXIT
  wineboot >>"$log" 2>&1
}
