#!/usr/bin/env python3
"""Writes a large synthetic board for the benchmark.

    make_board.py DIR [--areas N] [--files M] [--case-share F] [--absent-share F]
                      [--seed S] [--drive] [--outputs] [--bare]

The board holds N areas of M listed files each. Files lie on disk in lower case under
files/aNNNN/ (with --drive under drive-c/aNNNN/, the records saying C:\\ANNNN\\ and parvex.ini
mapping DriveC to the relative path drive-c, so that a path is as long as on the plain
board); a share of the listed names is spelled in another letter
case, a share of the listed files is absent. Files are sparse, of random sizes and dates.
With --bare a tenth of the listed files have no description but their download count and
are real archives on disk (most of them ZIP or LHA archives holding a FILE_ID.DIZ), and
parvex.ini asks for DizDescriptions. The same parameters always give the same board.
"""
import argparse
import io
import os
import random
import shutil
import struct
import sys
import time
import zipfile

RECORD_SIZE = 266
FIRST_DAY = 631152000   # 1990-01-01
LAST_DAY = 1104537600   # 2005-01-01
EXTENSIONS = ["zip", "zip", "zip", "arj", "lzh", "exe", "txt", "gif", "rar", "doc"]
WORDS = ("the a of and for with utility program game archive version new fast small "
         "editor viewer packer shareware freeware demo update patch tool disk memory "
         "screen printer modem terminal door bulletin board caller upload text file "
         "graphics sound driver network compiler library source docs manual setup "
         "install registered full release beta fix support mouse keyboard").split()
TEMPLATE = """Benchmark template: every section, every macro.

AreaHeader
(before the list of every area)

\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4
 Area <@areaNum><-4> <@areaName><-40>  Level <@areaLevel><5>  Free <@areaFree><-3>
 Files in <@areaDir><-30>  Max files <@areaMaxFiles><5>  Max Kb <@areaMaxKb><6>
 So far: <@areaFiles> files, <@areaLength> Kb
\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4
End of AreaHeader

AreaFooter
(after the list of every area)
 <@areaName><-30> Files <@areaFiles><6>  Kb <@areaLength><8>  Downloads <@areaDFiles><6>  Kb sent <@areaDLength><8>
End of AreaFooter

AreaTopHeader
(after the last area)

 Whole board (<@areaNum> records): <@areaFiles> files, <@areaLength> Kb, <@areaDFiles> downloads, <@areaDLength> Kb sent
 Last record: <@areaName> <@areaDir> <@areaLevel> <@areaMaxKb> <@areaMaxFiles> <@areaFree>
 The ten most downloaded areas
End of AreaTopHeader

ListFooter
(the last lines)
 Areas ranked: <@areaNum>
 Grand total <@totFiles><8> files (<@totLength><10> Kb), downloaded <@totDFiles><8> times (<@totDLength><10> Kb)
 Board: <@areaFiles> <@areaLength> <@areaDFiles> <@areaDLength>
End of ListFooter
"""


def board_name(areas, files, case_share, absent_share, seed, drive, outputs=False, bare=False,
               json=False):
    return "board-%dx%d-c%g-m%g-s%d%s%s%s%s" % (areas, files, case_share, absent_share, seed,
                                                "-drive-relative" if drive else "",
                                                "-outputs" if outputs else "",
                                                "-bare" if bare else "",
                                                "-json" if json else "")


def dos_lines(lines):
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def record(name, listpath, filepath, level, flags, maxfiles, maxkb, free):
    r = bytearray(RECORD_SIZE)
    for offset, text in ((0, name), (80, listpath), (160, filepath)):
        raw = text.encode("latin-1")[:79]
        r[offset:offset + len(raw)] = raw
    bits = 0
    for c in flags:
        flag = ord(c) - ord("A") + 1 if c.isalpha() else ord(c) - ord("1") + 27
        bits |= 1 << (32 - flag)
    struct.pack_into("<HI", r, 240, level, bits)
    struct.pack_into("<bhhB", r, 246, 0, maxfiles, maxkb, free)
    return bytes(r)


def description(rng):
    words = []
    target = rng.choice((18, 30, 42, 48, 60, 75, 95, 130))
    while sum(len(w) + 1 for w in words) < target:
        words.append(rng.choice(WORDS))
    text = " ".join(words)
    text = text[0].upper() + text[1:]
    roll = rng.random()
    if roll < 0.6:
        text = "[%d] %s" % (rng.randrange(0, 400), text)
    elif roll < 0.7:
        text = "(%d) %s" % (rng.randrange(0, 60), text)
    return text


