#!/usr/bin/python3
"""Runs parvex with JsonFile set and checks the JSON document it writes.

The document is parsed with the standard json module and validated against
docs/parvex-listing.schema.json with jsonschema (Debian's python3-jsonschema, so this runs
under /usr/bin/python3). Its content is held against the listing of the same run: every
area, entry and total of the document, laid out again as the listing lays it out, must give
the listing byte for byte. Runs on the demo board, on boards with every byte in names and
descriptions and with byte totals past what a JSON number holds exactly, and on random
boards; and documents changed by one slip each must fail the schema.

Usage: json_check.py PARVEX SCHEMA DEMO_DIR
Exits 77 (skipped) when jsonschema cannot be imported.
"""

import copy
import datetime
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

try:
    import jsonschema
except ImportError:
    print("SKIPPED: python3-jsonschema is not installed for", sys.executable)
    sys.exit(77)

EXACT = 9007199254740991
CLOCK_MARGIN = 120  # seconds
INDENT = b" " * 31

# What code page 437 shows for the bytes 0x00 to 0x1F; 0x7F is a house. Every other byte is
# the character of Python's cp437 codec.
CONTROL_GLYPHS = (
    " \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
    "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC"
)


def glyph(byte):
    if byte < 0x20:
        return CONTROL_GLYPHS[byte]
    if byte == 0x7F:
        return "\u2302"
    return bytes([byte]).decode("cp437")


def as_unicode(data):
    return "".join(glyph(b) for b in data)


TO_CP437 = {glyph(b): b for b in range(1, 256)}


def as_cp437(text):
    return bytes(TO_CP437[c] for c in text)


# Templates whose sections show their figures, so that the listing's totals can be read.
CHECK_TEMPLATE = (b"AreaHeader\r\n-\r\n[AH <@areaNum> <@areaName>]\r\nEnd\r\n"
                  b"AreaFooter\r\n-\r\n[AF <@areaNum> <@areaFiles> <@areaLength> <@areaDFiles> "
                  b"<@areaDLength>]\r\nEnd\r\n"
                  b"AreaTopHeader\r\n-\r\n[TOP <@areaFiles> <@areaLength> <@areaDFiles> "
                  b"<@areaDLength>]\r\nEnd\r\n"
                  b"ListFooter\r\n-\r\n[FOOT <@totFiles> <@totLength> <@totDFiles> "
                  b"<@totDLength>]\r\nEnd\r\n")


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def record(name=b"", listpath=b"", filepath=b"", level=0, flags=0, cdrom=0):
    pad = lambda text: text[:80].ljust(80, b"\0")
    return (pad(name) + pad(listpath) + pad(filepath) +
            struct.pack("<HIbhhBB", level, flags, cdrom, 0, 0, 0, 0) + bytes(13))


def flag_bits(letters):
    return sum(1 << (32 - (ord(c) - 64)) for c in letters)


def number(value):
    """A byte count of the document as a Python int (strings above the exact limit)."""
    return int(value) if isinstance(value, str) else value


def kilobytes(n, zero=True):
    return 0 if zero and n == 0 else n // 1024 + 1


def figure(n):
    return b"None" if n == 0 else str(n).encode()


def split(text):
    """The listing's wrapping of a text (its line end included) at 50 columns."""
    out = b""
    while len(text) > 50:
        cut = 49
        while cut >= 1 and text[cut] != 0x20:
            cut -= 1
        if cut >= 1:
            out += text[:cut] + b"\n" + INDENT
            text = text[cut + 1:]
        else:
            out += text[:49] + b"\n" + INDENT
            text = text[49:]
    return out + text


def count_of(description):
    """The download count a description gives: from its second character, after an opener."""
    if len(description) < 2 or description[0].isascii() and description[0].isalnum():
        return 0
    rest = description[1:].lstrip(" \t\n\v\f\r")
    sign = 1
    if rest[:1] in ("+", "-"):
        sign = -1 if rest[0] == "-" else 1
        rest = rest[1:]
    digits = ""
    for c in rest:
        if not "0" <= c <= "9":
            break
        digits += c
    value = sign * int(digits or "0")
    return max(-2 ** 31, min(2 ** 31 - 1, value))


