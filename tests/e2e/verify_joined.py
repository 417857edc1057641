"""Judges a joined file made where the checkers cannot run (under wine): verify_joined.py OUT IN..."""

import sys

import checks

if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit("usage: verify_joined.py OUT IN...")
    tools = checks.missing_checkers()
    if tools:
        raise SystemExit(f"{', '.join(tools)} not found")
    problems = checks.verify_join(sys.argv[1], sys.argv[2:])
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)
