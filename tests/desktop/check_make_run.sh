#!/usr/bin/env bash
# `scripts/run` as a new user meets it on a machine without a display: it must start the stand-ins
# and the program on a virtual display, write a screenshot that shows the program's page, and,
# told to end after the screenshot, leave nothing running.
#
#   check_make_run.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$2"
data=$(mktemp -d)
log="$data/run.log"
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data/share" XDG_CACHE_HOME="$data/cache" XDG_CONFIG_HOME="$data/config"
export XDG_RUNTIME_DIR="$data/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset DISPLAY WAYLAND_DISPLAY TOLVARIUM_SUPABASE_URL TOLVARIUM_STANDINS_PORT
screenshot="$build_dir/tolvarium-screenshot.png"
rm -f "$screenshot"

failures=0
check() {
  if [ "$1" = yes ]; then echo "ok: $2"; else echo "FAILED: $2"; failures=$((failures + 1)); fi
}

# Every process it starts inherits this mark, so whatever is left afterwards can be found.
mark="tolvarium-run-check-$$-$RANDOM"
status=0
TOLVARIUM_RUN_CHECK_MARK="$mark" TOLVARIUM_RUN_UNTIL_SCREENSHOT=1 \
  timeout -s INT 330 "$source_dir/scripts/run" "$build_dir" >"$log" 2>&1 || status=$?
cat "$log"

[ "$status" = 0 ] && ok=yes || ok=no
check $ok "scripts/run ended with status 0 (was $status)"
grep -q "codes sent by e-mail are read at http://127.0.0.1:[0-9]*/__test/mailbox" "$log" && ok=yes || ok=no
check $ok "it says where the e-mailed codes are read"
[ -s "$screenshot" ] && ok=yes || ok=no
check $ok "the screenshot was written to $screenshot"
if [ -s "$screenshot" ]; then
  colours=$(identify -format '%k' "$screenshot")
  # The sign-in page has text, fields and a logo: hundreds of colours; an empty screen has one.
  [ "$colours" -gt 64 ] && ok=yes || ok=no
  check $ok "the screenshot shows a drawn page ($colours colours)"
fi

# Nothing it started may outlive it: not the program, the stand-ins or the virtual display.
marked() {
  grep -lsz "^TOLVARIUM_RUN_CHECK_MARK=$mark\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}
left=""
for _ in $(seq 1 50); do
  left=$(marked)
  [ -z "$left" ] && break
  sleep 0.1
done
[ -z "$left" ] && ok=yes || ok=no
check $ok "nothing is left running${left:+: $(echo $left | xargs -r ps -o pid=,args= -p)}"
[ -z "$left" ] || kill -KILL $left 2>/dev/null || true

exit $((failures > 0))
