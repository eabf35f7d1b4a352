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
# status 200, the JSON content type and the body EXPECTED byte for byte
# (any body for EXPECTED "-"; it stays in $work/body).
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
    [ "$expected" = - ] || cmp -s "$work/expected" "$work/body" ||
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
  [ "$2" = "$3" ] && return
  fail "$1: expected '$3', got '$2'"
  ((++failed_checks))
  return 1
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

bad_param=$'{ "success": false, "error_code": 5302 }\n'
name_used=$'{ "success": false, "error_code": 5008, "error_msg": "The name has been used" }\n'
path_used=$'{ "success": false, "error_code": 5008, "error_msg": "The path has been used" }\n'
server_name="Living room NAS"

# get_body TIME MUSIC PHOTO VIDEO: the "get" answer, with server_name.
get_body() {
  printf '{ "success": true, "name": "%s", "Time": %s, "DateFormat": 2, "TimeFormat": 1, "Music": "%s", "Photo": "%s", "Video": "%s" }' \
    "$server_name" "$@"
}

# checkscanning_body SCANNING TIME MUSIC PHOTO VIDEO
checkscanning_body() {
  printf '{ "success": true, "scanning" : %s, "name" : "%s", "time" : %s, "DateFormat" : 2, "TimeFormat" : 1, "Music" : "%s", "Photo" : "%s", "Video" : "%s"}' \
    "$1" "$server_name" "${@:2}"
}

# advance_body LANGUAGE RENDERER_FORCE_DEFAULT NOW_INTERFACE: the
# "getadvance" answer on the sample NAS's interfaces, all of them up.
advance_body() {
  printf '{ "success": true, "language": "%s", "renderer_force_default": "%s", "now_interface": "%s", "interface": [ "LAN1", "LAN2", "Wifi1" ], "net": [ { "Name": "eth0", "display": "LAN1" }, { "Name": "eth1", "display": "LAN2" }, { "Name": "wlan0", "display": "Wifi1" } ] }' "$@"
}

