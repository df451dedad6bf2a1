#!/usr/bin/python3
"""The app's own team tests against vantel-teamserver: a PostgreSQL cluster, the test CA and
the mail sink of teamserver.py, one server over HTTPS, and a test program told where it is
(VANTEL_TEST_TEAM_SERVER); the program reads its sign-in codes from the sink's mail.
    app_team_tests.py VANTEL-TEAMSERVER TEST-PROGRAM [gtest arguments]"""
import os
import subprocess
import sys
import tempfile

import teamserver


def main():
    binary, program, *arguments = sys.argv[1:]
    stack = teamserver.Stack(os.path.abspath(binary), tempfile.mkdtemp(prefix="vantel-app-teams-"))
    try:
        environment = dict(os.environ)
        environment["VANTEL_TEST_TEAM_SERVER"] = " ".join(
            [f"https://127.0.0.1:{stack.servers[0].port}", stack.ca, stack.sink.folder])
        return subprocess.run([program, *arguments], env=environment).returncode
    finally:
        stack.close()


if __name__ == "__main__":
    sys.exit(main())
