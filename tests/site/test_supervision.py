"""The chain that keeps the daemon alive: the process manager, the supervision script, the watchdog."""

from lab import wait_until

# The script itself, not the process manager's keeper, whose command line names it too.
FIND_SCRIPT = (
    'for p in /proc/[0-9]*; do [ "$(tr "\\0" " " <$p/cmdline)" = "/bin/sh /usr/sbin/zzscript.sh " ] '
    "&& echo ${p#/proc/}; done"
)


def scripts(ap):
    return [int(pid) for pid in ap.run("sh", "-c", FIND_SCRIPT, check=False).stdout.split()]


def test_a_killed_supervision_script_and_watchdog_come_back(make_site):
    ap = make_site(guests=0).boot().ap
    ap.wait_for_log("ZZscript started")
    (script,), (watchdog,) = scripts(ap), ap.pids("kwatch")

    ap.run("kill", "-KILL", str(script))
    ap.run("kill", "-KILL", str(watchdog))

    (respawned,) = wait_until(lambda: scripts(ap), "the supervision script", timeout=30)
    assert respawned != script
    wait_until(lambda: ap.pids("kwatch"), "a new watchdog", timeout=60)
    assert ap.logged("Kwatch is down")
