#!/usr/bin/env bash
# deploy/prepare-nas on a sample NAS, as root, with the real unprivileged
# user that the web servers run the program as (TALLOWCAST_USER, default
# tallowcast): it must give that user exactly what the program writes, take
# back what an earlier layout handed over outside kvx/, report and leave
# alone whatever in kvx/ the user may have made, and follow no link while
# the user swaps files and links under it. Then, as that user, every attempt on
# root's files fails, and the program still does its work. Prints how many
# swaps the racing process tried. Needs root.
# Usage: prepare_nas_test.sh TALLOWCAST_CGI NAS_SESSION_TOOL
set -uo pipefail
built_cgi=$(realpath "$1")
session_tool=$(realpath "$2")
source "$(dirname "$0")/../scripts/lib/sandbox.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "prepare-nas is run as root; this test needs root too: skipped"
  exit 77
fi
umask 022
# How often root reruns prepare-nas while the user races it, and for at
# most how long.
RACE_RERUNS=${RACE_RERUNS:-40}
RACE_SECONDS=${RACE_SECONDS:-150}

work=$(mktemp -d "${TMPDIR:-/tmp}/tallowcast-prepare.XXXXXX")
chmod 0755 "$work"
root=$work/root
racer=
passed=0
failed=0
cleanup() {
  [ -z "$racer" ] || { kill -TERM "$racer" 2>/dev/null; wait "$racer" 2>/dev/null; }
  rm -rf -- "$work"
}
trap cleanup EXIT

expect() {
  if [ "$2" = "$3" ]; then
    ((passed++))
  else
    echo "FAIL: $1: expected '$3', got '$2'"
    ((failed++))
  fi
}

# as_user COMMAND...: runs COMMAND as the web server's user and group.
as_user() {
  setpriv --reuid="$SERVICE_USER" --regid="$(id -g "$SERVICE_USER")" --init-groups -- "$@"
}

# owner PATH: "USER:GROUP MODE" of PATH itself.
owner() { stat -c '%U:%G %a' -- "$1"; }

prepare() { NAS_ROOT=$root "$DEPLOY_DIR/prepare-nas" "$SERVICE_USER"; }

# The sample NAS as the app manager installs it, root's, with jars; a root
# file and a root directory elsewhere that links may point at; a lock
# directory's parent open to all with the sticky bit, as /run/lock is.
lay_out_nas "$root" || exit 1
user_group=$(id -gn "$SERVICE_USER")
app=$root$APP_BASE_DIR
kvx=$root$KVX_DIR
control=$root$CONTROL_SCRIPT_PATH
jar=$root$KVX_JAR_PATH
plugin_jar=$root$SCANNER_TAG_JAR_PATH
mkdir -p "$(dirname "$plugin_jar")"
echo "kvx jar" > "$jar"
echo "tag jar" > "$plugin_jar"
secret=$work/secret
secret_dir=$work/secret-dir
echo "root's own" > "$secret"
chmod 0600 "$secret"
mkdir -m 0700 "$secret_dir"
echo "root's too" > "$secret_dir/file"
chmod 1777 "$root$(dirname "$NAS_LOCK_DIR")"

# What an earlier prepare-nas left: everything the user's, sessions the
# user could write (one it wrote itself), root's lock file.
chown -R "$SERVICE_USER:$user_group" "$app" "$root$NAS_SESSION_DIR"
chmod 0777 "$root$(dirname "$CONTROL_SCRIPT_PATH")"
chmod 0700 "$root$NAS_SESSION_DIR"
minted=$root$NAS_SESSION_DIR/MintedByTheUser0123456789abcdefABCDEF
printf 'user=x\nexpires=99999999999\nadmin=1\n' > "$minted"
chown "$SERVICE_USER:$user_group" "$minted"
chmod 0600 "$minted"
mkdir -p "$root$NAS_LOCK_DIR"
: > "$root$NAS_LOCK_DIR/usr_local_Parcelyard_tallowcast_kvx_KVX.conf.lock"
# What a change run as root left unfinished: a temporary and a commit
# record (a torn one, which decides nothing), root's. The user must be able
# to clear them, and to make, rename and delete its own.
record=$root$CONF_COMMIT_PATH
printf 'torn' > "$record"
cp "$kvx/SHARE.conf" "$kvx/SHARE.conf.tmp"

