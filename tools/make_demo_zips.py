#!/usr/bin/env python3
"""Rewrites the demo board's .ZIP files as real ZIP archives of the sizes they have.

Each archive holds one stored text file, README.TXT, that says what it stands in for; its
text is padded so that the archive keeps its size, and with it every figure of the demo's
listing. Run it from the top of the source tree after changing a demo file's size. The demo's real
uploads (archives that hold a FILE_ID.DIZ) and the archive a run of the demo writes are
left as they are.
"""
import pathlib
import sys
import zipfile

DATE = (1996, 11, 5, 12, 0, 0)
MEMBER = "README.TXT"
# Local header, central directory entry and end record around one stored member.
OVERHEAD = 30 + 46 + 22 + 2 * len(MEMBER)


def text_of(name, size):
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


def write(path):
    size = path.stat().st_size
    info = zipfile.ZipInfo(MEMBER, date_time=DATE)
    info.compress_type = zipfile.ZIP_STORED
    info.create_system = 0  # MS-DOS
    info.external_attr = 0x20  # archive bit
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(info, text_of(path.name, size))
    if path.stat().st_size != size:
        sys.exit(f"{path}: became {path.stat().st_size} bytes, not {size}")


def kept(path):
    if path == pathlib.Path("examples/demo/ALLFILES.ZIP"):
        return True
    try:
        with zipfile.ZipFile(path) as archive:
            return any(name.upper() == "FILE_ID.DIZ" for name in archive.namelist())
    except zipfile.BadZipFile:
        return False


for path in sorted(pathlib.Path("examples/demo").rglob("*")):
    if path.is_file() and path.suffix.lower() == ".zip" and not kept(path):
        write(path)
