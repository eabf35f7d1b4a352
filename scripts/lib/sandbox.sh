# The sample NAS and the web servers in front of it, shared by scripts/demo
# and the tests that go through a web server: lay out a sandbox root from
# scripts/demo-nas, give it to the unprivileged user that runs the program,
# serve the program and the settings page on it with one of the
# configurations of deploy/, and stop what was started, each process by its
# id. Source it from bash.

SANDBOX_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SAMPLE_NAS_DIR=$(dirname "$SANDBOX_LIB_DIR")/demo-nas
SETTINGS_PAGE_DIR=$(dirname "$(dirname "$SANDBOX_LIB_DIR")")/web
DEPLOY_DIR=$(cd "$SANDBOX_LIB_DIR/../../deploy" && pwd)
# The NAS paths, the scanner's class, the install places, the URL paths
# and the page's Content-Security-Policy.
source "$DEPLOY_DIR/nas.env"
SAMPLE_NAS_MARK=.tallowcast-sample-nas

# The sample NAS's media folders under /volume1: every folder its
# configuration names and a few more for the folder picker to show, beside
# the NAS's own folders (@eaDir, .thumbnails), a file and a link
# (Music/Favourites), which it leaves out. The share USB1 of /etc/nas.conf
# stands for a disk not attached: it has no directory.
SAMPLE_NAS_FOLDERS=(Music/Jazz/Live Music/Klassik "Music/Rock & Roll/Live" "Music/Rock & Roll/Studio" Music/Hörspiele
                    Music/@eaDir Music/.thumbnails "Photo/Urlaub Köln/2023" "Photo/Urlaub Köln/2024"
                    Photo/Familie Video/Filme Video/Serien)

# Tests that start a fake scanner, or need none to run, take this lock, as
# tests/scan_test.cc does (CMakeLists.txt reads it from this line), and so
# do scripts/bench around its scan and scripts/compare-answers: the process
# probe sees every scanner of the machine.
SCANNER_TESTS_LOCK=/tmp/tallowcast-scanner-tests.lock

# Where the sample NAS's control script notes each call (see its header),
# under the sandbox root.
CONTROL_SCRIPT_LOG=/tmp/start-stop.log

# The configurations of deploy/ that start_web_server knows, by name.
WEB_SERVERS=(lighttpd apache-event apache-prefork nginx)
WEB_SERVER_PIDS=()
WEB_SERVER_LEFT=()

# The user that the web servers run the program as: as root, the
# unprivileged TALLOWCAST_USER (default tallowcast), made by
# deploy/prepare-nas; otherwise whoever runs this.
if [ "$(id -u)" -eq 0 ]; then
  SERVICE_USER=${TALLOWCAST_USER:-tallowcast}
else
  SERVICE_USER=$(id -un)
fi

# is_running PID: the process exists and is not a zombie.
is_running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

# wait_until_gone PID [TENTHS]: waits up to TENTHS tenths of a second (50)
# for the process to end. Fails when it is still there.
wait_until_gone() {
  local pid=$1 tries=${2:-50}
  while is_running "$pid"; do
    ((tries-- > 0)) || return 1
    sleep 0.1
  done
}

# descendants PID...: prints the ids of every process below the given ones.
descendants() {
  ps -eo pid=,ppid= | awk -v roots="$*" '
    { children[$2] = children[$2] " " $1 }
    END {
      n = split(roots, queue, " ")
      for (i = 1; i <= n; i++) {
        m = split(children[queue[i]], kids, " ")
        for (j = 1; j <= m; j++) { print kids[j]; queue[++n] = kids[j] }
      }
    }'
}

# lock_scanner_tests [SECONDS]: waits for SCANNER_TESTS_LOCK (at most
# SECONDS) and holds it, on descriptor SCANNER_TESTS_LOCK_FD, until
# unlock_scanner_tests or until this shell and its children end. Fails when
# the time ran out. A shell that runs as the first process of a process
# namespace of its own (CMakeLists.txt starts the tests so where it can)
# sees no other scanner, and takes nothing.
SCANNER_TESTS_LOCK_FD=
lock_scanner_tests() {
  [ "$$" -ne 1 ] || return 0
  [ -e "$SCANNER_TESTS_LOCK" ] || (umask 0 && : >> "$SCANNER_TESTS_LOCK")
  exec {SCANNER_TESTS_LOCK_FD}<"$SCANNER_TESTS_LOCK"
  flock ${1:+-w "$1"} "$SCANNER_TESTS_LOCK_FD" || { unlock_scanner_tests; return 1; }
}

