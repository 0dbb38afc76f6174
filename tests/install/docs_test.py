#!/usr/bin/env python3
"""The README and the guide as a reader uses them: every shell block is either run by a test
(its marker names one that the build defines, or .ci/run) or marked as not run, with the
reason; every link to a file of the checkout leads to one, and every link to a heading to a
heading there.

    docs_test.py SOURCE_DIR
"""
import os
import re
import sys

source = sys.argv[1]
docs = ["README.md", "docs/guide.md"]
failed = False


def fail(text):
    global failed
    print("FAIL: " + text)
    failed = True


def defined_tests():
    names = set()
    for top, _, files in os.walk(os.path.join(source, "tests")):
        for name in files:
            if name == "CMakeLists.txt":
                names |= set(re.findall(r"add_test\(NAME\s+(\S+)", open(os.path.join(top, name)).read()))
    return names


def slug(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    return {slug(h) for h in re.findall(r"^#{1,6} (.*)$", text, re.M)}


tests = defined_tests()
for doc in docs:
    path = os.path.join(source, doc)
    text = open(path, encoding="utf-8").read()
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if line != "```sh":
            continue
        marker = lines[i - 1] if i > 0 else ""
        run = re.fullmatch(r"<!-- run by (\S+).*-->", marker)
        not_run = re.fullmatch(r"<!-- not run by the tests: (\S.*) -->", marker)
        if run:
            name = run.group(1).rstrip(",")
            if name != ".ci/run" and name not in tests:
                fail("%s:%d: the block is run by %s, which no test file defines" % (doc, i + 1, name))
            if name == ".ci/run" and not os.path.exists(os.path.join(source, ".ci", "run")):
                fail("%s:%d: there is no .ci/run" % (doc, i + 1))
        elif not not_run:
            fail("%s:%d: a shell block with no marker of the test that runs it, or of why none does" % (doc, i + 1))
    prose = re.sub(r"```.*?```", "", text, flags=re.S)
    for target in re.findall(r"\]\(([^)\s]+)\)", prose):
        if re.match(r"[a-z]+:", target):
            continue
        file, _, anchor = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
        if not os.path.exists(linked):
            fail("%s: the link %s leads to no file" % (doc, target))
        elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
            fail("%s: the link %s leads to no heading of %s" % (doc, target, os.path.relpath(linked, source)))
if failed:
    sys.exit(1)
print("every shell block is run or says why not; every link leads somewhere")
