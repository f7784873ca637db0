#!/usr/bin/env python3
"""Ends every Wine process of the prefix once a run's journal holds a record.

    kill_at_record.py JOURNAL N WINESERVER PID

Watches JOURNAL (UTF-16 text, a header line, then a record a line) until it
holds N records, then runs WINESERVER -k, which ends every process of the
prefix at once, as a kill does; or gives up once the process PID (the run,
started by the caller) has ended. Prints the records it saw at that moment
and the journal's last record, and ends with 0 when it ended the run, 1 when
the run had ended first, 2 on a wrong use or a failed wineserver.
"""
import os
import subprocess
import sys
import time


def records(path):
    try:
        with open(path, "rb") as journal:
            data = journal.read()
    except FileNotFoundError:
        return []
    lines = data.decode("utf-16-le", errors="replace").split("\r\n")
    # The header, and a last line not yet ended, are not records.
    return lines[1:-1]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A child that has ended but was not waited for yet counts as ended.
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(") ")[-1][0] != "Z"
    except FileNotFoundError:
        return False


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    path, wanted, wineserver, pid = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        seen = records(path)
        if len(seen) >= wanted:
            status = subprocess.run([wineserver, "-k"]).returncode
            print(f"   ended at record {len(seen)} of the journal: {seen[-1]}")
            return 0 if status == 0 else 2
        if not alive(pid):
            print(f"   the run ended first, at record {len(seen)} of the journal")
            return 1
        time.sleep(0.0005)
    print("   the run neither reached the record nor ended in 120 s")
    return 2


if __name__ == "__main__":
    sys.exit(main())