# folders_body TOTAL [NAME SHOWN_PATH]...: the "getsharefolder" answer.
folders_body() {
  local total=$1 sep=" " items=""
  shift
  while (($# >= 2)); do
    items+="$sep{ \"name\": \"$1\", \"path\": \"${2//\//\\/}\" }"
    sep=", "
    shift 2
  done
  printf '{ "success": true, "total": %s, "folder": [%s ] }' "$total" "$items"
}

# devices_body [IP DEVICE PROFILE ENABLED]...: the "getlist" answer.
devices_body() {
  local sep=" " items=""
  while (($# >= 4)); do
    items+="$sep{ \"ip\": \"$1\", \"device\": \"$2\", \"profile\": \"$3\", \"isenable\": $4 }"
    sep=", "
    shift 4
  done
  printf '{ "success": true, "IPList": [%s ] }' "$items"
}

tv=(192.168.1.20 "Living room TV" DLNA-TV)
speaker=(192.168.1.31 "Kitchen speaker" Generic-Audio)
console=(192.168.1.47 "Game console" Console-DLNA)
music=(Music /Music)
jazz=(Jazz /Music/Jazz)
fotos=("Fotos Köln" "/Photo/Urlaub Köln")

check_basic_settings() {
  call "get" "$(get_body 1714557600 1284 356 97)" "$url?act=get"
  call "getsharefolder" "$(folders_body 3 "${music[@]}" "${jazz[@]}" "${fotos[@]}")" \
    -d act=getsharefolder "$url"
  call "getsharefolder page 2" "$(folders_body 3 "${fotos[@]}")" \
    "$url?act=getsharefolder&page=2&limit=2"
  call "get page 0" "$bad_param" -d act=get -d page=0 "$url"
}

check_settings_views() {
  call "getadvance" "$(advance_body de-DE false LAN1)" \
    "$url?act=getadvance"
  call "getlist" "$(devices_body "${tv[@]}" true "${speaker[@]}" false "${console[@]}" true)" \
    -d act=getlist "$url"
  call "checkname in use" "$name_used" "$url?act=checkname&value=Jazz"
  call "checkname free" "$ok" -d act=checkname -d value=jazz "$url"
  call "checkname empty" "$bad_param" "$url?act=checkname&value="
  call "checkpath in use" "$path_used" \
    --data-urlencode act=checkpath --data-urlencode "value=/Photo/Urlaub Köln" "$url"
  call "checkpath free" "$ok" "$url?act=checkpath&value=%2FMusic%2FPop"
}

check_set() {
  call "set everything" "$ok" --data-urlencode act=set \
    --data-urlencode "name=Attic NAS" --data-urlencode language=ja-JP \
    --data-urlencode renderer_force_default=true --data-urlencode interface=LAN2 \
    --data-urlencode 'blacklist=[{"ip":"192.168.1.31","enable":true},{"ip":"192.168.1.47","enable":false}]' \
    --data-urlencode addfoldername=Rock --data-urlencode addfolderpath=/Music/Rock/ \
    "$url"
  server_name="Attic NAS"
  expect "KVX.conf after set" "$(cat "$kvx/KVX.conf"; echo "|")" "auto_select_interface = false
ip_filter = 192.168.1.47,
language = ja
network_interface = eth1
renderer_force_default = true
server_name = Attic NAS
transcode_threads = 2
folders = /volume1/Music,/volume1/Music/Jazz,/volume1/Photo/Urlaub K\\u00F6ln,/volume1/Music/Rock,|"
  expect "SHARE.conf after set" "$(cat "$kvx/SHARE.conf")" $'Music\nJazz\nFotos Köln\nRock'
  call "get after set" "$(get_body 1714557600 1284 356 97)" "$url?act=get"
  call "getadvance after set" "$(advance_body ja-JP true LAN2)" \
    "$url?act=getadvance"
  call "getlist after set" "$(devices_body "${tv[@]}" true "${speaker[@]}" true "${console[@]}" false)" \
    "$url?act=getlist"
  call "checkname added" "$name_used" "$url?act=checkname&value=Rock"

  call "set delete by query" "$ok" "$url?act=set&delfolder=Jazz"
  call "getsharefolder after delete" \
    "$(folders_body 3 "${music[@]}" "${fotos[@]}" Rock /Music/Rock)" \
    "$url?act=getsharefolder"
  call "set automatic interface" "$ok" -d act=set -d interface=Auto "$url"
  call "getadvance automatic" "$(advance_body ja-JP true Auto)" \
    "$url?act=getadvance"

  cp "$kvx/KVX.conf" "$work/KVX.conf.before"
  call "set nothing" "$bad_param" -d act=set -d renderer_force_default=false "$url"
  call "set malformed blacklist" "$bad_request" --data-urlencode act=set \
    --data-urlencode "name=Never" --data-urlencode 'blacklist={"ip":"1.2.3.4"}' "$url"
  expect "KVX.conf after refused sets" "$(cmp -s "$work/KVX.conf.before" "$kvx/KVX.conf" && echo same)" same
}

# Concurrent requests are separate processes that meet only in the files:
# none may lose another's change. CONCURRENT_SETS of them (default 50); an
# emulated CPU sends fewer, so that the last in line still gets the
# configuration locks within their 3 seconds.
check_concurrent_set() {
  local count=${CONCURRENT_SETS:-50} total_before i pids=() listing
  total_before=$(grep -c '' "$kvx/SHARE.conf")
  for i in $(seq -w 1 "$count"); do
    curl -sS --max-time 60 -b "NAS_SID=$sid" -o "$work/set-$i.body" -w '%{http_code}' \
      --data-urlencode act=set --data-urlencode "addfoldername=Live $i" \
      --data-urlencode "addfolderpath=/Music/Live/$i" "$url" > "$work/set-$i.status" &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i"; done
  for i in $(seq -w 1 "$count"); do
    expect "concurrent set $i" "$(cat "$work/set-$i.status") $(cat -A "$work/set-$i.body")" \
      '200 { "success": true }$'
  done
  curl -sS --max-time 30 -b "NAS_SID=$sid" -o "$work/listing" "$url?act=getsharefolder&limit=100"
  listing=$(cat "$work/listing")
  expect "folders after concurrent sets" "$(grep -o '"total": [0-9]*' <<< "$listing")" \
    "\"total\": $((total_before + count))"
  expect "each added folder listed once" \
    "$(grep -o '{ "name": "Live [0-9]*", "path": "\\/Music\\/Live\\/[0-9]*" }' <<< "$listing" | sort)" \
    "$(for i in $(seq -w 1 "$count"); do
         printf '{ "name": "Live %s", "path": "\\/Music\\/Live\\/%s" }\n' "$i" "$i"
       done)"
}

check_devices() {
  call "cleandevice" "$ok" -d act=cleandevice "$url"
  expect "IPFILETER after cleandevice" "$(stat -c %s "$root/tmp/IPFILETER")" 0
  call "getlist after cleandevice" "$(devices_body)" "$url?act=getlist"
}

check_service() {
  call "restart" "$ok" "$url?act=restart"
  expect "control script called" "$(cat "$root/usr/local/Parcelyard/tallowcast/CONTROL/start-stop.log")" reload
  call "check_volume" "$ok" -d act=check_volume "$url"
}

# wait_for_scanner RUNNING: waits up to 10 s until the fake scanner of the
# sandbox runs (RUNNING yes) or is gone (no).
wait_for_scanner() {
  local tries=100
  while ((tries-- > 0)); do
    if [ -s "$root/tmp/fake-scanner.pid" ]; then
      [ "$1" = yes ] && return 0
    elif ! ps -eo args | grep -F "$root/usr/local/bin/java" | grep -qv grep; then
      [ "$1" = no ] && return 0
    fi
    sleep 0.1
  done
  return 1
}

# The scan answers at once while the scanner, started in the background,
# works on; the web server must not wait for it.
check_scan() {
  local before after stamp pid
  call "checkscanning idle" "$(checkscanning_body false 1714557600 1284 356 97)" \
    "$url?act=checkscanning"
  before=$(date +%s)
  call "scan" - "$url?act=scan"
  after=$(date +%s)
  cp "$work/body" "$work/scan.body"
  expect "scanner running after the answer" "$(wait_for_scanner yes && echo yes)" yes || return
  pid=$(cat "$root/tmp/fake-scanner.pid")
  stamp=$(head -n 1 "$kvx/DBINFO")
  expect "DBINFO stamped at the scan" \
    "$([[ $stamp =~ ^[0-9]+$ ]] && ((stamp >= before && stamp <= after)) && echo yes)" yes
  # The answer is read after the child has stamped DBINFO.
  expect "scan answer" "$(cat -A "$work/scan.body")" "$(get_body "$stamp" "" "" "" | cat -A)"
  call "checkscanning while scanning" "$(checkscanning_body true "$stamp" "" "" "")" \
    -d act=checkscanning "$url"
  call "scan while scanning" $'{ "success": true, "scanning" : true }\n' -d act=scan "$url"
  expect "scanner still running" "$(is_running "$pid" && echo yes)" yes

  stop_fake_scanner "$root"
  expect "fake scanner stopped" "$(wait_for_scanner no && echo yes)" yes
  call "checkscanning after the scanner" "$(checkscanning_body false "$stamp" "" "" "")" \
    "$url?act=checkscanning"
}

lay_out_nas "$root" || exit 1
sid=$(create_session "$session_tool" "$root") || exit 1

FAKE_SCAN_SECONDS=20 start_web_server_on_free_port "$cgi" "$root" "$work" || exit 1
url=http://127.0.0.1:$WEB_SERVER_PORT$CGI_URL_PATH

check_entry
check_basic_settings
check_settings_views
check_set
check_concurrent_set
check_devices
check_service
check_scan

echo "$((checks - failed_checks)) passed, $failed_checks failed"
((failures == 0))
