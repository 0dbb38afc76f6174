#!/usr/bin/env python3
"""Makes the demo board's archives.

The uploads, archives that carry a FILE_ID.DIZ, are made from the texts below: the ZIP
ones with Python's zipfile, the LHA ones with lha (Debian: jlha-utils). Every other .ZIP
file of the demo is rewritten as a real ZIP archive of the size it has: it holds one
stored text, README.TXT, that says what it stands in for, padded so that the archive keeps
its size, and with it every figure of the demo's listing. Every member is dated
5 November 1996, 12:00, so the same texts always give the same bytes.

Only the files the demo is made of (examples/demo-files.txt) are written: an upload must
be in that list, and the archive a run of the demo writes is never touched.

Run it from the top of the source tree after changing an upload's text or a demo file's
size:  tools/make_demo_archives.py [DEMO_DIR]  (DEMO_DIR: examples/demo unless given).
"""
import calendar
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

DATE = (1996, 11, 5, 12, 0, 0)
STAND_IN = "README.TXT"
# Local header, central directory entry and end record around one stored member.
OVERHEAD = 30 + 46 + 22 + 2 * len(STAND_IN)

# The uploads, each listed without a description in its area's list: name, members.
# FILE_ID.DIZ texts are DOS text as packers find it, ANSI colours and a Ctrl-Z included.
UPLOADS = {
    "files/util/FILEVIEW.ZIP": [
        ("FILEVIEW.DOC", b"FILEVIEW 1.2\r\n\r\nRun FILEVIEW NAME to view a text file. Keys: / "
                         b"searches, B sets a\r\nbookmark, Esc quits.\r\n"),
        ("FILE_ID.DIZ", b"FILEVIEW 1.2 - a fast text file viewer for\r\n"
                        b"DOS: search, bookmarks and ANSI display.\r\n"
                        b"Freeware from the Parvex demo board.\r\n"),
    ],
    "drive-c/bbs/games/STARFALL.LZH": [
        ("FILE_ID.DIZ", b"STARFALL 2.1 - catch the falling stars\r\n"
                        b"before they reach the ground. EGA or VGA,\r\n"
                        b"keys or joystick, a top-ten table.\r\n"
                        b"\xc4\xc4\xc4 Shareware from the Parvex demo board \xc4\xc4\xc4\r\n"),
        ("STARFALL.DOC", b"STARFALL 2.1\r\n\r\n"
                         b"Stars fall from the top of the screen; move the basket with the\r\n"
                         b"arrow keys or the joystick and catch them before they reach the\r\n"
                         b"ground. Every tenth star is a golden one and counts five. Three\r\n"
                         b"stars lost end the game; the best ten scores are kept in\r\n"
                         b"STARFALL.TOP.\r\n\r\n"
                         b"STARFALL is shareware: if you play it often, register it with\r\n"
                         b"the sysop of the Parvex demo board.\r\n"),
    ],
    "files/prog/CRTPLUS.ZIP": [
        ("CRTPLUS.DOC", b"CRTPLUS 1.0\r\n\r\nUSES CrtPlus; then OpenWindow(X1, Y1, X2, Y2, "
                        b"Frame) and\r\nCloseWindow. Source in CRTPLUS.PAS.\r\n"),
        ("FILE_ID.DIZ", b"\x1b[1;36mCRTPLUS 1.0\x1b[0m - screen unit for Turbo\r\n"
                        b"Pascal 5.5: windows, frames, colours and a\r\n"
                        b"fast keyboard reader. With source. Freeware.\r\n\x1a"),
    ],
}


def dos_info(name, compress_type):
    info = zipfile.ZipInfo(name, date_time=DATE)
    info.compress_type = compress_type
    info.create_system = 0  # MS-DOS
    info.external_attr = 0x20  # archive bit
    return info


def write_zip(path, members, compress_type):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in members:
            archive.writestr(dos_info(name, compress_type), data)


def write_lha(path, members):
    lha = shutil.which("lha")
    if lha is None:
        sys.exit("lha not found: it makes the demo's LHA archives (Debian: jlha-utils)")
    # A DOS archive holds local times: made in UTC, the same texts give the same bytes
    # wherever the tool runs.
    when = calendar.timegm(DATE + (0, 0, 0))
    env = dict(os.environ, TZ="UTC")
    with tempfile.TemporaryDirectory() as work:
        for name, data in members:
            member = os.path.join(work, name)
            with open(member, "wb") as f:
                f.write(data)
            os.utime(member, (when, when))
        subprocess.run([lha, "aq", "OUT.LZH"] + [name for name, _ in members], cwd=work,
                       env=env, check=True, stdout=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(work, "OUT.LZH"), path)


def stand_in_text(name, size):
    head = (f"{name.upper()} of the Parvex demo board.\r\n"
            "This archive only stands in for the program its file list describes:\r\n"
            "it holds this text, so that the demo's files have real sizes.\r\n")
    filler = "Parvex demo board - stand-in archive.\r\n"
    want = size - OVERHEAD
    if want < len(head):
        sys.exit(f"{name}: {size} bytes is too small for an archive")
    body = head
    while len(body) + len(filler) <= want:
        body += filler
    return (body + "." * (want - len(body))).encode("ascii")


def write_stand_in(path):
    size = path.stat().st_size
    write_zip(path, [(STAND_IN, stand_in_text(path.name, size))], zipfile.ZIP_STORED)
    if path.stat().st_size != size:
        sys.exit(f"{path}: became {path.stat().st_size} bytes, not {size}")


def main():
    top = pathlib.Path(__file__).resolve().parent.parent
    demo = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else top / "examples/demo"
    with open(top / "examples/demo-files.txt", encoding="ascii") as f:
        files = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    for name in UPLOADS:
        if name not in files:
            sys.exit(f"{name} is not in examples/demo-files.txt")
    for name in files:
        path = demo / name
        if name in UPLOADS:
            if name.upper().endswith(".LZH"):
                write_lha(path, UPLOADS[name])
            else:
                write_zip(path, UPLOADS[name], zipfile.ZIP_DEFLATED)
        elif path.suffix.lower() == ".zip":
            write_stand_in(path)


if __name__ == "__main__":
    main()
