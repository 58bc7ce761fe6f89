#!/usr/bin/env python3
"""cmake --install puts the programs and their manual pages where Linux
tools go, and man reads the pages without a warning. The pages name every
option of start --help and every command of kitpack --help, the key script
tokens and the exit statuses."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

START = os.environ.get("KIT_START_BINARY", "build/start")
BUILD = os.path.dirname(os.path.abspath(START))

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)


def man_page(path):
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    shown = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True, env=env, timeout=60)
    check(shown.returncode == 0, "man -l %s: status %d" % (path, shown.returncode))
    check(shown.stderr == "", "man -l %s warns: %s" % (path, shown.stderr))
    # Words as man shows them, hyphenation at line ends undone.
    return re.sub(r"\u2010\n\s*", "", shown.stdout)


def main():
    prefix = tempfile.mkdtemp(prefix="kit-install-")
    try:
        installed = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                                   capture_output=True, text=True, timeout=120)
        check(installed.returncode == 0, "cmake --install: %s" % installed.stderr)
        for program in ("start", "kitpack"):
            path = os.path.join(prefix, "bin", program)
            check(os.access(path, os.X_OK), "%s is not installed" % path)
        start_help = subprocess.run([os.path.join(prefix, "bin", "start"), "--help"],
                                    capture_output=True, text=True, timeout=60).stdout
        kitpack_help = subprocess.run([os.path.join(prefix, "bin", "kitpack"), "--help"],
                                      capture_output=True, text=True, timeout=60).stdout
        pages = os.path.join(prefix, "share", "man", "man1")

        start_page = man_page(os.path.join(pages, "start.1"))
        for option in sorted(set(re.findall(r"--[a-z][a-z-]*", start_help))):
            check(option in start_page, "start.1 does not name %s" % option)
        for token in ("Enter", "Esc", "Backspace", "PgDn", "F12", "Swap", "0x1C0D", "0x2822"):
            check(token in start_page, "start.1 does not name the key script token %s" % token)
        for section in ("SYNOPSIS", "OPTIONS", "KEY SCRIPTS", "EXIT STATUS", "EXAMPLES"):
            check(section in start_page, "start.1 has no %s" % section)
        statuses = start_page[start_page.find("EXIT STATUS"):]
        for status in "01234":
            check(re.search(r"^\s+%s\s+\S" % status, statuses, re.M), "start.1 does not explain status %s" % status)

        kitpack_page = man_page(os.path.join(pages, "kitpack.1"))
        commands = set(re.findall(r"(?:kitpack|\|)\s+([a-z]+)\b", kitpack_help))
        check(len(commands) >= 12, "kitpack --help names only %s" % sorted(commands))
        for command in sorted(commands):
            check(re.search(r"^\s+kitpack %s\b" % command, kitpack_page, re.M),
                  "kitpack.1's synopsis lacks kitpack %s" % command)
            check(re.search(r"^\s+%s\b" % command, kitpack_page[kitpack_page.find("COMMANDS"):], re.M),
                  "kitpack.1 does not describe %s" % command)
        for section in ("SYNOPSIS", "COMMANDS", "EXIT STATUS", "EXAMPLES"):
            check(section in kitpack_page, "kitpack.1 has no %s" % section)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


main()
if failures:
    sys.exit(1)
print("ok")
