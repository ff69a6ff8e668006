# Sourced by the scripts: the help text from a script's own header, and the
# end of every process a script started when the script ends.

# The header comment of the script, from its second line to the first line
# that is no comment, is its usage text.
usage() { awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$0"; }

# Every process below PID, deepest first.
descendants() {
  local c
  for c in $(pgrep -P "$1" 2>/dev/null); do
    descendants "$c"
    echo "$c"
  done
}

# Ends what the script started and is still running.
end_children() {
  local pids
  pids=$(descendants $$)
  [ -z "$pids" ] || kill -TERM $pids 2>/dev/null || true
}

# On any end of the script (done, failed, SIGINT, SIGTERM) its children end
# too. A script with a trap of its own calls end_children there.
end_children_on_exit() {
  trap end_children EXIT
  trap 'end_children; trap - EXIT; exit 130' INT
  trap 'end_children; trap - EXIT; exit 143' TERM
}

# Runs a long command in the background and waits for it: a signal to the
# script then runs its trap at once, where a command in the foreground would
# hold the trap back until it ended by itself.
run() {
  "$@" &
  wait $!
}