# What the user made in kvx/ under names that are no program file: a jar,
# a library folder with a setuid program in it, a link, a folder named
# like a program file. Root must adopt none of them, nor the jars that the
# earlier layout left the user's.
as_user sh -c 'cd "$1" && echo planted > extra.jar && mkdir lib KVX.conf.d &&
  echo planted > lib/native.so && chmod 4755 lib/native.so && ln -s /etc/passwd evil' sh "$kvx"
planted=("$kvx/extra.jar" "$kvx/lib" "$kvx/lib/native.so" "$kvx/evil" "$kvx/KVX.conf.d" "$jar"
         "$(dirname "$plugin_jar")" "$plugin_jar")
facts_of() { stat -c '%n %F %U %G %a' -- "$@"; }
as_made=$(facts_of "${planted[@]}")
prepare 2> "$work/report"
expect "prepare-nas over an earlier layout, with what the user made in kvx/" "$?" 1
for name in extra.jar lib evil KVX.conf.d kvx.jar plugins; do
  expect "reported by name: $name" "$(grep -c "^prepare-nas: $kvx/$name is not root's" "$work/report")" 1
done
expect "what the user made in kvx/, as it was" "$(facts_of "${planted[@]}")" "$as_made"
expect "the program's files given to the user beside them" "$(stat -c %U "$kvx/KVX.conf")" "$SERVICE_USER"

# The administrator removes them and installs the jars again, as root.
rm -rf -- "${planted[@]}"
mkdir -p "$(dirname "$plugin_jar")"
echo "kvx jar" > "$jar"
echo "tag jar" > "$plugin_jar"
prepare
expect "prepare-nas once kvx/ holds root's files and the program's" "$?" 0
expect "app directory" "$(owner "$app")" "root:root 755"
expect "CONTROL/" "$(owner "$(dirname "$control")")" "root:root 755"
expect "start-stop.sh" "$(owner "$control")" "root:root 755"
expect "kvx/" "$(owner "$kvx")" "root:$user_group 1775"
expect "the history folder" "$(owner "$root$HISTORY_DIR")" "$SERVICE_USER:$user_group 755"
expect "kvx.jar" "$(owner "$jar")" "root:root 644"
expect "plugins/" "$(owner "$(dirname "$plugin_jar")")" "root:root 755"
expect "tag.jar" "$(owner "$plugin_jar")" "root:root 644"
for file in KVX.conf SHARE.conf DBINFO "${record##*/}" SHARE.conf.tmp; do
  expect "$file" "$(stat -c %U "$kvx/$file")" "$SERVICE_USER"
done
expect "device list" "$(owner "$root$DEVICE_LIST_PATH")" "$SERVICE_USER:$user_group 644"
expect "lock directory" "$(owner "$root$NAS_LOCK_DIR")" "$SERVICE_USER:$user_group 755"
expect "sign-in tokens' directory" "$(owner "$root$NAS_SIGNIN_DIR")" "$SERVICE_USER:$user_group 700"
expect "session store" "$(owner "$root$NAS_SESSION_DIR")" "root:$user_group 750"
expect "session the user wrote" "$([ -e "$minted" ] && echo kept || echo removed)" removed
sid=$(create_session "$session_tool" "$root")
session=$root$NAS_SESSION_DIR/$sid
expect "session" "$(owner "$session")" "root:$user_group 640"
layout() { find "$root" -printf '%p %U %G %m\n' | sort; }
first=$(layout)
prepare
expect "a second run" "$?" 0
expect "a second run changes nothing" "$(layout)" "$first"

# The program works as the user: a read, a change, a new session.
run_cgi() {
  as_user env -i NAS_ROOT="$root" REQUEST_METHOD="$1" QUERY_STRING="$2" CONTENT_LENGTH=0 \
    CONTENT_TYPE=application/x-www-form-urlencoded HTTP_COOKIE="NAS_SID=$sid" "$built_cgi" \
    < /dev/null | tr -d '\r' | sed '1,/^$/d'
}
expect "get as the user" "$(run_cgi GET act=check_volume)" '{ "success": true }'
expect "set as the user" "$(run_cgi POST 'act=set&name=Prepared')" '{ "success": true }'
expect "KVX.conf changed" "$(grep -c '^server_name = Prepared$' "$kvx/KVX.conf")" 1
# A change of KVX.conf, SHARE.conf and UTF8 together goes through a commit
# record and temporaries that the user makes, renames and deletes.
expect "set of a new folder as the user" \
  "$(run_cgi POST 'act=set&addfoldername=Prepared&addfolderpath=%2FMusic%2FKlassik')" '{ "success": true }'
