#!/usr/bin/env python3
"""Holds the manual page to moxlog itself: groff formats it without a warning,
and every option that `moxlog <command> --help` lists is described in that
command's section of the page, so that a new option cannot ship undocumented."""
import argparse
import re
import shutil
import subprocess
import sys


def section(page, name):
    """The text of the page's section NAME, up to the next section."""
    match = re.search(r"^\.SH %s\n(.*?)(?=^\.SH |\Z)" % re.escape(name), page, re.M | re.S)
    if not match:
        sys.exit("manual_check: the page has no section %s" % name)
    return match.group(1).replace("\\-", "-")


def listed_options(moxlog, command):
    """The long options of one command's --help, --help itself left out."""
    text = subprocess.run([moxlog, command, "--help"], check=True,
                          capture_output=True, text=True).stdout
    options = set(re.findall(r"^\s+(?:-\w,)?(--[a-z][a-z-]*)", text, re.M))
    options.discard("--help")
    return sorted(options)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--moxlog", required=True)
    parser.add_argument("--page", required=True)
    args = parser.parse_args()
    with open(args.page, encoding="utf-8") as f:
        page = f.read()

    failures = []
    if shutil.which("groff"):
        lint = subprocess.run(["groff", "-man", "-ww", "-z", args.page],
                              capture_output=True, text=True)
        if lint.returncode != 0 or lint.stderr:
            failures.append("groff warns:\n" + lint.stderr)
    for command in ("decode", "report", "keygen"):
        text = section(page, command.upper())
        for option in listed_options(args.moxlog, command):
            if not re.search(re.escape(option) + r"(?![a-z-])", text):
                failures.append("%s %s is not described in the page's %s section"
                                % (command, option, command.upper()))
    if failures:
        sys.exit("manual_check: " + "\nmanual_check: ".join(failures))


if __name__ == "__main__":
    main()
