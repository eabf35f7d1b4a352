#!/usr/bin/env bash
# The program as a browser meets it: lighttpd runs it as CGI on the sample
# NAS of scripts/demo, and curl sends the requests of the settings page.
# Every answer must come with status 200, the JSON content type and exactly
# the expected body.
# Usage: http_end_to_end_test.sh TALLOWCAST_CGI NAS_SESSION_TOOL
set -uo pipefail
cgi=$(realpath "$1")
session_tool=$(realpath "$2")
source "$(dirname "$0")/../scripts/lib/sandbox.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tallowcast-http.XXXXXX")
root=$work/root
kvx=$root/usr/local/Parcelyard/tallowcast/kvx
failures=0
failed_checks=0
checks=0

cleanup() {
  stop_web_server
  stop_fake_scanner "$root"
  if ((failures > 0)) && [ -s "$work/error.log" ]; then
    echo "--- lighttpd's log:"
    cat "$work/error.log"
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  ((failures++))
}

# request NAME EXPECTED CURL_ARGS...: one request; the answer must be
# status 200, the JSON content type and the body EXPECTED byte for byte.
request() {
  local name=$1 expected=$2 status before=$failures
  shift 2
  ((checks++))
  if status=$(curl -sS --max-time 30 -D "$work/header" -o "$work/body" \
                -w '%{http_code}' "$@"); then
    [ "$status" = 200 ] || fail "$name: status $status"
    grep -qx $'Content-Type: application/json; charset=UTF-8\r' "$work/header" ||
      fail "$name: header $(grep -i '^content-type' "$work/header")"
    printf '%s' "$expected" > "$work/expected"
    cmp -s "$work/expected" "$work/body" ||
      fail "$name: body"$'\n'"  expected: $(cat -A "$work/expected")"$'\n'"  got:      $(cat -A "$work/body")"
  else
    fail "$name: curl failed"
  fi
  ((failures == before)) || ((failed_checks++))
}

# call NAME EXPECTED CURL_ARGS...: a request with the session cookie.
call() {
  local name=$1 expected=$2
  shift 2
  request "$name" "$expected" -b "NAS_SID=$sid" "$@"
}

# expect NAME ACTUAL EXPECTED: a check on something other than a response.
expect() {
  ((checks++))
  [ "$2" = "$3" ] || { fail "$1: expected '$3', got '$2'"; ((failed_checks++)); }
}

ok=$'{ "success": true }\n'
no_session=$'{ "success": false, "error_code": 5000 }\n'
bad_request=$'{ "success": false, "error_code": 5301 }\n'

check_entry() {
  request "no cookie" "$no_session" "$url?act=get"
  request "malformed cookie" "$no_session" -b "NAS_SID=../../etc/passwd" -d act=get "$url"
  call "unknown act" "$bad_request" "$url?act=nothing"
  call "no act" "$bad_request" -d page=1 "$url"
}

lay_out_nas "$root" || exit 1
sid=$(create_session "$session_tool" "$root") || exit 1

# A free loopback port: lighttpd refuses one in use, so try a few.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + RANDOM % 40000))
  FAKE_SCAN_SECONDS=20 start_web_server "$cgi" "$root" "$port" "$work" && break
  port=
done
if [ -z "$port" ]; then
  echo "FAIL: lighttpd did not start"
  cat "$work/error.log"
  exit 1
fi
url=http://127.0.0.1:$port$CGI_URL_PATH

check_entry

echo "$((checks - failed_checks)) passed, $failed_checks failed"
((failures == 0))
