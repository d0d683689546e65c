#!/bin/sh
# Watches the watchdog, which ends itself after every restart of the daemon.

logger "ZZscript start"
sleep 10
logger "ZZscript started"

while true; do
	if [ -z "$(pgrep /usr/sbin/kwatch)" ]; then
		logger "Kwatch is down"
		/usr/sbin/kwatch -s >/dev/null 2>&1 &
	fi
	sleep 10
done