def diz_text(rng):
    lines = []
    for _ in range(rng.randrange(1, 11)):
        words = []
        while sum(len(w) + 1 for w in words) < 40:
            words.append(rng.choice(WORDS))
        lines.append(" ".join(words)[:45])
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def lha_crc(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lha_stored(members):
    """An LHA archive of (name, bytes) members stored under -lh0-, level-0 headers."""
    out = b""
    for name, data in members:
        raw = name.encode("latin-1")
        fields = (b"-lh0-" + struct.pack("<IIHHBBB", len(data), len(data), 0x6000, 0x2063, 0x20, 0,
                                         len(raw)) + raw + struct.pack("<H", lha_crc(data)))
        out += bytes([len(fields), sum(fields) & 0xFF]) + fields + data
    return out + b"\0"


def upload(rng):
    """The bytes of an upload listed without a description: as on a real board, mostly
    archives with a FILE_ID.DIZ, some without one, a few that are no archive."""
    roll = rng.random()
    docs = ("\r\n".join(description(rng) for _ in range(rng.randrange(5, 60))) + "\r\n").encode("latin-1")
    if roll < 0.9:
        members = [("README.TXT", docs), ("PROGRAM.EXE", rng.randbytes(rng.randrange(1000, 8000)))]
        if roll < 0.8:
            members.insert(rng.randrange(0, 3), ("FILE_ID.DIZ", diz_text(rng)))
        if roll < 0.15:
            return lha_stored(members)
        packed = io.BytesIO()
        with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in members:
                z.writestr(zipfile.ZipInfo(name, (1996, 11, 5, 12, 0, 0)), data, zipfile.ZIP_DEFLATED)
        return packed.getvalue()
    return docs


def respell(rng, name):
    if rng.random() < 0.8:
        return name.upper()
    return name[0].upper() + name[1:]


def file_size(rng):
    roll = rng.random()
    if roll < 0.02:
        return 0
    if roll < 0.5:
        return rng.randrange(1, 200_000)
    if roll < 0.95:
        return rng.randrange(200_000, 3_000_000)
    return rng.randrange(3_000_000, 40_000_000)


def write_area(rng, directory, files, case_share, absent_share, recent_share=0.0, bare_share=0.0):
    os.makedirs(directory)
    lines = [" Files of this area, newest uploads at the end",
             ";" + "-" * 60]
    taken = set()
    for j in range(files):
        if j and j % 200 == 0:
            lines.append("Uploads, part %d" % (j // 200 + 1))
            lines.append(";" + "-" * 60)
        while True:
            base = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randrange(3, 6)))
            base += "%d" % rng.randrange(0, 1000)
            name = "%s.%s" % (base[:8], rng.choice(EXTENSIONS))
            if name not in taken:
                break
        taken.add(name)
        listed = respell(rng, name) if rng.random() < case_share else name
        gap = " " * rng.randrange(1, 6)
        bare = bare_share > 0 and rng.random() < bare_share
        if bare:
            lines.append(listed + ("" if rng.random() < 0.3 else " [%d]" % rng.randrange(0, 400)))
        else:
            lines.append(listed + gap + description(rng))
        roll = rng.random()
        if roll < 0.15:
            lines.append("+" + description(rng))
        elif roll < 0.2:
            lines.append(" +" + description(rng))
            lines.append("+" + description(rng))
        if rng.random() >= absent_share:
            path = os.path.join(directory, name)
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            if bare:
                os.write(fd, upload(rng))
            else:
                os.ftruncate(fd, file_size(rng))
            os.close(fd)
            when = rng.randrange(FIRST_DAY, LAST_DAY)
            if recent_share > 0 and rng.random() < recent_share:
                when = int(time.time()) - rng.randrange(0, 30 * 86400)
            os.utime(path, (when, when))
    lines.append(";" + "-" * 60)
    lines.append(" End of the list")
    with open(os.path.join(directory, "files.bbs"), "wb") as out:
        out.write(dos_lines(lines))


def make_board(target, areas, files, case_share=0.5, absent_share=0.02, seed=1, drive=False,
               outputs=False, bare=False, json=False):
    """Builds the board in TARGET unless a complete one is already there."""
    stamp = os.path.join(target, "BOARD.OK")
    if os.path.exists(stamp):
        return target
    parent = os.path.dirname(os.path.abspath(target))
    os.makedirs(parent, exist_ok=True)
    work = "%s.tmp%d" % (os.path.abspath(target), os.getpid())
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    rng = random.Random("%d/%d/%d/%g/%g" % (seed, areas, files, case_share, absent_share))
    width = max(4, len(str(areas)))
    root = os.path.join(work, "drive-c") if drive else work
    records = []
    for i in range(1, areas + 1):
        area = "a%0*d" % (width, i)
        write_area(rng, os.path.join(root, area) if drive else os.path.join(root, "files", area),
                   files, case_share, absent_share, 0.1 if outputs else 0.0, 0.1 if bare else 0.0)
        if drive:
            filepath = "C:\\%s\\" % area.upper()
        else:
            filepath = "FILES\\%s\\" % area.upper()
        records.append(record("Benchmark area %d: %s" % (i, " ".join(rng.sample(WORDS, 3))),
                              filepath + "FILES.BBS", filepath, rng.randrange(0, 101),
                              rng.choice(("", "A", "B", "AC")), rng.choice((0, 500, 2000, -1)),
                              rng.choice((0, 20000, 30000)), rng.randrange(0, 2)))
    with open(os.path.join(work, "FILECFG.PRO"), "wb") as out:
        out.write(b"".join(records))
    with open(os.path.join(work, "BENCH.PVX"), "wb") as out:
        out.write(dos_lines(TEMPLATE.split("\n")[:-1]))
    with open(os.path.join(work, "HEADER.TXT"), "wb") as out:
        out.write(dos_lines(["", " A synthetic board of %d areas of %d files." % (areas, files), ""]))
    ini = ["; Benchmark board", "Level = 100", "Template = BENCH", "AllFiles = ALLFILES.TXT",
           "Header = HEADER.TXT", "ExcludeFlags = X"]
    if drive:
        # Relative to the board, where every program runs: the board may be moved, and the
        # path walked to a file is no longer than on the plain board.
        ini.append("DriveC = drive-c")
    if outputs:
        # Every output of a run: the new-files listing (a tenth of the files were written in
        # the last 30 days, so about one in twenty is new) and the web page.
        ini += ["NewFiles = NEWFILES.TXT", "NewDays = 14", "HtmlFile = ALLFILES.HTM"]
    if bare:
        ini.append("DizDescriptions = yes")
    if json:
        ini.append("JsonFile = ALLFILES.JSN")
    with open(os.path.join(work, "parvex.ini"), "wb") as out:
        out.write(dos_lines(ini))
    open(os.path.join(work, "BOARD.OK"), "w").close()
    if os.path.isdir(target) and not os.path.exists(stamp):
        shutil.rmtree(target)  # left unfinished by an earlier run
    try:
        os.rename(work, target)
    except OSError:
        # Another run finished the same board first; it is the same board, so keep that one.
        shutil.rmtree(work)
        if not os.path.exists(stamp):
            raise
    return target


def main():
    parser = argparse.ArgumentParser(description="Writes a synthetic board for the benchmark.")
    parser.add_argument("dir")
    parser.add_argument("--areas", type=int, default=200)
    parser.add_argument("--files", type=int, default=1000, help="listed files per area")
    parser.add_argument("--case-share", type=float, default=0.5,
                        help="share of listed names in another letter case than on disk")
    parser.add_argument("--absent-share", type=float, default=0.02,
                        help="share of listed files that are not on disk")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--drive", action="store_true",
                        help="record paths with drive letter C:, mapped by DriveC in parvex.ini")
    parser.add_argument("--outputs", action="store_true",
                        help="parvex.ini asks for the new-files listing and the web page too")
    parser.add_argument("--bare", action="store_true",
                        help="a tenth of the entries bare, real archives on disk, DizDescriptions on")
    parser.add_argument("--json", action="store_true", help="parvex.ini asks for the JSON document too")
    a = parser.parse_args()
    make_board(a.dir, a.areas, a.files, a.case_share, a.absent_share, a.seed, a.drive, a.outputs,
               a.bare, a.json)


if __name__ == "__main__":
    sys.exit(main())
