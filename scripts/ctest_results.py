#!/usr/bin/python3 -B
"""Reads the results CTest wrote as JUnit (ctest --output-junit FILE).

    ctest_results.py counts FILE    prints "TESTS PASSED SKIPPED FAILED"
    ctest_results.py failures FILE  prints each failed test's name and output

A test that skipped itself (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION) or is
disabled counts as skipped; one that could not run (a fixture it needs
failed, a file it needs is missing) counts as failed, as CTest's own exit
status has it.
"""

import sys
import xml.etree.ElementTree as ElementTree


def outcome(case):
    status = case.get("status")
    if status == "run":
        return "passed"
    if status == "disabled":
        return "skipped"
    skipped = case.find("skipped")
    why = skipped.get("message", "") if skipped is not None else ""
    if status == "notrun" and why.startswith("SKIP_"):
        return "skipped"
    return "failed"


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("counts", "failures"):
        sys.exit(__doc__)
    cases = ElementTree.parse(sys.argv[2]).getroot().iter("testcase")
    if sys.argv[1] == "counts":
        outcomes = [outcome(case) for case in cases]
        print(len(outcomes), *(outcomes.count(o) for o in ("passed", "skipped", "failed")))
        return
    for case in cases:
        if outcome(case) == "failed":
            reason = case.find("skipped")
            why = reason.get("message") if reason is not None else case.get("status")
            print("--- %s (%s)" % (case.get("name"), why))
            output = (case.findtext("system-out") or "").rstrip("\n")
            if output:
                print(output)


if __name__ == "__main__":
    main()
