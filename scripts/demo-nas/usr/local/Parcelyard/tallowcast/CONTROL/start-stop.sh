#!/bin/sh
# Stands in for the app's control script on the sample NAS. It has no media
# server to drive; it notes each call in <root>/tmp/start-stop.log (its own
# directory is root's, and the settings program runs it as the web
# server's user).
root=${0%/usr/local/Parcelyard/tallowcast/CONTROL/start-stop.sh}
log=$root/tmp/start-stop.log
case "$1" in
  start|stop|restart|reload)
    echo "$1" >> "$log"
    ;;
  *)
    echo "usage: $0 {start|stop|restart|reload}" >&2
    exit 1
    ;;
esac
