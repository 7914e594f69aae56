#!/usr/bin/env python3
"""Runs a command as a machine FACTOR times slower would: whenever the command's process group has
used more than 1/FACTOR of the time since it started, the whole group is stopped until the clock
catches up. Every wall-clock bound inside the command then meets the delays of a heavily loaded
machine, however busy this one is. Exits with the command's status.

    slowed.py FACTOR COMMAND [ARG...]
"""
import os
import signal
import subprocess
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def group_cpu_seconds(pgid):
    """CPU time used so far by the live processes of the group."""
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the command's name: state, ppid, pgrp, ..., utime (12th), stime (13th).
        if int(fields[2]) == pgid:
            total += int(fields[11]) + int(fields[12])
    return total / TICK


def signal_group(pgid, sig):
    try:
        os.killpg(pgid, sig)
    except ProcessLookupError:
        pass


def main():
    factor = float(sys.argv[1])
    child = subprocess.Popen(sys.argv[2:], start_new_session=True)
    started = time.monotonic()
    try:
        while child.poll() is None:
            time.sleep(0.01)
            ahead = group_cpu_seconds(child.pid) * factor - (time.monotonic() - started)
            if ahead > 0:
                signal_group(child.pid, signal.SIGSTOP)
                time.sleep(ahead)
                signal_group(child.pid, signal.SIGCONT)
    finally:
        signal_group(child.pid, signal.SIGCONT)
    return child.wait()


if __name__ == "__main__":
    sys.exit(main())
