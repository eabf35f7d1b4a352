#!/usr/bin/env bash
# The program as a browser meets it, behind each web server configuration
# of deploy/ (lighttpd; Apache with the event MPM and mod_cgid, and with
# prefork and mod_cgi; nginx with fcgiwrap), each running the program as
# the unprivileged user that owns the sample NAS of scripts/demo: curl sends
# the requests of the settings page and the edge cases of HTTP (chunked,
# large and non-form bodies, every method, cross-site), the revisions
# (ETag, If-Match) and the stand-in media server's status, and the
# configuration's own promises (the program and the sign-in at their exact
# URLs only, no version in Server:, nosniff, Apache's cut-off of a slow
# body). Every answer must come with its status (200 but for a refused
# If-Match), the JSON content type, nosniff and exactly the expected body;
# the settings page comes whole with its headers, compressed for a client
# that takes gzip. Run as root, it also checks that the sample NAS is owned as
# deploy/prepare-nas leaves a NAS. Prints a table of checks by server.
# Usage: http_end_to_end_test.sh TALLOWCAST_CGI NAS_SESSION_TOOL [SERVER...]
set -uo pipefail
built_cgi=$(realpath "$1")
session_tool=$(realpath "$2")
shift 2
source "$(dirname "$0")/../scripts/lib/sandbox.sh"
servers=("$@")
[ ${#servers[@]} -gt 0 ] || servers=("${WEB_SERVERS[@]}")

work=$(mktemp -d "${TMPDIR:-/tmp}/tallowcast-http.XXXXXX")
# The web servers' user must reach the servers' directories below.
chmod 0755 "$work"
lock_scanner_tests || exit 1
failures=0
failed_checks=0
checks=0
server=
group=
groups=()
declare -A known_group cell_passed cell_total

cleanup() {
  stop_web_server
  [ -z "${root:-}" ] || { stop_fake_scanner "$root"; stop_media_server "$root"; }
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $server: $*"
  ((failures++))
}

# begin GROUP: the checks that follow form the row GROUP of the table.
begin() {
  group=$1
  [ -n "${known_group[$group]:-}" ] || groups+=("$group")
  known_group[$group]=1
}

# note_check PASSED: counts one check of the current group (PASSED 1 or 0).
note_check() {
  local cell=$server/$group
  ((checks++))
  cell_total[$cell]=$((${cell_total[$cell]:-0} + 1))
  if (($1)); then
    cell_passed[$cell]=$((${cell_passed[$cell]:-0} + 1))
  else
    ((failed_checks++))
  fi
}

# request NAME EXPECTED CURL_ARGS...: one request; the answer must be
# status EXPECT_STATUS (200 unless set), the JSON content type and the body
# EXPECTED byte for byte (any body for EXPECTED "-"; it stays in $work/body,
# its header in $work/header).
request() {
  local name=$1 expected=$2 status before=$failures
  shift 2
  if status=$(curl -sS --max-time 30 -D "$work/header" -o "$work/body" \
                -w '%{http_code}' "$@"); then
    [ "$status" = "${EXPECT_STATUS:-200}" ] || fail "$name: status $status"
    grep -qx $'Content-Type: application/json; charset=UTF-8\r' "$work/header" ||
      fail "$name: header $(grep -i '^content-type' "$work/header")"
    grep -qix $'X-Content-Type-Options: nosniff\r' "$work/header" || fail "$name: no nosniff"
    printf '%s' "$expected" > "$work/expected"
    [ "$expected" = - ] || cmp -s "$work/expected" "$work/body" ||
      fail "$name: body"$'\n'"  expected: $(cat -A "$work/expected")"$'\n'"  got:      $(head -c 300 "$work/body" | cat -A)"
  else
    fail "$name: curl failed"
  fi
  note_check $((failures == before))
}

# call NAME EXPECTED CURL_ARGS...: a request with the session cookie.
call() {
  local name=$1 expected=$2
  shift 2
  request "$name" "$expected" -b "NAS_SID=$sid" "$@"
}

# expect NAME ACTUAL EXPECTED: a check on something other than a response.
expect() {
  if [ "$2" = "$3" ]; then
    note_check 1
    return
  fi
  fail "$1: expected '$3', got '$2'"
  note_check 0
  return 1
}

# keep_kvx_conf, then expect_kvx_conf_kept NAME: a check that KVX.conf is
# byte for byte what it was when kept.
keep_kvx_conf() {
  cp "$kvx/KVX.conf" "$work/KVX.conf.before"
}

expect_kvx_conf_kept() {
  expect "$1" "$(cmp -s "$work/KVX.conf.before" "$kvx/KVX.conf" && echo same)" same
}

ok=$'{ "success": true }\n'
no_session=$'{ "success": false, "error_code": 5000 }\n'
bad_request=$'{ "success": false, "error_code": 5301 }\n'

check_entry() {
  begin "session and act"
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

# browse_body PATH [FOLDER...]: the "browse" answer, every folder listed.
browse_body() {
  local path=$1 sep=" " items=""
  shift
  for folder in "$@"; do
    items+="$sep\"$folder\""
    sep=", "
  done
  printf '{ "success": true, "path": "%s", "folders": [%s ], "more": false }' "${path//\//\\/}" "$items"
}

no_folder=$'{ "success": false, "error_code": 5404, "error_msg": "No such folder" }\n'

tv=(192.168.1.20 "Living room TV" DLNA-TV)
speaker=(192.168.1.31 "Kitchen speaker" Generic-Audio)
console=(192.168.1.47 "Game console" Console-DLNA)
music=(Music /Music)
jazz=(Jazz /Music/Jazz)
fotos=("Fotos Köln" "/Photo/Urlaub Köln")

check_basic_settings() {
  begin "read operations, GET and POST"
  call "get" "$(get_body 1714557600 1284 356 97)" "$url?act=get"
  call "get by POST" "$(get_body 1714557600 1284 356 97)" -d act=get "$url"
  call "getsharefolder" "$(folders_body 3 "${music[@]}" "${jazz[@]}" "${fotos[@]}")" \
    -d act=getsharefolder "$url"
  call "getsharefolder page 2" "$(folders_body 3 "${fotos[@]}")" \
    "$url?act=getsharefolder&page=2&limit=2"
  call "get page 0" "$bad_param" -d act=get -d page=0 "$url"
}

check_settings_views() {
  call "getadvance" "$(advance_body de-DE false LAN1)" \
    "$url?act=getadvance"
  call "getadvance by POST" "$(advance_body de-DE false LAN1)" -d act=getadvance "$url"
  call "getlist" "$(devices_body "${tv[@]}" true "${speaker[@]}" false "${console[@]}" true)" \
    -d act=getlist "$url"
  call "checkname in use" "$name_used" "$url?act=checkname&value=Jazz"
  call "checkname free" "$ok" -d act=checkname -d value=jazz "$url"
  call "checkname empty" "$bad_param" "$url?act=checkname&value="
  call "checkpath in use" "$path_used" \
    --data-urlencode act=checkpath --data-urlencode "value=/Photo/Urlaub Köln" "$url"
  call "checkpath free" "$ok" "$url?act=checkpath&value=%2FMusic%2FPop"
}

# What the settings page's folder picker and its blocked devices read, on
# the sample NAS's folders.
check_picker_reads() {
  begin "browse, getblacklist"
  call "browse the shares" "$(browse_body / Music Photo Video)" "$url?act=browse"
  call "browse a share" "$(browse_body /Music Hörspiele Jazz Klassik "Rock & Roll")" \
    --data-urlencode act=browse --data-urlencode value=/Music "$url"
  call "browse a folder" "$(browse_body "/Photo/Urlaub Köln" 2023 2024)" \
    "$url?act=browse&value=%2FPhoto%2F%2FUrlaub%20K%C3%B6ln%2F"
  call "browse through a link" "$no_folder" "$url?act=browse&value=%2FMusic%2FFavourites"
  call "browse a disk not attached" "$no_folder" "$url?act=browse&value=%2FUSB1"
  call "browse up a level" "$bad_param" "$url?act=browse&value=%2FMusic%2F..%2FPhoto"
  call "getblacklist" '{ "success": true, "blocked": [ "192.168.1.31" ] }' -d act=getblacklist "$url"
}

# A change undone through the history: each change names its entry in
# the header Tallowcast-Change, which the web server passes on; revert takes
# that change back and restore puts the three files back byte for byte;
# both are refused by GET and for a change that is not kept.
check_history() {
  begin "history, revert, restore"
  local before id
  before=$(cat "$kvx/KVX.conf" "$kvx/SHARE.conf" "$kvx/UTF8")
  call "set a name to undo" "$ok" -d act=set -d name=Undone "$url"
  id=$(answer_change)
  expect "set's Tallowcast-Change" "$([[ $id =~ ^[1-9][0-9]*$ ]] && echo a number)" "a number"
  call "history" - "$url?act=history&limit=1"
  expect "history names the change" \
    "$(grep -c "\"id\": $id, \"time\": [0-9]*, \"what\": \[ \"name\" \] }" "$work/body")" 1
  for act in revert restore; do
    call "$act by GET" "$bad_request" "$url?act=$act&id=$id"
    call "$act of no kept change" \
      $'{ "success": false, "error_code": 5405, "error_msg": "No such change" }\n' \
      -d act=$act -d id=0 "$url"
  done
  call "revert" "$ok" -d act=revert -d "id=$id" "$url"
  expect "revert's Tallowcast-Change" "$(answer_change)" "$((id + 1))"
  expect "the files after revert" "$(cat "$kvx/KVX.conf" "$kvx/SHARE.conf" "$kvx/UTF8")" "$before"
  call "history of the revert" - "$url?act=history&limit=1"
  expect "the revert names the change it took back" \
    "$(grep -c "\"what\": \[ \"name\", \"revert\" \], \"of\": $id }" "$work/body")" 1
  call "restore of the revert's change" "$ok" -d act=restore -d "id=$((id + 1))" "$url"
  expect "restore's Tallowcast-Change" "$(answer_change)" "$((id + 2))"
  call "restore" "$ok" -d act=restore -d "id=$id" "$url"
  expect "the files after restore" "$(cat "$kvx/KVX.conf" "$kvx/SHARE.conf" "$kvx/UTF8")" "$before"
}

check_set() {
  begin "set"
  call "set everything" "$ok" --data-urlencode act=set \
    --data-urlencode "name=Attic NAS" --data-urlencode language=ja-JP \
    --data-urlencode renderer_force_default=true --data-urlencode interface=LAN2 \
    --data-urlencode 'blacklist=[{"ip":"192.168.1.31","enable":true},{"ip":"192.168.1.47","enable":false}]' \
    --data-urlencode addfoldername=Rock --data-urlencode addfolderpath=/Music/Rock/ \
    "$url"
  server_name="Attic NAS"
  expect "KVX.conf after set" "$(cat "$kvx/KVX.conf"; echo "|")" "auto_select_interface = false
http_port = $media_port
ip_filter = 192.168.1.47,
language = ja
network_interface = eth1
renderer_force_default = true
server_name = Attic NAS
transcode_threads = 2
folders = /volume1/Music,/volume1/Music/Jazz,/volume1/Photo/Urlaub K\\u00F6ln,/volume1/Music/Rock,|"
  expect "SHARE.conf after set" "$(cat "$kvx/SHARE.conf")" $'Music\nJazz\nFotos Köln\nRock'
  expect "KVX.conf written by $SERVICE_USER" "$(stat -c %U "$kvx/KVX.conf")" "$SERVICE_USER"
  call "get after set" "$(get_body 1714557600 1284 356 97)" "$url?act=get"
  call "getadvance after set" "$(advance_body ja-JP true LAN2)" \
    "$url?act=getadvance"
  call "getlist after set" "$(devices_body "${tv[@]}" true "${speaker[@]}" true "${console[@]}" false)" \
    "$url?act=getlist"
  call "checkname added" "$name_used" "$url?act=checkname&value=Rock"

  call "set delete by query, POSTed" "$ok" -d '' "$url?act=set&delfolder=Jazz"
  call "getsharefolder after delete" \
    "$(folders_body 3 "${music[@]}" "${fotos[@]}" Rock /Music/Rock)" \
    "$url?act=getsharefolder"
  call "set automatic interface" "$ok" -d act=set -d interface=Auto "$url"
  call "getadvance automatic" "$(advance_body ja-JP true Auto)" \
    "$url?act=getadvance"

  keep_kvx_conf
  call "set nothing" "$bad_param" -d act=set -d renderer_force_default=false "$url"
  # A right-to-left override makes "U+202E TAC" show as "CAT"; a name with
  # blanks around it would not read back as stored.
  call "set a name with a bidi override" "$bad_param" --data-urlencode act=set \
    --data-urlencode "addfoldername=$(printf '\xe2\x80\xae')TAC" --data-urlencode addfolderpath=/Music/Cat "$url"
  call "set a server name with a C1 control" "$bad_param" --data-urlencode act=set \
    --data-urlencode "name=Attic$(printf '\xc2\x85')NAS" "$url"
  call "set a folder name with a blank before it" "$bad_param" --data-urlencode act=set \
    --data-urlencode "addfoldername= Music" --data-urlencode addfolderpath=/Music/Other "$url"
  call "checkname with an isolate" "$bad_param" --data-urlencode act=checkname \
    --data-urlencode "value=$(printf '\xe2\x81\xa6')Jazz" "$url"
  call "set malformed blacklist" "$bad_request" --data-urlencode act=set \
    --data-urlencode "name=Never" --data-urlencode 'blacklist={"ip":"1.2.3.4"}' "$url"
  expect_kvx_conf_kept "KVX.conf after refused sets"
}

changed_since=$'{ "success": false, "error_code": 5412, "error_msg": "The settings changed since they were read" }\n'
another_revision='"0123456789abcdef"'

# answer_tag: the entity tag of the last answer's ETag line, or nothing.
answer_tag() {
  tr -d '\r' < "$work/header" | sed -n 's/^ETag: //Ip'
}

# answer_change: the entry of the last answer's Tallowcast-Change line, or
# nothing.
answer_change() {
  tr -d '\r' < "$work/header" | sed -n 's/^Tallowcast-Change: //Ip'
}

# Every answer made from the configuration carries its revision; a set sent
# with the revision it read changes it, one sent with another is refused
# with 412 and changes nothing. The web server passes If-Match to the
# program and the status back, and answers no GET in its place (Apache
# would, for conditions that the ETag meets or fails).
check_revisions() {
  local tag new_tag
  begin "ETag, If-Match"
  call "get" "$(get_body 1714557600 1284 356 97)" "$url?act=get"
  tag=$(answer_tag)
  expect "get's ETag" "$([[ $tag =~ ^\"[0-9a-f]{16}\"$ ]] && echo well-formed)" well-formed
  call "getsharefolder" - -d act=getsharefolder "$url"
  expect "getsharefolder's ETag" "$(answer_tag)" "$tag"
  call "check_volume" "$ok" "$url?act=check_volume"
  expect "no ETag from check_volume" "$(answer_tag)" ""
  call "get with If-None-Match of its revision" "$(get_body 1714557600 1284 356 97)" \
    -H "If-None-Match: $tag" "$url?act=get"
  call "get with If-Match of another revision" "$(get_body 1714557600 1284 356 97)" \
    -H "If-Match: $another_revision" "$url?act=get"
  expect "HEAD get with If-None-Match of its revision" \
    "$(curl -sS --max-time 30 --head -o /dev/null -w '%{http_code}' -b "NAS_SID=$sid" \
         -H "If-None-Match: $tag" "$url?act=get")" 200

  keep_kvx_conf
  EXPECT_STATUS=412 call "set with another revision" "$changed_since" \
    -H "If-Match: $another_revision" -d act=set -d name=Stale "$url"
  expect "refused set's ETag" "$(answer_tag)" "$tag"
  expect_kvx_conf_kept "KVX.conf after the refused set"
  call "set with its revision" "$ok" -H "If-Match: $another_revision, $tag" \
    --data-urlencode act=set --data-urlencode "name=Revised NAS" "$url"
  new_tag=$(answer_tag)
  server_name="Revised NAS"
  call "get after the set" "$(get_body 1714557600 1284 356 97)" "$url?act=get"
  expect "get's ETag after the set" "$(answer_tag)" "$new_tag"
  expect "the revision changed" "$([ "$new_tag" != "$tag" ] && echo changed)" changed
  keep_kvx_conf
  EXPECT_STATUS=412 call "set with the revision before" "$changed_since" \
    -H "If-Match: $tag" -d act=set -d name=Old "$url"
  expect_kvx_conf_kept "KVX.conf after the set with the revision before"
}

# Apache hands a chunked body over without CONTENT_LENGTH; the program
# reads it to its end.
check_chunked_post() {
  begin "chunked POST"
  call "chunked set" "$ok" -H 'Transfer-Encoding: chunked' --data-urlencode act=set \
    --data-urlencode "name=Chunked NAS" "$url"
  server_name="Chunked NAS"
  call "get after chunked set" "$(get_body 1714557600 1284 356 97)" "$url?act=get"
}

# Bodies the program does not parse are read all the same, so the web
# server hands them over and the answer comes at once and whole (a limit of
# a few seconds catches an answer held back until the server gives up).
check_unparsed_bodies() {
  head -c $((200 << 10)) /dev/zero | tr '\0' x > "$work/200k"
  local prefix='act=set&name=Too+big&pad='
  { printf %s "$prefix"; head -c $(((1 << 20) + 1 - ${#prefix})) /dev/zero | tr '\0' x; } \
    > "$work/1m+1"
  keep_kvx_conf

  begin "non-form POST of 200 KiB"
  call "non-form POST" "$bad_request" --max-time 4 -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/200k" "$url"
  call "non-form POST beside a query" "$(get_body 1714557600 1284 356 97)" --max-time 4 \
    -H 'Content-Type: text/plain' --data-binary @"$work/200k" "$url?act=get"

  begin "form body of 1 MiB + 1"
  expect "body size" "$(stat -c %s "$work/1m+1")" $(((1 << 20) + 1))
  call "form body over 1 MiB" "$bad_request" --max-time 10 --data-binary @"$work/1m+1" "$url"
  expect_kvx_conf_kept "KVX.conf after the big body"
}

# Only a POST changes anything: an image or a link on a page of another
# port of the NAS host sends a GET with the owner's cookie and no Origin,
# and link checkers and prefetchers send HEAD. Every other method is
# answered 5301, and nothing is written, emptied, run or started.
check_methods() {
  local method act status
  begin "changes by any method but POST refused"
  keep_kvx_conf
  cp "$root$DEVICE_LIST_PATH" "$work/devices.before"
  cp "$kvx/DBINFO" "$work/DBINFO.before"
  for method in GET PUT DELETE OPTIONS PATCH; do
    for act in "set&name=Changed" "set&delfolder=Music" scan restart cleandevice; do
      call "$method $act" "$bad_request" -X "$method" "$url?act=$act"
    done
  done
  for act in "set&name=Headless" scan restart cleandevice; do
    status=$(curl -sS --max-time 30 --head -o /dev/null -D "$work/header" -w '%{http_code}' \
               -b "NAS_SID=$sid" "$url?act=$act")
    expect "HEAD $act status" "$status" 200
    expect "HEAD $act content type" "$(grep -ci $'^Content-Type: application/json; charset=UTF-8\r$' "$work/header")" 1
  done
  expect_kvx_conf_kept "KVX.conf after every other method"
  expect "device list after every other method" \
    "$(cmp -s "$work/devices.before" "$root$DEVICE_LIST_PATH" && echo same)" same
  expect "DBINFO after every other method" "$(cmp -s "$work/DBINFO.before" "$kvx/DBINFO" && echo same)" same
  expect "control script after every other method" "$(cat "$root/tmp/start-stop.log" 2>/dev/null)" start
  expect "scanner after every other method" "$(wait_for_scanner no && echo none)" none
  call "reads answer for any method" "$ok" -X PUT "$url?act=check_volume"
}

# A request another site's page makes the browser send is refused; the
# browser's own same-origin requests go through, Origin and Host compared as
# the web server passes them.
check_cross_site() {
  begin "cross-site refused, same-origin served"
  keep_kvx_conf
  call "cross-site set" "$no_session" -H 'Origin: https://evil.example' \
    -H 'Sec-Fetch-Site: cross-site' --data-urlencode act=set --data-urlencode name=Evil "$url"
  call "set from another origin" "$no_session" -H 'Origin: http://evil.example' \
    --data-urlencode act=set --data-urlencode name=Evil "$url"
  call "set from the same host by HTTPS" "$no_session" -H "Origin: https://127.0.0.1:$port" \
    --data-urlencode act=set --data-urlencode name=Evil "$url"
  expect_kvx_conf_kept "KVX.conf after cross-site sets"
  call "same-origin POST" "$ok" -H "Origin: http://127.0.0.1:$port" -H 'Sec-Fetch-Site: same-origin' \
    -d act=checkname -d value=Unused "$url"
  call "direct navigation" "$(get_body 1714557600 1284 356 97)" -H 'Sec-Fetch-Site: none' "$url?act=get"
  # Another port of the same host can plant a cookie of the same name.
  request "a planted cookie before the session's" "$(get_body 1714557600 1284 356 97)" \
    -b "NAS_SID=Planted0123456789abcdefABCDEF0123; NAS_SID=$sid" "$url?act=get"
}

# Concurrent requests are separate processes that meet only in the files:
# none may lose another's change. CONCURRENT_SETS of them (default 50); an
# emulated CPU sends fewer, so that the last in line still gets the
# configuration locks within their 3 seconds.
check_concurrent_set() {
  local count=${CONCURRENT_SETS:-50} total_before i pids=() listing
  begin "concurrent sets"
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
  begin "cleandevice"
  call "cleandevice" "$ok" -d act=cleandevice "$url"
  expect "IPFILETER after cleandevice" "$(stat -c %s "$root$DEVICE_LIST_PATH")" 0
  call "getlist after cleandevice" "$(devices_body)" "$url?act=getlist"
  call "getblacklist after cleandevice" '{ "success": true, "blocked": [ "192.168.1.47" ] }' \
    "$url?act=getblacklist"
  call "cleandevice with the query, POSTed" "$ok" -d '' "$url?act=cleandevice"
}

check_service() {
  begin "restart, check_volume"
  call "restart" "$ok" -d act=restart "$url"
  call "restart with the query, POSTed" "$ok" -d '' "$url?act=restart"
  expect "control script called" "$(cat "$root/tmp/start-stop.log")" $'start\nreload\nreload'
  call "check_volume" "$ok" -d act=check_volume "$url"
  call "check_volume by GET" "$ok" "$url?act=check_volume"
}

# server_status RUNNING SINCE ANSWERS: the serverstatus answer on the
# sandbox's port.
server_status() {
  printf '{ "success": true, "running": %s, "since": %s, "port": %s, "answers": %s }' \
    "$1" "$2" "$media_port" "$3"
}

# The sample NAS's stand-in media server, as serverstatus sees it: running
# since it was started and answering on its port; restarted, since a later
# start by another process; stopped, neither.
check_server_status() {
  local since pid restarted
  begin "serverstatus"
  call "serverstatus" - "$url?act=serverstatus"
  since=$(sed -n 's/.*"since": \([0-9]*\).*/\1/p' "$work/body")
  expect "serverstatus, running" "$(cat "$work/body")" "$(server_status true "$since" true)"
  pid=$(cat "$root/tmp/media-server.pid")
  call "restart" "$ok" -d act=restart "$url"
  call "serverstatus after the restart" - "$url?act=serverstatus"
  restarted=$(sed -n 's/.*"since": \([0-9]*\).*/\1/p' "$work/body")
  expect "serverstatus after the restart" "$(cat "$work/body")" "$(server_status true "$restarted" true)"
  expect "started again, later" \
    "$( ((restarted >= since)) && [ "$(cat "$root/tmp/media-server.pid")" != "$pid" ] && echo yes)" yes
  stop_media_server "$root"
  call "serverstatus, stopped" "$(server_status false 0 false)" -d act=serverstatus "$url"
}

# wait_for_scanner RUNNING: waits up to 10 s until the fake scanner of the
# sandbox runs (RUNNING yes) or is gone (no).
wait_for_scanner() {
  local tries=100
  while ((tries-- > 0)); do
    if [ -s "$root/tmp/fake-scanner.pid" ]; then
      [ "$1" = yes ] && return 0
    elif ! ps -eo args | grep -F "$root$NAS_JAVA_PATH" | grep -qv grep; then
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
  begin "scan, checkscanning"
  call "checkscanning idle" "$(checkscanning_body false 1714557600 1284 356 97)" \
    "$url?act=checkscanning"
  before=$(date +%s)
  call "scan" - -d act=scan "$url"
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

# coding HEADER_FILE: the answer's Content-Encoding (none without one) and
# whether it says that it varies by Accept-Encoding.
coding() {
  local encoding vary
  encoding=$(tr -d '\r' < "$1" | sed -n 's/^content-encoding: *//Ip' | tr 'A-Z' 'a-z')
  vary=$(tr -d '\r' < "$1" | grep -iE '^vary:.*accept-encoding' >/dev/null && echo ", varies by Accept-Encoding")
  echo "${encoding:-none}$vary"
}

# The settings page comes whole with the headers that keep other sites out.
# Its text files of more than 1 KB (gzip gains little on less) go
# compressed to a client that takes gzip, plain to one that takes nothing,
# either way saying that the answer varies by Accept-Encoding; a browser's
# revalidation of a compressed file is answered 304. The
# program's answers go as the program writes them, whatever the client
# takes.
check_page() {
  local page=http://127.0.0.1:$port$PAGE_URL_PATH file type source validator
  begin "settings page"
  for file in "" style.css js/api.js icon.svg languages.json i18n/en.json; do
    source=$SETTINGS_PAGE_DIR/${file:-index.html}
    type=$(curl -sS --max-time 30 -o "$work/page-file" -D "$work/header" -w '%{http_code} %{content_type}' \
             "$page$file")
    expect "$PAGE_URL_PATH$file" "$type" "200 $(case $file in
        "") echo "text/html; charset=utf-8" ;;
        *.css) echo "text/css; charset=utf-8" ;;
        *.js) echo "text/javascript; charset=utf-8" ;;
        *.svg) echo "image/svg+xml" ;;
        *.json) echo "application/json" ;;
      esac)"
    expect "$PAGE_URL_PATH$file whole" "$(cmp -s "$work/page-file" "$source" && echo same)" same
    (($(stat -c %s "$source") > 1024)) || continue
    expect "$PAGE_URL_PATH$file to a client that takes no compression" "$(coding "$work/header")" \
      "none, varies by Accept-Encoding"
    curl -sS --max-time 30 -H 'Accept-Encoding: gzip' -o "$work/page-file.gz" -D "$work/header" "$page$file"
    expect "$PAGE_URL_PATH$file to a client that takes gzip" "$(coding "$work/header")" \
      "gzip, varies by Accept-Encoding"
    expect "$PAGE_URL_PATH$file compressed, whole" \
      "$(gzip -dc < "$work/page-file.gz" 2>/dev/null | cmp -s - "$source" && echo same)" same
    # As a browser revalidates: with the ETag, or else with Last-Modified.
    validator=$(tr -d '\r' < "$work/header" | sed -n 's/^etag: */If-None-Match: /Ip')
    [ -n "$validator" ] || validator=$(tr -d '\r' < "$work/header" | sed -n 's/^last-modified: */If-Modified-Since: /Ip')
    expect "$PAGE_URL_PATH$file compressed, revalidated" "$(curl -sS --max-time 30 -o /dev/null -w '%{http_code}' \
      -H 'Accept-Encoding: gzip' -H "$validator" "$page$file")" 304
  done
  expect "page headers" "$(tr -d '\r' < "$work/header" | grep -iE '^(content-security-policy|x-content-type-options|referrer-policy|cache-control):' | tr 'A-Z' 'a-z' | sort)" \
    "cache-control: no-cache
content-security-policy: default-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'
referrer-policy: same-origin
x-content-type-options: nosniff"
  curl -sS --max-time 30 -H 'Accept-Encoding: gzip' -b "NAS_SID=$sid" -o /dev/null -D "$work/header" \
    "http://127.0.0.1:$port$CGI_URL_PATH?act=get"
  expect "the program's answer to a client that takes gzip" "$(coding "$work/header" | cut -d, -f1)" none
}

