"""What the checks of `moxlog report` through python share: the key of the
test logs, running a program that must succeed, and the verdict."""
import subprocess
import sys

KEY = "0123456789abcdeffedcba9876543210"  # the key of the test logs


def run(command):
    """The program's standard output; a failure ends the check."""
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"FAIL: {' '.join(command)} exited {result.returncode}: {result.stderr}")
    return result.stdout


def verdict(failures, success):
    """Prints each failure, or the line that says what passed; the exit status."""
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        return 1
    print(success)
    return 0
