#!/usr/bin/python3
"""The request deadline and check-end pause a built program carries.

Every program links one object of src/net/request_deadline.cpp, which writes
its two values into the file as "DEVOVIZA-LINKED-TIMES request-deadline-ms=N
check-end-pause-ms=N". Each program named must carry that text once, with the
values given.

usage: linked_times.py PROGRAM DEADLINE_MS PAUSE_MS [PROGRAM DEADLINE_MS PAUSE_MS ...]
"""
import re
import sys

MARKER = re.compile(rb"DEVOVIZA-LINKED-TIMES request-deadline-ms=(\d+) check-end-pause-ms=(\d+)\0")

args = sys.argv[1:]
if not args or len(args) % 3:
    sys.exit(__doc__)
failures = 0
for program, deadline, pause in zip(args[0::3], args[1::3], args[2::3]):
    with open(program, "rb") as f:
        found = [(int(a), int(b)) for a, b in MARKER.findall(f.read())]
    expected = (int(deadline), int(pause))
    if found != [expected]:
        print(f"{program}: carries {found or 'no marker'}, expected one marker with deadline {expected[0]} ms"
              f" and check-end pause {expected[1]} ms")
        failures += 1
    else:
        print(f"{program}: deadline {expected[0]} ms, check-end pause {expected[1]} ms")
sys.exit(1 if failures else 0)