unlock_scanner_tests() {
  [ -z "$SCANNER_TESTS_LOCK_FD" ] || exec {SCANNER_TESTS_LOCK_FD}<&-
  SCANNER_TESTS_LOCK_FD=
}

# lay_out_nas ROOT: makes ROOT (absolute) a fresh copy of the sample NAS,
# given to SERVICE_USER as deploy/prepare-nas gives a NAS. A ROOT left by an
# earlier run is replaced, after its fake scanner is stopped; any other
# existing ROOT is refused.
lay_out_nas() {
  local root=$1
  if [ -e "$root" ]; then
    if [ ! -e "$root/$SAMPLE_NAS_MARK" ]; then
      echo "$root exists and is no sample NAS; leaving it alone" >&2
      return 1
    fi
    stop_fake_scanner "$root"
    stop_media_server "$root"
    rm -rf -- "$root"
  fi
  mkdir -p -- "$root"
  cp -a -- "$SAMPLE_NAS_DIR/." "$root/"
  # Directories that git cannot keep empty, and the media folders.
  mkdir -p -- "$root$NAS_NET_CLASS_DIR/wlan0/wireless"
  local folder
  for folder in "${SAMPLE_NAS_FOLDERS[@]}"; do mkdir -p -- "$root/volume1/$folder"; done
  : > "$root/volume1/Music/Jazz/Take Five.flac"
  ln -s Jazz "$root/volume1/Music/Favourites"
  chmod 1777 "$root/tmp"
  : > "$root/$SAMPLE_NAS_MARK"
  if [ "$(id -u)" -eq 0 ]; then
    NAS_ROOT=$root "$DEPLOY_DIR/prepare-nas" "$SERVICE_USER" || return 1
  fi
}

# stop_fake_scanner ROOT: stops the fake scanner running for ROOT, if any.
stop_fake_scanner() {
  local root=$1 pid_file=$1/tmp/fake-scanner.pid pid
  [ -f "$pid_file" ] || return 0
  read -r pid < "$pid_file" || pid=
  # The id may have been reused since: only a scanner of this root is stopped.
  if [[ $pid =~ ^[0-9]+$ ]] &&
     tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null |
       grep -F "$root$NAS_JAVA_PATH" | grep -qF "$SCANNER_CLASS"; then
    kill -TERM "$pid" 2>/dev/null || true
    wait_until_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f -- "$pid_file"
}

# start_media_server ROOT [PORT]: writes PORT (else a free loopback port
# chosen at random; a few are tried) into the sample NAS's KVX.conf as
# http_port, and starts its stand-in media server through its control
# script, as SERVICE_USER, who runs the settings program and so the
# control script when the page asks for a restart. MEDIA_SERVER_PORT is
# the port. Fails when the server did not start (PORT in use, say).
start_media_server() {
  local root=$1 conf=$1$KVX_CONF_PATH tries content
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    # A try that failed (its port taken, say) noted its start too: the log
    # holds the calls since the media server that runs was started.
    rm -f -- "$root$CONTROL_SCRIPT_LOG"
    MEDIA_SERVER_PORT=${2:-$((20000 + RANDOM % 40000))}
    # Rewritten in place, so the file keeps its owner.
    content=$(grep -v '^[[:space:]]*http_port[[:space:]]*=' "$conf")
    printf '%s\nhttp_port = %s\n' "$content" "$MEDIA_SERVER_PORT" > "$conf"
    if [ "$(id -u)" -eq 0 ]; then
      setpriv --reuid="$SERVICE_USER" --regid="$(id -g "$SERVICE_USER")" --init-groups -- \
        "$root$CONTROL_SCRIPT_PATH" start && return 0
    else
      "$root$CONTROL_SCRIPT_PATH" start && return 0
    fi
    [ -z "${2:-}" ] || return 1
  done
  return 1
}

