#!/usr/bin/env bash
# Runs the desktop backend check twice on one fresh data folder (the second run reads what the
# first stored), under a virtual display unless one is given.
set -euo pipefail
check="$1"
out_dir="$2"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data/share" XDG_CACHE_HOME="$data/cache" XDG_CONFIG_HOME="$data/config"
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x800x24" "$@"; fi
}
run "$check" first
run "$check" again
