#!/bin/sh
# Stands in for the app's control script on the sample NAS. It notes each
# call in <root>/tmp/start-stop.log (its own directory is root's, and the
# settings program runs it as the web server's user) and drives a stand-in
# media server: the Java runtime of the sample NAS run with kvx.jar, which
# takes connections on KVX.conf's http_port while it runs. A reload
# restarts it, so that it starts again on the settings as they are then.
root=${0%/usr/local/Parcelyard/tallowcast/CONTROL/start-stop.sh}
log=$root/tmp/start-stop.log
java=$root/usr/local/bin/java
jar=$root/usr/local/Parcelyard/tallowcast/kvx/kvx.jar
# Written by the media server once it listens, removed when it stops.
pid_file=$root/tmp/media-server.pid

# alive PID: the process exists and has not ended (a zombie has).
alive() {
  state=$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# running: the media server of this sample NAS runs; its id is in $pid.
running() {
  pid=$(cat "$pid_file" 2>/dev/null) || return 1
  case $pid in '' | *[!0-9]*) return 1 ;; esac
  alive "$pid" && tr '\0' '\n' < "/proc/$pid/cmdline" 2>/dev/null | grep -qxF "$jar"
}

start() {
  running && return 0
  rm -f "$pid_file"
  # A session of its own, nothing inherited: the web server that ran the
  # settings program does not wait for it, and stopping the server does
  # not stop it.
  setsid "$java" -Xmx256M -jar "$jar" </dev/null >/dev/null 2>&1 &
  started=$!
  tries=50
  while [ ! -s "$pid_file" ]; do
    alive "$started" && [ "$tries" -gt 0 ] || return 1
    tries=$((tries - 1))
    sleep 0.1
  done
}

stop() {
  running || { rm -f "$pid_file"; return 0; }
  kill -TERM "$pid" 2>/dev/null
  tries=50
  while alive "$pid"; do
    if [ "$tries" -eq 0 ]; then
      kill -KILL "$pid" 2>/dev/null
      break
    fi
    tries=$((tries - 1))
    sleep 0.1
  done
  rm -f "$pid_file"
}

case "$1" in
  start) echo "$1" >> "$log"; start ;;
  stop) echo "$1" >> "$log"; stop ;;
  restart|reload) echo "$1" >> "$log"; stop && start ;;
  *)
    echo "usage: $0 {start|stop|restart|reload}" >&2
    exit 1
    ;;
esac