# The configuration serves the program (and the sign-in stand-in) at
# exactly its URL and nothing beside it, names no version, and marks every
# answer nosniff.
check_deploy() {
  local dir=$1 path status signin=$SIGNIN_URL_PATH
  begin "exact URLs, no version, nosniff"
  printf 'a backup beside the program\n' > "$dir/cgi-bin/tallowcast.cgi.bak"
  printf 'a backup beside the sign-in\n' > "$dir/cgi-bin/nas-signin.cgi.bak"
  for path in "$CGI_URL_PATH.bak" "$CGI_URL_PATH/extra" "${CGI_URL_PATH}x" /cgi-bin/ \
              "$signin.bak" "$signin/extra"; do
    status=$(curl -sS --max-time 30 -o "$work/body" -w '%{http_code}' -b "NAS_SID=$sid" \
               "http://127.0.0.1:$port$path?act=get")
    expect "$path not served" \
      "$( { [ "$status" = 200 ] || grep -q 'backup\|success' "$work/body"; } && echo "served ($status)" || echo refused)" refused
  done
  for path in "$CGI_URL_PATH?act=get" "$PAGE_URL_PATH" "${PAGE_URL_PATH}js/api.js" /nothing; do
    curl -sS --max-time 30 -o /dev/null -D "$work/header" -b "NAS_SID=$sid" "http://127.0.0.1:$port$path"
    expect "$path: Server names no version" "$(grep -i '^Server:' "$work/header" | grep -c '[0-9]')" 0
    expect "$path: nosniff once" "$(grep -ci $'^X-Content-Type-Options: nosniff\r$' "$work/header")" 1
  done
  if [ "$server" = lighttpd ]; then
    status=$(curl -sS --max-time 30 -o /dev/null -D "$work/header" -w '%{http_code}' \
               "http://127.0.0.1:$port$signin?token=none")
    expect "sign-in refusal" "$status" 403
    expect "sign-in refusal's Content-Security-Policy" \
      "$(grep -i '^Content-Security-Policy:' "$work/header" | tr -d '\r')" \
      "Content-Security-Policy: default-src 'none'; img-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"
  fi
}

