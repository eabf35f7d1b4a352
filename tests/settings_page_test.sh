#!/usr/bin/env bash
# The settings page in a real browser: lighttpd serves the page, the program
# and the sign-in on a fresh sample NAS, and settings_page_test.py drives
# headless Chromium through it as a person would. Screenshots land in
# SHOT_DIR. Every process started here is stopped by its id, also on failure.
# Usage: settings_page_test.sh TALLOWCAST_CGI NAS_SESSION_TOOL SHOT_DIR
set -uo pipefail
cgi=$(realpath "$1")
session_tool=$(realpath "$2")
shots=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/lib/sandbox.sh"
source "$here/../scripts/lib/packages.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tallowcast-page.XXXXXX")
root=$work/root
pids=$work/browser.pids
status=1

# stop_started_browser: chromedriver and the browser it started, by id.
stop_started_browser() {
  local pid child
  [ -f "$pids" ] || return 0
  while read -r pid; do
    [[ $pid =~ ^[0-9]+$ ]] && is_running "$pid" || continue
    for child in $(ps -o pid= --ppid "$pid"); do
      kill -TERM "$child" 2>/dev/null || true
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait_until_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
  done < "$pids"
}

cleanup() {
  stop_started_browser
  # The test stops the web server for a while to stand for one that hangs.
  kill -CONT "${WEB_SERVER_PIDS[@]}" 2>/dev/null || true
  stop_web_server
  stop_fake_scanner "$root"
  stop_media_server "$root"
  if ((status != 0)) && [ -s "$work/run/error.log" ]; then
    echo "--- lighttpd's log:"
    cat "$work/run/error.log"
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

lock_scanner_tests || exit 1
lay_out_nas "$root" || exit 1
link=$(create_signin_link "$session_tool" "$root") || exit 1

FAKE_SCAN_SECONDS=5 start_web_server_on_free_port lighttpd "$cgi" "$root" "$work" || exit 1
# The media server stand-in that a restart from the page restarts.
start_media_server "$root" || exit 1

mkdir -p -- "$shots"
# axe-core, the accessibility checker the test runs inside the page, from
# the npm registry by name, kept in the build folder between runs.
axe_dir=$shots/npm
export AXE_JS=$axe_dir/node_modules/axe-core/axe.min.js
if [ ! -f "$AXE_JS" ]; then
  command -v npm >/dev/null || install_packages npm || exit 1
  npm install --silent --no-audit --no-fund --prefix "$axe_dir" axe-core@4 || exit 1
fi
# The test stands for a web server that hangs by stopping this one, and for
# a read-only volume by a read-only mount, which it makes only as the root
# of a mount namespace of its own (CTest's process namespace is one).
export WEB_SERVER_PID=${WEB_SERVER_PIDS[0]}
OWN_MOUNTS=0
[ "$$" -eq 1 ] && [ "$(id -u)" -eq 0 ] && OWN_MOUNTS=1
export OWN_MOUNTS
# Debian's own Python, where python3-selenium lives.
export APP_BASE_DIR KVX_DIR CGI_URL_PATH PAGE_URL_PATH SIGNIN_URL_PATH
/usr/bin/python3 "$here/settings_page_test.py" "http://127.0.0.1:$WEB_SERVER_PORT" "$link" "$root" "$shots" "$pids"
status=$?
exit "$status"