def local_seconds(iso):
    return int(datetime.datetime.fromisoformat(iso).timestamp())


class Checker:
    def __init__(self, parvex, schema):
        self.parvex = parvex
        self.schema = schema
        self.validator = jsonschema.Draft202012Validator(schema)
        self.failures = []

    def check(self, what, condition):
        if not condition:
            self.failures.append(what)
        return condition

    def run(self, board, env=None, json_name="LIST.JSN"):
        run = subprocess.run([self.parvex], cwd=board, capture_output=True,
                             env=dict(os.environ, LC_ALL="C", **(env or {})))
        with open(os.path.join(board, json_name), "rb") as f:
            raw = f.read()
        with open(os.path.join(board, "ALLFILES.TXT"), "rb") as f:
            listing = f.read()
        return run, raw, listing

    def document(self, what, raw):
        """The parsed document after strict UTF-8 and schema checks, or None."""
        try:
            text = raw.decode("utf-8", errors="strict")
        except UnicodeDecodeError as e:
            self.check("%s: the document is not UTF-8: %s" % (what, e), False)
            return None
        try:
            doc = json.loads(text)
        except json.JSONDecodeError as e:
            self.check("%s: the document is no JSON text: %s" % (what, e), False)
            return None
        errors = sorted(self.validator.iter_errors(doc), key=lambda e: list(e.path))
        for error in errors[:3]:
            self.check("%s: schema: %s at %s" % (what, error.message[:200], list(error.path)), False)
        return None if errors else doc

    def compare(self, what, doc, listing, started_before, started_after, mtimes=None, listed=None):
        """Lays the document out as the listing and compares; checks its own sums."""
        self.check("%s: version %r" % (what, doc["version"]), doc["version"] == "0.1")
        # A wrong offset is off by a quarter of an hour at least; the margin allows for a
        # clock that is set while the test runs.
        started = local_seconds(doc["started"])
        self.check("%s: started %s is not the run's start (%d to %d)" %
                   (what, doc["started"], started_before, started_after),
                   started_before - CLOCK_MARGIN <= started <= started_after + CLOCK_MARGIN)

        body = b""
        board = [0, 0, 0, 0]
        for area in doc["areas"]:
            body += b"[AH %d %s]\n" % (area["number"], as_cp437(area["name"]))
            sums = [0, 0, 0, 0]  # files, bytes, downloads, bytes downloaded
            for e in area["entries"]:
                kind = e["kind"]
                if kind in ("file", "missing"):
                    desc = e["description"]
                    self.check("%s: downloads of %r" % (what, e),
                               e["downloads"] == count_of(desc[0]))
                    if listed is not None:
                        self.check("%s: name %r is not as the list gives it" % (what, e["name"]),
                                   e["name"].encode("latin-1") in listed)
                    name = as_cp437(e["name"]).translate(bytes.maketrans(
                        b"ABCDEFGHIJKLMNOPQRSTUVWXYZ", b"abcdefghijklmnopqrstuvwxyz"))
                    if kind == "file":
                        size = number(e["size"])
                        day = e["date"]
                        head = b"%s %4dKb %s/%s/%s " % (name.ljust(14), size // 1024 + 1,
                                                       day[8:10].encode(), day[5:7].encode(),
                                                       day[2:4].encode())
                        sums[0] += 1
                        sums[1] += size
                        sums[2] += e["downloads"]
                        sums[3] += size * e["downloads"]
                        if mtimes is not None:
                            want = mtimes.get((area["number"], e["found"]))
                            self.check("%s: date %s of %s, file dated %s" % (what, day, e["found"], want),
                                       want is not None and local_seconds(day) == want)
                    else:
                        head = name.ljust(14) + b"    *MISSING*    "
                    body += head + split(as_cp437(desc[0]) + b"\n")
                    for more in desc[1:]:
                        body += INDENT + split(as_cp437(more) + b"\n")
                elif kind == "continuation":
                    body += INDENT + split(as_cp437(e["text"]) + b"\n")
                else:
                    body += as_cp437(e["text"]) + b"\n"
            totals = area["totals"]
            got = [totals["files"], number(totals["bytes"]), totals["downloads"],
                   number(totals["bytesDownloaded"])]
            want = [sums[0] % 2 ** 32, sums[1] % 2 ** 64, sums[2] % 2 ** 32, sums[3] % 2 ** 64]
            self.check("%s: area %d totals %r, its entries add up to %r" %
                       (what, area["number"], got, want), got == want)
            body += b"[AF %d %s %s %s %s]\n" % (area["number"], figure(got[0]),
                                                figure(kilobytes(got[1])), figure(got[2]),
                                                figure(kilobytes(got[3])))
            board = [a + b for a, b in zip(board, got)]
        t = doc["totals"]
        tot = [t["files"], number(t["bytes"]), t["downloads"], number(t["bytesDownloaded"])]
        self.check("%s: board totals %r, the areas add up to %r" % (what, tot, board),
                   tot == [board[0] % 2 ** 32, board[1] % 2 ** 64, board[2] % 2 ** 32,
                           board[3] % 2 ** 64])
        figures = b"%s %s %s %s" % (figure(tot[0]), figure(kilobytes(tot[1])), figure(tot[2]),
                                    figure(kilobytes(tot[3])))
        body += b"[TOP " + figures + b"]\n"
        for r in doc["ranking"]:
            body += b" \xAF %02d. %s  %4d %7d\n" % (r["rank"], as_cp437(r["name"])[:34].ljust(35),
                                                   r["downloads"],
                                                   kilobytes(number(r["bytesDownloaded"]), False))
        body += b"[FOOT " + figures + b"]\n"

        # The ranking: every listed area with downloads, most first, the earlier on a tie.
        ranked = sorted((a for a in doc["areas"] if a["totals"]["downloads"] != 0),
                        key=lambda a: -a["totals"]["downloads"])[:10]
        self.check("%s: ranking %r" % (what, doc["ranking"]), doc["ranking"] == [
            {"rank": i + 1, "number": a["number"], "name": a["name"],
             "downloads": a["totals"]["downloads"],
             "bytesDownloaded": a["totals"]["bytesDownloaded"]} for i, a in enumerate(ranked)])

        actual = listing.replace(b"\r\n", b"\n")
        actual = actual[actual.find(b"[AH ") if b"[AH " in actual else actual.find(b"[TOP "):]
        if not self.check("%s: the document laid out differs from the listing" % what,
                          actual == body):
            i = next((i for i, (a, b) in enumerate(zip(actual, body)) if a != b),
                     min(len(actual), len(body)))
            self.failures.append("  listing:  %r\n  document: %r" %
                                 (actual[max(0, i - 60):i + 60], body[max(0, i - 60):i + 60]))


