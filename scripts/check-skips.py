#!/usr/bin/env python3
"""Reads the JUnit results of a ctest run (--output-junit) and fails when a
test did not run, unless it is one whose skip depends on the machine itself,
not on a tool that can be installed. Those are listed here, each with what
it depends on, and named in the output when they skip.

    python3 scripts/check-skips.py RESULTS.xml
"""

import sys
import xml.etree.ElementTree as ET

# Tests that may skip: what they need is a property of the machine.
MACHINE_SKIPS = {
    "Files.MoveRenamesOrCopies": "a second file system at /dev/shm",
    "FilesDeathTest.MoveDetectsAFailingWrite": "a second file system at /dev/shm",
}


def reason(case):
    """The line of the test's output that says why it did not run."""
    out = (case.findtext("system-out") or "").splitlines()
    for i, line in enumerate(out):
        if "cannot run here" in line:
            return line.strip()
        if line.rstrip().endswith(": Skipped") and i + 1 < len(out):
            return out[i + 1].strip()
    skipped = case.find("skipped")
    if skipped is not None and skipped.get("message"):
        return skipped.get("message")
    return case.get("status", "")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
    except (OSError, ET.ParseError) as e:
        print(f"check-skips: cannot read the test results: {e}", file=sys.stderr)
        return 1
    not_run = []
    for case in cases:
        if case.get("status") not in ("notrun", "disabled"):
            continue
        name = case.get("name")
        if name in MACHINE_SKIPS:
            print(f"skipped on this machine (it needs {MACHINE_SKIPS[name]}, nothing to install): {name}")
            continue
        not_run.append((name, reason(case)))
    if not not_run:
        return 0
    print(f"\n{len(not_run)} tests did not run, so this run is not a pass:", file=sys.stderr)
    by_reason = {}
    for name, why in not_run:
        by_reason.setdefault(why, []).append(name)
    for why, names in by_reason.items():
        shown = ", ".join(names[:5]) + (f" and {len(names) - 5} more" if len(names) > 5 else "")
        print(f"  {why}: {shown}", file=sys.stderr)
    print("Install what they name (make test as root installs it) and run again.", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
