#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
'''A program's peak resident memory (VmHWM), in KiB, read from /proc/PID/status while
ptrace holds the program at its exit; the median of RUNS runs, each with the address
space laid out alike (no randomisation), so that the same run maps the same pages.
GNU time's peak cannot stand in: it counts the forked time itself before the exec,
which for a small program such as cat is more than all of its own.

Usage: peak_memory.py RUNS PROGRAM [ARGS...]
'''

import ctypes
import os
import statistics
import sys

TRACEME, CONT, SETOPTIONS = 0, 7, 0x4200
O_TRACEEXIT, EVENT_EXIT = 0x40, 6
ADDR_NO_RANDOMIZE = 0x0040000

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]


def at_exit(argv):
    pid = os.fork()
    if pid == 0:
        try:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            os.dup2(null, 2)
            libc.personality(ADDR_NO_RANDOMIZE)
            libc.ptrace(TRACEME, 0, None, None)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    os.waitpid(pid, 0)  # stopped at the exec
    libc.ptrace(SETOPTIONS, pid, None, O_TRACEEXIT)
    libc.ptrace(CONT, pid, None, None)
    seen = None
    while True:
        _, status = os.waitpid(pid, 0)
        if not os.WIFSTOPPED(status):
            if seen is None:
                sys.exit('%s: not seen at its exit' % argv[0])
            return seen
        signal = 0
        if status >> 16 == EVENT_EXIT:
            with open('/proc/%d/status' % pid) as f:
                fields = dict(line.split(':', 1) for line in f)
            seen = int(fields['VmHWM'].split()[0])
        else:
            signal = os.WSTOPSIG(status)
        libc.ptrace(CONT, pid, None, signal)


def main():
    runs = [at_exit(sys.argv[2:]) for _ in range(int(sys.argv[1]))]
    print(statistics.median(runs))


if __name__ == '__main__':
    main()