def demo_board(checker, demo, work):
    board = os.path.join(work, "demo")
    # The demo as it is kept: the files that demo-files.txt beside it names, not what a run
    # left there.
    with open(os.path.join(os.path.dirname(os.path.abspath(demo)), "demo-files.txt")) as f:
        names = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    for name in names:
        os.makedirs(os.path.dirname(os.path.join(board, name)), exist_ok=True)
        shutil.copy2(os.path.join(demo, name), os.path.join(board, name))
    with open(os.path.join(board, "parvex.ini"), "rb") as f:
        ini = f.read()
    # The first line of a key decides: these two come before the demo's own lines.
    write(os.path.join(board, "parvex.ini"), b"Template = CHECK\r\nJsonFile = LIST.JSN\r\n" + ini)
    write(os.path.join(board, "CHECK.PVX"), CHECK_TEMPLATE)
    before = int(time.time())
    run, raw, listing = checker.run(board)
    after = int(time.time()) + 1
    checker.check("demo: status %d" % run.returncode, run.returncode == 0)
    checker.check("demo: creation lines %r" % run.stdout,
                  b" \xFE Creating ALLFILES.HTM\n\n \xFE Creating LIST.JSN\n\n" in run.stdout)
    doc = checker.document("demo", raw)
    if doc is None:
        return None
    checker.compare("demo", doc, listing, before, after)
    checker.check("demo: title %r" % doc.get("title"), doc.get("title") == "The Parvex demo board")
    names = [a["name"] for a in doc["areas"]]
    checker.check("demo: areas %r" % names, len(names) == 4 and names[0] == "General Utilities")
    kinds = {e["kind"] for a in doc["areas"] for e in a["entries"]}
    checker.check("demo: kinds %r" % kinds, kinds >= {"file", "missing", "text", "comment"})
    excluded = [e for a in doc["areas"] for e in a["entries"] if e.get("name") == "THEDRAW.ZIP"]
    checker.check("demo: an excluded file is in the document", not excluded)
    # The uploads listed bare are described by the FILE_ID.DIZ inside them (two ZIP archives
    # and an LHA one), as in the listing: ANSI colours and the Ctrl-Z gone, code page 437
    # lines shown in Unicode.
    described = {e["name"]: e["description"] for a in doc["areas"] for e in a["entries"]
                 if e.get("name") in ("FILEVIEW.ZIP", "STARFALL.LZH", "CRTPLUS.ZIP")}
    checker.check("demo: the FILE_ID.DIZ descriptions %r" % described, described == {
        "FILEVIEW.ZIP": ["[2] FILEVIEW 1.2 - a fast text file viewer for",
                         "DOS: search, bookmarks and ANSI display.",
                         "Freeware from the Parvex demo board."],
        "STARFALL.LZH": ["STARFALL 2.1 - catch the falling stars",
                         "before they reach the ground. EGA or VGA,",
                         "keys or joystick, a top-ten table.",
                         "\u2500\u2500\u2500 Shareware from the Parvex demo board \u2500\u2500\u2500"],
        "CRTPLUS.ZIP": ["[3] CRTPLUS 1.0 - screen unit for Turbo",
                        "Pascal 5.5: windows, frames, colours and a",
                        "fast keyboard reader. With source. Freeware."]})
    return doc


