#!/usr/bin/env python3
"""Runs parvex on a small board with HtmlFile set and checks the page it writes.

The page is parsed with the standard html.parser. Its listing text must read exactly like
the listing converted from code page 437 to Unicode; its contents list must link to every
listed area, each by number and name; missing entries are marked; nothing is fetched from
elsewhere and nothing runs.

Usage: page_check.py PARVEX MKFILECFG
"""

import html.parser
import os
import subprocess
import sys
import tempfile

# What code page 437 shows for the control bytes 0x00 to 0x1F and for 0x7F. The listing's
# line ends (CR LF) and NUL are not glyphs in the page: a line end stays one, NUL becomes a
# blank; any other CR is a byte of the text and shows as its glyph.
CONTROL_GLYPHS = (
    " \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\n\u2642\u2640\u266A\u266B\u263C"
    "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC"
)


def listing_as_unicode(data):
    text = []
    for byte in data.replace(b"\r\n", b"\n"):
        if byte < 0x20:
            text.append(CONTROL_GLYPHS[byte])
        elif byte == 0x7F:
            text.append("\u2302")
        else:
            text.append(bytes([byte]).decode("cp437"))
    return "".join(text)


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.pre = []
        self.links = []  # (href, text) in the contents list
        self.ids = []
        self.missing = []
        self.tags = set()
        self.attrs = []
        self.comments = []
        self.metas = []
        self.texts = {"title": "", "h1": ""}  # the text of the page's title and heading

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        self.attrs.extend(attrs)
        attrs = dict(attrs)
        if tag == "meta":
            self.metas.append(attrs)
        if "id" in attrs:
            self.ids.append(attrs["id"])
        if tag == "a" and "nav" in self.open and "href" in attrs:
            self.links.append([attrs["href"], ""])
        if tag == "span" and attrs.get("class") == "missing":
            self.missing.append("")
        if tag not in ("meta",):
            self.open.append(tag)

    def handle_endtag(self, tag):
        if tag in self.open:
            while self.open.pop() != tag:
                pass

    def handle_data(self, data):
        for tag in self.texts:
            if tag in self.open:
                self.texts[tag] += data
        if "pre" in self.open:
            self.pre.append(data)
        if "nav" in self.open and "a" in self.open and self.links:
            self.links[-1][1] += data
        if "span" in self.open and self.missing:
            self.missing[-1] += data

    def handle_comment(self, data):
        self.comments.append(data)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parvex, mkfilecfg = sys.argv[1], sys.argv[2]
    failures = []

    def check(what, condition):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as board:
        p = lambda name: os.path.join(board, name)
        write(p("parvex.ini"), b"Level = 10\r\nTemplate = PAGE\r\nHeader = HEADER.TXT\r\n"
              b"HtmlFile = LIST.HTM\r\nExcludeAreas = 2\r\n"
              b"Title = The <b>Caf\x82</b> & \x01 board \r\n")
        write(p("PAGE.PVX"), b"AreaHeader\r\n-\r\n== <@areaNum> <@areaName> ==\r\nEnd\r\n"
              b"AreaFooter\r\n-\r\n-- <@areaFiles> files --\r\nEnd\r\n"
              b"AreaTopHeader\r\n-\r\nTop <@areaDFiles>\r\nEnd\r\n"
              b"ListFooter\r\n-\r\nEnd of <@totFiles> & more\r\nEnd\r\n")
        write(p("HEADER.TXT"), b"<script>alert(1)</script> & <!-- not a comment -->\r\n")
        write(p("areas.txt"),
              b"[area]\nname = Tools & <Utilities>\nlistpath = a.bbs\nfilepath = a/\n"
              b"[area]\nname = Hidden by number\nlistpath = a.bbs\nfilepath = a/\n"
              b"[empty]\n"
              b"[area]\nname = On CD-ROM\nlistpath = a.bbs\nfilepath = a/\ncdrom = 1\n"
              b"[area]\nname = Caf\x82 \xAE\xAF\xB0\nlistpath = b.bbs\nfilepath = b/\n"
              b"[area]\nname = Above the level\nlistpath = a.bbs\nfilepath = a/\nlevel = 50\n")
        write(p("a.bbs"),
              b"TOOL.ZIP [3] <b>bold</b> & \"quotes\" 'apos' \x01\x02\x09\x1f\x7f \xb0\xdb\xfe\r\n"
              b"+a continuation with </pre> in it\r\n"
              b";a comment with &amp; as it stands\r\n"
              b"GONE.ZIP [1] not on disk & <gone>\r\n")
        write(p("a/TOOL.ZIP"), b"x" * 3000)
        write(p("b.bbs"), b"CAFE.ZIP (2) \x82\x8a\x85 \xc9\xcd\xbb\r\nLOST.ZIP nowhere\r\n")
        write(p("b/CAFE.ZIP"), b"y")
        subprocess.run([mkfilecfg, p("areas.txt"), p("FILECFG.PRO")], check=True)
        # A lone carriage return in an area name: a byte of the listing's text, so the page
        # shows it, as its glyph, in the contents list and in the text.
        with open(p("FILECFG.PRO"), "rb") as f:
            records = f.read()
        with open(p("FILECFG.PRO"), "wb") as f:
            f.write(records.replace(b"Caf\x82 ", b"Caf\x82\r", 1))

        run = subprocess.run([parvex], cwd=board, capture_output=True)
        check("the run ends with status 0, not %d" % run.returncode, run.returncode == 0)
        with open(p("ALLFILES.TXT"), "rb") as f:
            listing = f.read()
        with open(p("LIST.HTM"), "rb") as f:
            raw = f.read()

    try:
        page_text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        print("the page is not UTF-8:", e)
        return 1
    page = Page()
    page.feed(page_text)
    page.close()

    text = "".join(page.pre).replace("\r\n", "\n")
    expected = listing_as_unicode(listing)
    check("the page holds no lone carriage return", "\r" not in text)
    if text != expected:
        for i, (a, b) in enumerate(zip(text, expected)):
            if a != b:
                break
        else:
            i = min(len(text), len(expected))
        failures.append("the page's text differs from the listing at character %d:\n page:    %r\n"
                        " listing: %r" % (i, text[max(0, i - 40):i + 40],
                                          expected[max(0, i - 40):i + 40]))

    check("contents %r" % page.links, page.links == [
        ["#area-1", "1 Tools & <Utilities>"], ["#area-5", "5 Caf\u00e9\u266a\u00ab\u00bb\u2591"]])
    check("anchors %r" % page.ids, page.ids == ["area-1", "area-5"])
    check("marked missing entries %r" % page.missing,
          len(page.missing) == expected.count("*MISSING*") == 2 and
          all("*MISSING*" in m for m in page.missing) and "gone.zip" in page.missing[0])
    check("no script, style sheet link, image or frame",
          not page.tags & {"script", "link", "img", "iframe", "object", "embed", "base"})
    check("nothing fetched from elsewhere",
          all(name != "src" and (name != "href" or value.startswith("#"))
              for name, value in page.attrs))
    check("a UTF-8 charset", {"charset": "utf-8"} in page.metas)
    check("a viewport", any(m.get("name") == "viewport" for m in page.metas))
    # The title is board text: escaped, its code page 437 bytes and control bytes as the
    # characters they show, its blanks kept; the heading shows it too.
    title = "The <b>Caf\u00e9</b> & \u263a board "
    check("the page's title and heading %r" % page.texts,
          page.texts == {"title": title, "h1": title})
    check("a doctype", page_text.startswith("<!DOCTYPE html>"))
    check("the fragment markers %r" % page.comments,
          page.comments == [" parvex:begin ", " parvex:end "])
    begin, end = page_text.find("<!-- parvex:begin -->"), page_text.find("<!-- parvex:end -->")
    check("the fragment holds the heading, the contents and the listing",
          0 <= begin < page_text.find("<h1>") < page_text.find("<nav>") < page_text.find("</pre>") < end)

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