# slow_body_probe PORT: sends a POST's headers, then its body a byte every
# two seconds, and prints after how many seconds the server cut it off (or
# "never" after 90).
slow_body_probe() {
  local fd start line rc
  exec {fd}<>"/dev/tcp/127.0.0.1/$1" || { echo "no connection"; return; }
  trap '' PIPE
  printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nCookie: NAS_SID=%s\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 1000\r\n\r\nact=get' \
    "$CGI_URL_PATH" "$1" "$sid" >&"$fd"
  start=$SECONDS
  while ((SECONDS - start < 90)); do
    read -r -t 2 -u "$fd" line
    rc=$?
    if ((rc <= 128)); then
      echo "cut off"
      exec {fd}>&-
      return
    fi
    printf x >&"$fd" 2>/dev/null || { echo "cut off"; exec {fd}>&-; return; }
  done
  echo never
  exec {fd}>&-
}

# As root, the sandbox gives the sample NAS to the user as deploy/prepare-nas
# gives a NAS: what the program writes is the user's, the rest root's.
check_ownership() {
  local group_name
  [ "$(id -u)" -eq 0 ] || return 0
  group_name=$(id -gn "$SERVICE_USER")
  begin "sample NAS owned as prepare-nas leaves it"
  expect "start-stop.sh" "$(stat -c %U:%G "$root$CONTROL_SCRIPT_PATH")" root:root
  expect "CONTROL/" "$(stat -c %U "$(dirname "$root$CONTROL_SCRIPT_PATH")")" root
  expect "kvx/" "$(stat -c '%U:%G %a' "$kvx")" "root:$group_name 1775"
  expect "KVX.conf" "$(stat -c %U "$kvx/KVX.conf")" "$SERVICE_USER"
  expect "device list" "$(stat -c %U "$root$DEVICE_LIST_PATH")" "$SERVICE_USER"
  expect "session store" "$(stat -c '%U:%G %a' "$root$NAS_SESSION_DIR")" "root:$group_name 750"
  expect "session" "$(stat -c '%U:%G %a' "$root$NAS_SESSION_DIR/$sid")" "root:$group_name 640"
  expect "lock directory" "$(stat -c '%U %a' "$root$NAS_LOCK_DIR")" "$SERVICE_USER 755"
}