def every_byte_board(checker, work):
    """Area names holding every byte 0x01-0xFF; a description and its + lines holding every
    byte a list line can hold."""
    board = os.path.join(work, "bytes")
    names = [bytes(range(1, 65)), bytes(range(65, 129)), bytes(range(129, 193)),
             bytes(range(193, 256))]
    write(os.path.join(board, "FILECFG.PRO"),
          b"".join(record(n, b"l.bbs", b"f/") for n in names))
    text = bytes(b for b in range(1, 256) if b not in (0x0A, 0x0D, 0x1A))
    # "[" opens the count; the rest goes into two + lines, whose text keeps every byte.
    write(os.path.join(board, "l.bbs"),
          b"ALL.ZIP [7] " + text[:40] + b"\n+" + text[40:140] + b"\n+" + text[140:] + b"\n")
    write(os.path.join(board, "f/ALL.ZIP"), b"x" * 1500)
    # A title of 80 of those bytes, the longest that is not cut.
    title = text[:80]
    write(os.path.join(board, "parvex.ini"),
          b"Level = 1\r\nTemplate = CHECK\r\nJsonFile = LIST.JSN\r\nTitle = " + title + b"\r\n")
    write(os.path.join(board, "CHECK.PVX"), CHECK_TEMPLATE)
    run, raw, listing = checker.run(board)
    checker.check("bytes: status %d" % run.returncode, run.returncode == 0)
    checker.check("bytes: standard error %r" % run.stderr, run.stderr == b"")
    doc = checker.document("bytes", raw)
    if doc is None:
        return
    checker.check("bytes: title %r" % doc.get("title"), doc.get("title") == as_unicode(title))
    got = [a["name"] for a in doc["areas"]]
    checker.check("bytes: area names %r" % got, got == [as_unicode(n) for n in names])
    entry = doc["areas"][0]["entries"][0]
    desc = entry["description"]
    checker.check("bytes: description %r" % desc, desc == [
        as_unicode(b"[7] " + text[:40]), as_unicode(text[40:140]), as_unicode(text[140:])])
    checker.check("bytes: every description byte is there",
                  "".join(desc)[4:] == as_unicode(text) and len(text) == 252)
    checker.check("bytes: downloads %r" % entry.get("downloads"), entry.get("downloads") == 7)