# stop_media_server ROOT: stops the stand-in media server of ROOT, if it
# runs.
stop_media_server() {
  local root=$1 pid_file=$1/tmp/media-server.pid pid
  [ -f "$pid_file" ] || return 0
  read -r pid < "$pid_file" || pid=
  # The id may have been reused since: only this root's server is stopped.
  if [[ $pid =~ ^[0-9]+$ ]] &&
     tr '\0' '\n' < "/proc/$pid/cmdline" 2>/dev/null | grep -qxF "$root$KVX_JAR_PATH"; then
    kill -TERM "$pid" 2>/dev/null || true
    wait_until_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f -- "$pid_file"
}

# The start functions run each server in a session of its own: Apache's
# prefork MPM, say, ends by signalling its whole process group, which would
# otherwise hold the shell that started it. (setsid keeps the process id: a
# background job of a script leads no process group.)

# The sample NAS's lighttpd adds the NAS's sign-in (its stand-in) to the
# configuration of deploy/.
start_lighttpd() {
  TALLOWCAST_DEPLOY_DIR=$DEPLOY_DIR setsid lighttpd -D -f "$SANDBOX_LIB_DIR/lighttpd.conf" &
  WEB_SERVER_PIDS=($!)
}

start_apache() {
  setsid apache2 -f "$DEPLOY_DIR/apache/tallowcast.conf" -DFOREGROUND "$@" &
  WEB_SERVER_PIDS=($!)
}

# nginx runs the program through fcgiwrap, started first as the user.
start_nginx() {
  local run=$TALLOWCAST_RUN_DIR
  envsubst "$(printf '${%s} ' TALLOWCAST_BIND TALLOWCAST_PORT TALLOWCAST_CGI TALLOWCAST_PAGE \
                TALLOWCAST_WWW TALLOWCAST_RUN_DIR TALLOWCAST_USER TALLOWCAST_GROUP \
                TALLOWCAST_CSP NAS_ROOT)" \
    < "$DEPLOY_DIR/nginx/tallowcast.conf" > "$run/nginx.conf"
  local as_user=()
  [ "$(id -u)" -ne 0 ] ||
    as_user=(setpriv --reuid="$SERVICE_USER" --regid="$(id -g "$SERVICE_USER")" --init-groups --)
  setsid "${as_user[@]}" fcgiwrap -c 4 -s "unix:$run/fcgiwrap.sock" -p "$TALLOWCAST_CGI" &
  local fcgiwrap_pid=$!
  setsid nginx -c "$run/nginx.conf" -e "$run/error.log" -g 'daemon off;' &
  WEB_SERVER_PIDS=($! "$fcgiwrap_pid")
}

