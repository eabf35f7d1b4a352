#!/bin/sh
# Stands in for the app's control script on the sample NAS. It has no media
# server to drive; it notes each call in start-stop.log beside itself.
log=$(dirname "$0")/start-stop.log
case "$1" in
  start|stop|restart|reload)
    echo "$1" >> "$log"
    ;;
  *)
    echo "usage: $0 {start|stop|restart|reload}" >&2
    exit 1
    ;;
esac