def big_board(checker, work):
    """Downloaded bytes past what a JSON number holds exactly: a string of digits."""
    board = os.path.join(work, "big")
    write(os.path.join(board, "FILECFG.PRO"), record(b"Big", b"l.bbs", b"f/"))
    write(os.path.join(board, "l.bbs"),
          b"HUGE.ISO [2147483647] a gigabyte, downloaded often\n"
          b"MORE.ISO [8388607] another gigabyte\n")
    os.makedirs(os.path.join(board, "f"))
    for name, size in (("HUGE.ISO", 1 << 30), ("MORE.ISO", 1 << 30)):
        with open(os.path.join(board, "f", name), "wb") as f:
            f.truncate(size)
    write(os.path.join(board, "parvex.ini"),
          b"Level = 1\r\nTemplate = CHECK\r\nJsonFile = LIST.JSN\r\n")
    write(os.path.join(board, "CHECK.PVX"), CHECK_TEMPLATE)
    before = int(time.time())
    run, raw, listing = checker.run(board)
    doc = checker.document("big", raw)
    if doc is None:
        return
    checker.compare("big", doc, listing, before, int(time.time()) + 1)
    totals = doc["areas"][0]["totals"]
    want = (1 << 30) * (2147483647 + 8388607)
    checker.check("big: bytesDownloaded %r, want the string %d" % (totals["bytesDownloaded"], want),
                  totals["bytesDownloaded"] == str(want))
    checker.check("big: bytes %r" % totals["bytes"], totals["bytes"] == 2 << 30)


# A random board: areas left out for each reason, lists of every kind of line.
WORDS = [b"archive", b"utility", b"for", b"DOS", b"the", b"game", b"\x82\x8a\x85", b"\xc9\xcd\xbb",
         b"\xb0\xb1\xb2", b"with", b"a", b"very", b"long", b"description", b"that", b"wraps",
         b"\x01\x7f", b"\"quoted\"", b"back\\slash", b"<tag>", b"&", b"x" * 55]
OPENERS = [b"[%d]", b"(%d)", b"{%d}", b"[ %d]", b"[-%d]", b"%d", b"#%d"]


def random_text(rng, lo, hi):
    return b" ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi)))