expect "SHARE.conf changed" "$(grep -c '^Prepared' "$kvx/SHARE.conf")" 1
expect "nothing left beside the files" \
  "$(find "$kvx" -maxdepth 2 \( -name '*.tmp' -o -name "${record##*/}" \) | wc -l)" 0
expect "the history of both changes" "$(run_cgi GET act=history | grep -o '"id": [0-9]*' | tr '\n' ' ')" \
  '"id": 2 "id": 1 '
expect "restore as the user" "$(run_cgi POST 'act=restore&id=2')" '{ "success": true }'
expect "the added folder gone again" "$(grep -c '^Prepared' "$kvx/SHARE.conf")" 0
expect "cleandevice as the user" "$(run_cgi POST act=cleandevice)" '{ "success": true }'

# The program run as root after prepare-nas (a maintenance script): it uses
# the user's lock directory, and what it replaces stays the user's, so the
# user goes on changing it.
run_cgi_as_root() {
  env -i NAS_ROOT="$root" REQUEST_METHOD="$1" QUERY_STRING="$2" CONTENT_LENGTH=0 \
    CONTENT_TYPE=application/x-www-form-urlencoded HTTP_COOKIE="NAS_SID=$sid" "$built_cgi" \
    < /dev/null | tr -d '\r' | sed '1,/^$/d'
}
expect "set of a new folder as root" \
  "$(run_cgi_as_root POST 'act=set&addfoldername=By%20root&addfolderpath=%2FMusic%2FJazz%2FLive')" \
  '{ "success": true }'
expect "SHARE.conf changed by root" "$(grep -c '^By root$' "$kvx/SHARE.conf")" 1
for file in KVX.conf SHARE.conf UTF8; do
  expect "$file after root's set" "$(stat -c %U "$kvx/$file")" "$SERVICE_USER"
done
expect "the history after root's set: the user's alone" \
  "$(find "$root$HISTORY_DIR" ! -user "$SERVICE_USER" | wc -l)" 0
expect "set as the user after root's" "$(run_cgi POST 'act=set&delfolder=By%20root')" '{ "success": true }'
expect "nothing left beside the files after root's" \
  "$(find "$kvx" -maxdepth 2 \( -name '*.tmp' -o -name "${record##*/}" \) | wc -l)" 0

# The user races reruns of prepare-nas: everything it can write is swapped
# between a file and a link to one of root's files, again and again.
targets=("$control" "$jar" "$session" "$secret")
checksums() { sha256sum "${targets[@]}" "$secret_dir/file" "$plugin_jar"; stat -c '%n %U %G %a' "${targets[@]}" "$secret_dir" "$plugin_jar"; }
before=$(checksums)
cat > "$work/racer" <<'EOF'
#!/bin/bash
# Swaps each place the user may write between a file (or directory) and a
# link to one of root's files, counting the swaps, until TERM.
# Prints the number of swaps when it ends.
lock_dir=$1 device_list=$2 kvx=$3 signin=$4 secret_dir=$5 record=$6
shift 6
targets=("$@")
swaps=0
trap 'echo "$swaps"; exit 0' TERM
for ((i = 0; ; i++)); do
  target=${targets[i % ${#targets[@]}]}
  rm -f "$device_list"; ln -s "$target" "$device_list"; ((swaps++))
  rm -f "$device_list"; : > "$device_list"; ((swaps++))
  for name in DBINFO KVX.conf.tmp sample.db-journal UTF8; do
    rm -f "$kvx/$name" 2>/dev/null; ln -s "$target" "$kvx/$name" 2>/dev/null && ((swaps++))
  done
  ln "$target" "$kvx/SHARE.conf.tmp" 2>/dev/null && ((swaps++))
  for lock in "$lock_dir"/*.lock "$lock_dir/tmp_IPFILETER.lock"; do
    rm -f "$lock"; ln -s "$target" "$lock" && ((swaps++))
  done
  ln -s "$target" "$signin/planted$i" && ((swaps++))
  rm -f "$signin/planted$((i - 1))"
  mv -T "$lock_dir" "$lock_dir.away" 2>/dev/null &&
    ln -s "$secret_dir" "$lock_dir" && ((swaps++))
  rm -f "$lock_dir"; mv -T "$lock_dir.away" "$lock_dir" 2>/dev/null && ((swaps++))
  for name in DBINFO UTF8; do
    rm -f "$kvx/$name"; : > "$kvx/$name"
  done
done
EOF
chmod 0755 "$work/racer"
# Started as the user directly (not through a function, which would run in
# a subshell of its own), so that $! is the racer itself.
setpriv --reuid="$SERVICE_USER" --regid="$(id -g "$SERVICE_USER")" --init-groups -- \
  "$work/racer" "$root$NAS_LOCK_DIR" "$root$DEVICE_LIST_PATH" "$kvx" "$root$NAS_SIGNIN_DIR" \
  "$secret_dir" "${record##*/}" "${targets[@]}" > "$work/swaps" 2>/dev/null &
racer=$!
reruns=0
deadline=$((SECONDS + RACE_SECONDS))
while ((reruns < RACE_RERUNS && SECONDS < deadline)); do
  prepare 2>/dev/null
  ((reruns++))
done
kill -TERM "$racer"
wait "$racer"
racer=
swaps=$(cat "$work/swaps" 2>/dev/null || echo 0)
echo "prepare-nas ran $reruns times while the user tried $swaps swaps of files and links"
expect "the racer swapped" "$((swaps > 100))" 1
expect "root's files and their owners after the race" "$(checksums)" "$before"

# Whatever the user left, it can change none of root's files now.
for target in "${targets[@]}" "$plugin_jar" "$secret_dir/file"; do
  expect "as the user, writing $target" \
    "$(as_user sh -c 'printf x >> "$1"' sh "$target" 2>/dev/null && echo written || echo refused)" refused
done
expect "as the user, replacing start-stop.sh" \
  "$(as_user sh -c 'echo evil > "$1.new" && mv "$1.new" "$1"' sh "$control" 2>/dev/null && echo replaced || echo refused)" refused
expect "as the user, replacing kvx.jar" \
  "$(as_user sh -c 'echo evil > "$1.new" && mv -f "$1.new" "$1"' sh "$jar" 2>/dev/null && echo replaced || echo refused)" refused
expect "as the user, deleting kvx.jar" \
  "$(as_user rm -f "$jar" 2>/dev/null && [ ! -e "$jar" ] && echo deleted || echo refused)" refused
expect "as the user, minting a session" \
  "$(as_user sh -c 'printf "user=x\nexpires=99999999999\nadmin=1\n" > "$1"' sh "$minted" 2>/dev/null && echo minted || echo refused)" refused
expect "root's files after the attempts" "$(checksums)" "$before"

# Cleaned up after the race, prepare-nas sets everything right again.
rm -f "$root$DEVICE_LIST_PATH" "$root$NAS_SIGNIN_DIR"/planted* "$kvx"/*.tmp "$kvx"/sample.db-journal "$record"
rm -rf "$root$NAS_LOCK_DIR" "$root$NAS_LOCK_DIR.away"
for name in DBINFO UTF8; do rm -f "$kvx/$name"; : > "$kvx/$name"; done
# The attempt to replace kvx.jar left the user's kvx.jar.new behind:
# reported and left as it is until the administrator removes it.
prepare 2> "$work/report"
expect "prepare-nas beside the user's attempt" "$?" 1
expect "the attempt reported by name" \
  "$(grep -c "^prepare-nas: $jar.new is not root's" "$work/report")" 1
expect "the attempt still the user's" "$(stat -c %U -- "$jar.new")" "$SERVICE_USER"
rm -f -- "$jar.new"
prepare
expect "prepare-nas after the race" "$?" 0
expect "set as the user after the race" "$(run_cgi POST 'act=set&name=Raced')" '{ "success": true }'
expect "cleandevice as the user after the race" "$(run_cgi POST act=cleandevice)" '{ "success": true }'

echo "$passed passed, $failed failed"
((failed == 0))
