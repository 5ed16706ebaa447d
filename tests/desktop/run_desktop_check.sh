#!/usr/bin/env bash
# Desktop checks under a virtual display (unless one is given):
# 1. the backend check twice on one fresh data folder (the second run reads what the first stored);
# 2. the real program: its main window maps, the page's first command is answered, a second
#    start hands over and exits 0; a screenshot is written for people to look at.
set -euo pipefail
check="$1"
build_dir="$2"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data/share" XDG_CACHE_HOME="$data/cache" XDG_CONFIG_HOME="$data/config"
# GTK, fontconfig and the JavaScript engine keep caches for the life of the process, which the
# leak checker of a sanitizer build reports at exit; leaks of our own are caught by the other suites.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x800x24" "$@"; fi
}
run "$check" first
run "$check" again

program="$build_dir/bin/tolvarium"
[ -x "$program" ] || { echo "no desktop program built"; exit 1; }
export XDG_DATA_HOME="$data/program"
export program build_dir
run bash -c '
  log=$(mktemp)
  TOLVARIUM_LOG=debug "$program" >"$log" 2>&1 &
  pid=$!
  mapped=no answered=no
  for _ in $(seq 1 150); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"Tolvarium\"" && mapped=yes
    grep -q "reply to vault_get_stored_session_info (ok)" "$log" && answered=yes
    [ $mapped = yes ] && [ $answered = yes ] && break
    sleep 0.2
  done
  echo "main window mapped: $mapped"
  echo "page command answered: $answered"
  second=fail
  if timeout 20 "$program" >/dev/null 2>&1; then second=ok; fi
  echo "second start handed over and exited 0: $second"
  import -window root "$build_dir/desktop-screenshot.png" 2>/dev/null && echo "screenshot: $build_dir/desktop-screenshot.png"
  alive=no; kill -0 $pid 2>/dev/null && alive=yes
  echo "first instance still running: $alive"
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
  [ -d "$XDG_DATA_HOME/com.tolvarium.desktop" ] && [ -f "$XDG_DATA_HOME/com.tolvarium.desktop/vault.db" ] && db=yes || db=no
  echo "vault.db created: $db"
  if [ $mapped$answered$second$alive$db != yesyesokyesyes ]; then cat "$log" | tail -30; exit 1; fi
'