# start_web_server SERVER CGI ROOT PORT DIR: starts the web server SERVER
# (one of WEB_SERVERS) with its configuration from deploy/ at
# http://127.0.0.1:PORT/ on the sample NAS ROOT, run as SERVICE_USER. It
# serves copies, installed as a NAS installs them (root's, mode 0755), of
# the program CGI at CGI_URL_PATH and of the settings page (web/) at
# PAGE_URL_PATH, and with lighttpd also the sign-in program built beside
# CGI at SIGNIN_URL_PATH. In DIR: the copies, the document root,
# and in DIR/run its pid file, sockets and logs, and what it prints
# (server.log); DIR is opened to everyone (0755), since the server's user
# must reach what is in it. It stays in the foreground, a child of this shell;
# WEB_SERVER_PIDS holds the ids of the processes started (the web server
# first). The fake scanner works FAKE_SCAN_SECONDS seconds (default 30).
# Returns once the program answers through it; fails (having stopped what
# it started) when it does not, for a port in use, say.
start_web_server() {
  local server=$1 cgi=$2 root=$3 port=$4 dir=$5 tries=100 answer
  echo "${FAKE_SCAN_SECONDS:-30}" > "$root/etc/fake-scan-seconds"
  mkdir -p -- "$dir/www"
  chmod 0755 "$dir"
  rm -rf -- "$dir/run" "$dir/cgi-bin" "$dir/page"
  install -d -m 0755 "$dir/cgi-bin" "$dir/page"
  install -m 0755 "$cgi" "$dir/cgi-bin/tallowcast.cgi"
  [ ! -e "$(dirname "$cgi")/nas-signin.cgi" ] ||
    install -m 0755 "$(dirname "$cgi")/nas-signin.cgi" "$dir/cgi-bin/nas-signin.cgi"
  cp -R -- "$SETTINGS_PAGE_DIR/." "$dir/page/"
  chmod -R a+rX "$dir/page"
  if [ "$(id -u)" -eq 0 ]; then
    install -d -o "$SERVICE_USER" -g "$(id -g "$SERVICE_USER")" -m 0755 "$dir/run"
  else
    mkdir -p -- "$dir/run"
  fi
  local -x TALLOWCAST_BIND=127.0.0.1 TALLOWCAST_PORT=$port \
    TALLOWCAST_CGI=$dir/cgi-bin/tallowcast.cgi TALLOWCAST_SIGNIN_CGI=$dir/cgi-bin/nas-signin.cgi \
    TALLOWCAST_PAGE=$dir/page TALLOWCAST_WWW=$dir/www TALLOWCAST_RUN_DIR=$dir/run \
    TALLOWCAST_USER=$SERVICE_USER TALLOWCAST_GROUP=$(id -gn "$SERVICE_USER") \
    TALLOWCAST_CSP=$TALLOWCAST_CSP NAS_ROOT=$root
  case $server in
    lighttpd) start_lighttpd ;;
    apache-event) start_apache ;;
    apache-prefork) start_apache -DPREFORK ;;
    nginx) start_nginx ;;
    *) echo "no web server $server" >&2; return 1 ;;
  esac </dev/null >>"$dir/run/server.log" 2>&1
  # Ready when the program answers through it (without a session: 5000).
  until answer=$(curl -s --max-time 2 "http://127.0.0.1:$port$CGI_URL_PATH?act=get") &&
        [ "$answer" = '{ "success": false, "error_code": 5000 }' ]; do
    local pid
    for pid in "${WEB_SERVER_PIDS[@]}"; do
      is_running "$pid" || tries=0
    done
    if ((tries-- <= 0)); then
      stop_web_server
      return 1
    fi
    sleep 0.1
  done
}

# start_web_server_on_free_port SERVER CGI ROOT DIR: start_web_server on a
# free loopback port chosen at random (a server refuses one in use, so it
# tries a few), WEB_SERVER_PORT the port. Fails, showing the server's logs,
# when none would do.
start_web_server_on_free_port() {
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    WEB_SERVER_PORT=$((20000 + RANDOM % 40000))
    start_web_server "$1" "$2" "$3" "$WEB_SERVER_PORT" "$4" && return 0
  done
  echo "FAIL: $1 did not start"
  tail -n 20 "$4/run/server.log" "$4/run/error.log" 2>/dev/null
  return 1
}

# stop_web_server: stops what start_web_server started, each process by its
# id, the servers' workers too. WEB_SERVER_LEFT then lists those still
# running (none, unless a process refused to die).
stop_web_server() {
  local all=() pid
  WEB_SERVER_LEFT=()
  [ ${#WEB_SERVER_PIDS[@]} -gt 0 ] || return 0
  read -r -a all <<< "${WEB_SERVER_PIDS[*]} $(descendants "${WEB_SERVER_PIDS[@]}" | tr '\n' ' ')"
  kill -TERM "${WEB_SERVER_PIDS[@]}" 2>/dev/null || true
  for pid in "${all[@]}"; do
    wait_until_gone "$pid" 50 || kill -KILL "$pid" 2>/dev/null || true
  done
  for pid in "${all[@]}"; do
    wait_until_gone "$pid" 20 || WEB_SERVER_LEFT+=("$pid")
  done
  wait "${WEB_SERVER_PIDS[@]}" 2>/dev/null || true
  WEB_SERVER_PIDS=()
}

# create_session TOOL ROOT: prints the id of a new session for the app,
# made by the nas-session tool in the store under ROOT.
create_session() {
  NAS_ROOT=$2 "$1" create --user admin --app tallowcast --ttl 86400
}

# create_signin_link TOOL ROOT: prints the path and query of a one-time
# sign-in link to the settings page, for a new session of the app.
create_signin_link() {
  NAS_ROOT=$2 "$1" link --user admin --app tallowcast --ttl 86400
}
