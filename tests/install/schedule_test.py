#!/usr/bin/env python3
"""The systemd unit lets Parvex write every file that the guide's example configuration
names: each output's directory lies in ReadWritePaths, the log's in ReadWritePaths or in
the unit's LogsDirectory. Each directory of ReadWritePaths may be missing (it begins with
"-"): systemd refuses to start a unit one of whose ReadWritePaths is missing otherwise, and
a board whose page is written inside it has no web directory.

    schedule_test.py docs/guide.md parvex.service
"""
import posixpath
import re
import shlex
import sys

readme, unit = (open(p, encoding="utf-8").read() for p in sys.argv[1:3])

# The example configuration: the first fenced block after the heading "More outputs".
section = readme[readme.index("## More outputs from one run"):]
block = re.search(r"```\n(.*?)```", section, re.S).group(1)
settings = dict(line.split(" = ", 1) for line in block.splitlines() if " = " in line)

service = {}
for line in unit.splitlines():
    if "=" in line and not line.startswith("#") and not line.startswith("["):
        key, value = line.split("=", 1)
        service.setdefault(key, []).append(value)
args = shlex.split(service["ExecStart"][0])
board = args[args.index("--board") + 1]
entries = [p for value in service.get("ReadWritePaths", []) for p in value.split()]
writable = [p.lstrip("-+") for p in entries]
logs = ["/var/log/" + d for value in service.get("LogsDirectory", []) for d in value.split()]


def directory(name):
    path = name.replace("\\", "/")
    return posixpath.normpath(posixpath.dirname(posixpath.join(board, path)))


def inside(path, tops):
    return any(path == t.rstrip("/") or path.startswith(t.rstrip("/") + "/") for t in tops)


failed = False
for entry in entries:
    if not entry.startswith("-"):
        print(f"FAIL: ReadWritePaths {entry} does not begin with '-': the unit does not start "
              f"where it is missing")
        failed = True
for key in ("HtmlFile", "LogFile"):
    if key not in settings:
        print(f"FAIL: the guide's example configuration has no {key}")
        failed = True
for key in ("AllFiles", "NewFiles", "HtmlFile", "LogFile"):
    if key not in settings:
        continue
    where = directory(settings[key])
    allowed = writable + (logs if key == "LogFile" else [])
    if not inside(where, allowed):
        print(f"FAIL: {key} = {settings[key]} is written in {where}, which the unit does not "
              f"let the run write (ReadWritePaths {writable}, LogsDirectory {logs})")
        failed = True
if failed:
    sys.exit(1)
print("every file of the example configuration lies in a writable directory of the unit")