def random_board(checker, work, seed):
    rng = random.Random(seed)
    board = os.path.join(work, "random-%d" % seed)
    records = []
    mtimes = {}
    listed = set()
    clamp = (time.mktime((1980, 1, 1, 0, 0, 0, 0, 0, -1)), time.mktime((2107, 12, 31, 23, 59, 59, 0, 0, -1)))
    for number_ in range(1, rng.randint(2, 7)):
        choice = rng.random()
        name = b"Area %d %s" % (number_, rng.choice([b"", b"\x8e\x99\x9a", b"Files & more"]))
        filepath = b"d%d/" % number_
        if choice < 0.1:
            records.append(record())  # unused
            continue
        records.append(record(name, b"L%d.BBS" % number_, filepath,
                              level=rng.choice([0, 5, 10, 11]), flags=flag_bits(rng.choice(["", "A", "B", "AB"])),
                              cdrom=rng.choice([0, 0, 0, 1, 2])))
        lines = []
        for i in range(rng.randint(0, 25)):
            kind = rng.random()
            if kind < 0.45:
                name_ = rng.choice([b"F%d_%d.ZIP" % (number_, i), b"Long_File_Name_%d.tar.gz" % i,
                                    b"f%d.Zip" % i, b"OLD%d.BAK" % i])
                opener = rng.choice(OPENERS) % rng.randint(0, 99999)
                desc = b"" if rng.random() < 0.1 else opener + b" " + random_text(rng, 0, 14)
                listed.add(name_)
                lines.append(name_ + (b" " * rng.randint(1, 3) + desc if desc or rng.random() < 0.5 else b""))
                if rng.random() < 0.85:
                    disk = name_.lower() if rng.random() < 0.5 else name_
                    when = rng.choice([rng.randint(0, 4400000000), time.time() - rng.randint(0, 10 ** 8)])
                    mtimes[(number_, disk.decode("latin-1"))] = int(min(max(int(when), clamp[0]), clamp[1]))
                    path = os.path.join(board, filepath.decode(), disk.decode())
                    write(path, b"")
                    with open(path, "r+b") as f:
                        f.truncate(rng.choice([0, 1, 1023, 1024, 1025, rng.randint(0, 10 ** 7)]))
                    os.utime(path, (when, when))
            elif kind < 0.55:
                listed.add(b"GONE%d.ZIP" % i)
                lines.append(b"GONE%d.ZIP " % i + rng.choice(OPENERS) % i + b" " + random_text(rng, 0, 8))
            elif kind < 0.75:
                lines.append(rng.choice([b"+", b" +", b";+", b"++"]) + random_text(rng, 0, 12))
            elif kind < 0.87:
                lines.append(b";" + random_text(rng, 0, 6))
            else:
                lines.append(rng.choice([b" Heading ", b"HEADING ", b"README", b"", b"  +two blanks "])
                             + random_text(rng, 0, 4))
        if rng.random() < 0.9:
            write(os.path.join(board, "L%d.BBS" % number_), b"\n".join(lines) + b"\n")
    write(os.path.join(board, "FILECFG.PRO"), b"".join(records))
    ini = b"Level = 10\r\nTemplate = CHECK\r\nJsonFile = LIST.JSN\r\nExcludeFlags = b\r\n"
    if rng.random() < 0.5:
        ini += b"ExcludeFiles = *.bak\r\n"
    if rng.random() < 0.3:
        ini += b"ExcludeAreas = 2\r\n"
    if rng.random() < 0.3:
        ini += b"NewFiles = NEW.TXT\r\nHtmlFile = PAGE.HTM\r\n"
    write(os.path.join(board, "parvex.ini"), ini)
    write(os.path.join(board, "CHECK.PVX"), CHECK_TEMPLATE)
    before = int(time.time())
    run, raw, listing = checker.run(board)
    what = "random board %d" % seed
    checker.check("%s: status %d %r" % (what, run.returncode, run.stderr), run.returncode == 0)
    doc = checker.document(what, raw)
    if doc is not None:
        checker.compare(what, doc, listing, before, int(time.time()) + 1, mtimes, listed)
        checker.check("%s: title %r" % (what, doc.get("title")), doc.get("title") == "File listing")
    return doc


