# Sourced: runs a configure or build step with its output in a log file, so
# that a good build stays quiet and a failed one shows why.
#
#   run_logged LOG COMMAND [ARGS...]
#
# On failure it prints the log from the first error (Ninja's "FAILED:", a
# compiler's or linker's "error", a CMake error) on, or its last lines when no
# such line is found, and returns the command's status.
run_logged() {
  local log=$1 status=0
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  echo "FAILED ($status): $* -- output in $log" >&2
  local first
  first=$(grep -n -m1 -E 'FAILED:|CMake Error|[Ee]rror[: ]' "$log" | cut -d: -f1)
  if [ -n "$first" ]; then
    tail -n "+$first" "$log" | head -n 200 >&2
  else
    tail -n 60 "$log" >&2
  fi
  return "$status"
}
