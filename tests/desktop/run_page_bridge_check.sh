#!/usr/bin/env bash
# A desktop check under a virtual display (unless one is given), on a fresh data folder; the
# arguments after the check go to it.
set -euo pipefail
check="$1"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data/share" XDG_CACHE_HOME="$data/cache" XDG_CONFIG_HOME="$data/config"
# As in run_desktop_check.sh: the toolkit's own caches are not ours to report at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
if [ -n "${DISPLAY:-}" ]; then exec "$check" "${@:2}"; fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "$check" "${@:2}"