def mutations(checker, doc):
    """Documents one slip away from a valid one: the schema must reject each."""
    with_file = next(a for a in doc["areas"] if any(e["kind"] == "file" for e in a["entries"]))
    area_index = doc["areas"].index(with_file)
    entry_index = next(i for i, e in enumerate(with_file["entries"]) if e["kind"] == "file")

    def entry(d):
        return d["areas"][area_index]["entries"][entry_index]

    def area(d):
        return d["areas"][area_index]

    cases = [
        ("no schema", lambda d: d.pop("schema")),
        ("no totals", lambda d: d.pop("totals")),
        ("an area without its entries", lambda d: area(d).pop("entries")),
        ("an area's totals without bytes", lambda d: area(d)["totals"].pop("bytes")),
        ("a file without its date", lambda d: entry(d).pop("date")),
        ("a file without its found name", lambda d: entry(d).pop("found")),
        ("a level as a string", lambda d: area(d).__setitem__("level", str(area(d)["level"]))),
        ("files as a string", lambda d: d["totals"].__setitem__("files", "3")),
        ("a description as a string", lambda d: entry(d).__setitem__("description", "text")),
        ("an empty description", lambda d: entry(d).__setitem__("description", [])),
        ("downloads as a fraction", lambda d: entry(d).__setitem__("downloads", 1.5)),
        ("a kind no entry has", lambda d: entry(d).__setitem__("kind", "archive")),
        ("a missing entry with a size", lambda d: entry(d).__setitem__("kind", "missing")),
        ("an extra member at the top", lambda d: d.__setitem__("extra", 1)),
        ("an extra member in an entry", lambda d: entry(d).__setitem__("crc", "0")),
        ("an extra member in the totals", lambda d: d["totals"].__setitem__("kb", 1)),
        ("a size above the limit as a number", lambda d: entry(d).__setitem__("size", EXACT + 1)),
        ("bytes above the limit as a number", lambda d: d["totals"].__setitem__("bytes", 2 ** 63)),
        ("bytes at the limit as a string", lambda d: d["totals"].__setitem__("bytes", str(EXACT))),
        ("bytes past 64 bits as a string", lambda d: d["totals"].__setitem__("bytes", str(2 ** 64))),
        ("a negative size", lambda d: entry(d).__setitem__("size", -1)),
        ("a date without its offset", lambda d: entry(d).__setitem__("date", entry(d)["date"][:19])),
        ("a date with Z", lambda d: entry(d).__setitem__("date", entry(d)["date"][:19] + "Z")),
        ("a date in month 13", lambda d: entry(d).__setitem__("date", "2026-13-01T00:00:00+01:00")),
        ("the schema before the title", lambda d: d.__setitem__("schema", "urn:parvex:listing:1")),
        ("another schema", lambda d: d.__setitem__("schema", "urn:parvex:listing:3")),
        ("a title of 81 characters", lambda d: d.__setitem__("title", "x" * 81)),
        ("an empty title", lambda d: d.__setitem__("title", "")),
        ("a title of blanks", lambda d: d.__setitem__("title", "   ")),
        ("a title as a number", lambda d: d.__setitem__("title", 1)),
        ("eleven ranked areas", lambda d: d.__setitem__("ranking", [{
            "rank": 1, "number": 1, "name": "x", "downloads": 1, "bytesDownloaded": 0}] * 11)),
        ("a name with a line end", lambda d: area(d).__setitem__("name", "a\nb")),
    ]
    for what, mutate in cases:
        d = copy.deepcopy(doc)
        mutate(d)
        checker.check("mutation accepted by the schema: %s" % what, not checker.validator.is_valid(d))
    # The limits themselves are valid.
    for what, value in (("the largest exact number", EXACT), ("the first string", str(EXACT + 1)),
                        ("the largest string", str(2 ** 64 - 1))):
        d = copy.deepcopy(doc)
        d["totals"]["bytes"] = value
        checker.check("rejected by the schema: %s" % what, checker.validator.is_valid(d))
    # The title is optional, and may be 80 characters long with blanks around its text.
    for what, mutate in (("no title", lambda d: d.pop("title")),
                         ("a title of 80 characters", lambda d: d.__setitem__("title", " " * 79 + "\u263a"))):
        d = copy.deepcopy(doc)
        mutate(d)
        checker.check("rejected by the schema: %s" % what, checker.validator.is_valid(d))


def main():
    parvex, schema_path, demo = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(schema_path, "rb") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    checker = Checker(parvex, schema)
    # A zone with summer time, given as a rule so that no zone data is needed.
    os.environ["TZ"] = "CET-1CEST,M3.5.0,M10.5.0/3"
    time.tzset()
    with tempfile.TemporaryDirectory() as work:
        doc = demo_board(checker, demo, work)
        if doc is not None:
            mutations(checker, doc)
        every_byte_board(checker, work)
        big_board(checker, work)
        for seed in range(1, 41):
            random_board(checker, work, seed)
    for failure in checker.failures:
        print("FAILED:", failure)
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
