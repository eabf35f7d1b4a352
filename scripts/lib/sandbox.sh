# The sample NAS and the web server in front of it, shared by scripts/demo
# and the HTTP end-to-end test: lay out a sandbox root from scripts/demo-nas,
# serve the CGI program on it with lighttpd, and stop what was started, each
# process by its id. Source it from bash.

SANDBOX_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SAMPLE_NAS_DIR=$(dirname "$SANDBOX_LIB_DIR")/demo-nas
SETTINGS_PAGE_DIR=$(dirname "$(dirname "$SANDBOX_LIB_DIR")")/web
CGI_URL_PATH=/cgi-bin/tallowcast.cgi
PAGE_URL_PATH=/tallowcast/
SCANNER_CLASS=velmora.kvx.plugin.tag.CRootFolderListener
SAMPLE_NAS_MARK=.tallowcast-sample-nas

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

# lay_out_nas ROOT: makes ROOT (absolute) a fresh copy of the sample NAS.
# A ROOT left by an earlier run is replaced, after its fake scanner is
# stopped; any other existing ROOT is refused.
lay_out_nas() {
  local root=$1
  if [ -e "$root" ]; then
    if [ ! -e "$root/$SAMPLE_NAS_MARK" ]; then
      echo "$root exists and is no sample NAS; leaving it alone" >&2
      return 1
    fi
    stop_fake_scanner "$root"
    rm -rf -- "$root"
  fi
  mkdir -p -- "$root"
  cp -a -- "$SAMPLE_NAS_DIR/." "$root/"
  # Directories that git cannot keep empty.
  mkdir -p -- "$root/sys/class/net/wlan0/wireless" \
    "$root/volume1/Music/Jazz" "$root/volume1/Photo/Urlaub Köln"
  : > "$root/$SAMPLE_NAS_MARK"
}

# stop_fake_scanner ROOT: stops the fake scanner running for ROOT, if any.
stop_fake_scanner() {
  local root=$1 pid_file=$1/tmp/fake-scanner.pid pid
  [ -f "$pid_file" ] || return 0
  read -r pid < "$pid_file" || pid=
  # The id may have been reused since: only a scanner of this root is stopped.
  if [[ $pid =~ ^[0-9]+$ ]] &&
     tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null |
       grep -F "$root/usr/local/bin/java" | grep -qF "$SCANNER_CLASS"; then
    kill -TERM "$pid" 2>/dev/null || true
    wait_until_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f -- "$pid_file"
}

# start_web_server CGI ROOT PORT DIR: starts lighttpd serving the program
# CGI at http://127.0.0.1:PORT/cgi-bin/tallowcast.cgi with NAS_ROOT=ROOT,
# the sign-in program built beside it at /cgi-bin/nas-signin.cgi and the
# settings page (web/) at /tallowcast/; its document root and error log
# (DIR/error.log) in DIR. lighttpd stays
# in the foreground as a child of this shell, WEB_SERVER_PID its id.
# Returns once it listens; fails when it could not (a port in use, say).
# The fake scanner works FAKE_SCAN_SECONDS seconds (default 30).
start_web_server() {
  local cgi=$1 root=$2 port=$3 dir=$4 tries=100
  mkdir -p -- "$dir/www"
  : > "$dir/error.log"
  TALLOWCAST_CGI=$cgi TALLOWCAST_SIGNIN_CGI=$(dirname "$cgi")/nas-signin.cgi \
    TALLOWCAST_PAGE=$SETTINGS_PAGE_DIR/ NAS_ROOT=$root TALLOWCAST_PORT=$port \
    TALLOWCAST_WWW=$dir/www TALLOWCAST_LOG=$dir/error.log \
    FAKE_SCAN_SECONDS=${FAKE_SCAN_SECONDS:-30} \
    lighttpd -D -f "$SANDBOX_LIB_DIR/lighttpd.conf" </dev/null >>"$dir/error.log" 2>&1 &
  WEB_SERVER_PID=$!
  until grep -q 'server started' "$dir/error.log"; do
    if ! is_running "$WEB_SERVER_PID" || ((tries-- == 0)); then
      stop_web_server
      return 1
    fi
    sleep 0.1
  done
}

# start_web_server_on_free_port CGI ROOT DIR: start_web_server on a free
# loopback port chosen at random (lighttpd refuses one in use, so it tries
# a few), WEB_SERVER_PORT the port. Fails, showing lighttpd's log, when
# none would do.
start_web_server_on_free_port() {
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    WEB_SERVER_PORT=$((20000 + RANDOM % 40000))
    start_web_server "$1" "$2" "$WEB_SERVER_PORT" "$3" && return 0
  done
  echo "FAIL: lighttpd did not start"
  cat "$3/error.log"
  return 1
}

# stop_web_server: stops the lighttpd that start_web_server started.
stop_web_server() {
  [ -n "${WEB_SERVER_PID:-}" ] || return 0
  kill -TERM "$WEB_SERVER_PID" 2>/dev/null || true
  wait_until_gone "$WEB_SERVER_PID" || kill -KILL "$WEB_SERVER_PID" 2>/dev/null || true
  wait "$WEB_SERVER_PID" 2>/dev/null || true
  WEB_SERVER_PID=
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