# run_server SERVER: every check through the web server SERVER, on a fresh
# sample NAS.
run_server() {
  local dir=$work/$1 start_failures=$failures
  server=$1
  root=$dir/root
  kvx=$root$KVX_DIR
  server_name="Living room NAS"
  begin "started, program run as $SERVICE_USER"
  if ! lay_out_nas "$root" || ! sid=$(create_session "$session_tool" "$root"); then
    fail "no sample NAS"
    note_check 0
    return
  fi
  if ! FAKE_SCAN_SECONDS=20 start_web_server_on_free_port "$server" "$built_cgi" "$root" "$dir"; then
    fail "did not start"
    note_check 0
    return
  fi
  note_check 1
  port=$WEB_SERVER_PORT
  if ! start_media_server "$root"; then
    fail "the stand-in media server did not start"
    note_check 0
    stop_web_server
    return
  fi
  media_port=$MEDIA_SERVER_PORT
  url=http://127.0.0.1:$port$CGI_URL_PATH
  # Apache cuts off a body that drips in; the probe runs beside the checks.
  [[ $server != apache* ]] || slow_body_probe "$port" > "$work/slow-body" 2>/dev/null &
  local probe=$!

  check_entry
  check_basic_settings
  check_settings_views
  check_picker_reads
  check_set
  check_history
  check_chunked_post
  check_revisions
  check_unparsed_bodies
  check_methods
  check_cross_site
  check_concurrent_set
  check_devices
  check_service
  check_server_status
  check_scan
  check_page
  check_deploy "$dir"
  check_ownership
  if [[ $server == apache* ]]; then
    begin "slow body cut off"
    wait "$probe"
    expect "a body a byte every two seconds" "$(cat "$work/slow-body")" "cut off"
  fi

  begin "stopped, no process left"
  stop_web_server
  stop_fake_scanner "$root"
  stop_media_server "$root"
  expect "processes left" "${WEB_SERVER_LEFT[*]}" ""
  expect "processes of this run" "$(ps -eo args= | grep -F "$dir/" | grep -v grep)" ""
  if ((failures > start_failures)); then
    echo "--- $server's logs:"
    tail -n 30 "$dir/run/server.log" "$dir/run/error.log" 2>/dev/null
  fi
}

for s in "${servers[@]}"; do
  run_server "$s"
done

# The table: one row per group of checks, one column per server.
printf '\n%-40s' "checks passed"
for s in "${servers[@]}"; do printf ' %-15s' "$s"; done
printf '\n'
for g in "${groups[@]}"; do
  printf '%-40s' "$g"
  for s in "${servers[@]}"; do
    total=${cell_total[$s/$g]:-0}
    passed=${cell_passed[$s/$g]:-0}
    if ((total == 0)); then
      cell="-"
    elif ((passed == total)); then
      cell="$passed/$total"
    else
      cell="$passed/$total FAIL"
    fi
    printf ' %-15s' "$cell"
  done
  printf '\n'
done
echo
echo "$((checks - failed_checks)) passed, $failed_checks failed"
((failed_checks == 0))
