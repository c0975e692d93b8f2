#!/usr/bin/env python3
"""Author-time checker for the project's ANSI art (Python 3 standard library only).

Runs a file through a model of the viewer's interpreter and loader, reports how deep the
picture goes, and previews it as text or as a PNG drawn with GNU Unifont's 8x16 glyphs.

  ansicheck.py FILE...                   depth report (loader rules: CR LF, 1Ah, 255 rows)
  ansicheck.py --text FILE               preview as UTF-8 text (--colour for 24-bit colour)
  ansicheck.py --png OUT.png FILE        preview as an image
  ansicheck.py --layout browser|title|formhead FILE
                                         compile a screen image onto a page of spaces in 07h
                                         and check that it keeps to its layout

Not used by the build: the programs have their own interpreter, this is only a second opinion
while drawing.
"""

import argparse
import os
import struct
import sys
import zlib

COLS = 80
PAGE_ROWS = 300
ROW_LIMIT = 255
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]

# The classic glyphs of the control range, so previews show what the font shows.
LOW_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
              "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
              "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")


def cp437_char(byte):
    if byte < 32:
        return LOW_GLYPHS[byte]
    if byte == 127:
        return "\u2302"
    return bytes([byte]).decode("cp437")


VGA_RGB = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


class Interpreter:
    """The viewer's ANSI interpreter over a tall page, with the console's attribute."""

    def __init__(self, fill_char=0, fill_attr=0):
        self.cells = [[(fill_char, fill_attr)] * COLS for _ in range(PAGE_ROWS)]
        self.written = set()
        self.attr = 0x07
        self.col = 1
        self.row = 1
        self.deepest = 0
        self.state = 0
        self.params = ""
        self.saved = (0, 0)
        self.used_finals = set()

    def put(self, ch):
        if 1 <= self.row <= PAGE_ROWS and 1 <= self.col <= COLS:
            self.cells[self.row - 1][self.col - 1] = (ch, self.attr)
            self.written.add((self.col, self.row))

    def writer(self, b):
        if b == 7:
            pass
        elif b == 8:
            if self.col > 1:
                self.col -= 1
                self.put(0x20)
            elif self.row > 1:
                self.row -= 1
                self.col = 80
                self.put(0x20)
        elif b == 10:
            self.attr &= 0x8F
            self.row += 1
        elif b == 11:
            self.col, self.row = 1, 1
        elif b == 12:
            self.attr &= 0x8F
            self.col, self.row = 1, 1
        elif b == 13:
            self.attr &= 0x8F
            self.col = 1
        else:
            self.put(b)
            self.col += 1
            if self.col == 81:
                self.col = 1
                self.row += 1
        self.deepest = max(self.deepest, self.row)

    def take(self):
        if ";" not in self.params:
            text, self.params = self.params, ""
        else:
            text, self.params = self.params.split(";", 1)
        return int(text) if text else 0

    def command(self, final):
        self.used_finals.add(final)
        if final in "ABCD":
            n = self.take() or 1
            if final == "A":
                self.row = max(1, self.row - n)
            elif final == "B":
                self.row = min(25, self.row + n)
            elif final == "C":
                self.col = min(80, self.col + n)
            else:
                self.col = max(1, self.col - n)
        elif final in "Hf":
            r = self.take() or 1
            c = self.take() or 1
            self.col, self.row = min(c, 80), min(r, 25)
        elif final == "J":
            for r in range(25):
                self.cells[r] = [(0x20, self.attr)] * COLS
            self.col, self.row = 1, 1
        elif final == "K":
            for c in range(self.col, 81):
                self.cells[self.row - 1][c - 1] = (0x20, self.attr)
                self.written.add((c, self.row))
        elif final == "m":
            if not self.params:
                self.params = "0"
            while self.params:
                self.rendition(self.take())
        elif final == "s":
            self.saved = (self.col & 0xFF, self.row & 0xFF)
        elif final == "u":
            self.col, self.row = self.saved

    def rendition(self, v):
        a = self.attr
        if v == 0:
            a = 0x07
        elif v == 1:
            a |= 0x08
        elif v == 5:
            a |= 0x80
        elif v == 7:
            a &= ~0x08
            a = (a & 0x88) | ((a & 7) << 4) | ((a >> 4) & 7)
        elif 30 <= v <= 37:
            a = (a & 0xF8) | ANSI_TO_PC[v - 30]
        elif 40 <= v <= 47:
            a = (a & 0x8F) | (ANSI_TO_PC[v - 40] << 4)
        self.attr = a & 0xFF

    def feed(self, b):
        if self.state == 0:
            if b == 27:
                self.state = 1
            elif b == 9:
                if self.col == 80:
                    self.col = 1
                    self.row += 1
                else:
                    self.col = (self.col // 8 + 1) * 8
            else:
                self.writer(b)
        elif self.state == 1:
            if b == 0x5B:
                self.state, self.params = 2, ""
            else:
                self.state = 0
        else:
            ch = chr(b)
            if ch in "0123456789;":
                if len(self.params) < 255:
                    self.params += ch
            elif ch == "?":
                pass
            else:
                if ch in "ABCDHfJKmsu":
                    self.command(ch)
                self.state, self.params = 0, ""


def load(data, interp):
    """The art loader: pieces up to a blank, an "m" or a line end; CR LF taken by the loader."""
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    pos = 0
    n = len(data)

    def at_line_end():
        return pos >= n or data[pos] == 13

    while pos < n and interp.deepest < ROW_LIMIT:
        while True:
            b = data[pos]
            pos += 1
            if b != 12:
                interp.feed(b)
            if at_line_end() or b in (0x20, 0x6D):
                break
        if at_line_end() and pos < n:
            pos += 1
            if pos < n and data[pos] == 10:
                pos += 1
            interp.row += 1
            interp.col = 1
    return interp


def feed_raw(data, interp):
    for b in data:
        interp.feed(b)
    return interp


def text_preview(interp, rows, colour):
    out = []
    for r in range(rows):
        line = []
        last = None
        for ch, attr in interp.cells[r]:
            if colour:
                if attr != last:
                    fg = VGA_RGB[attr & 15]
                    bg = VGA_RGB[(attr >> 4) & 7]
                    line.append("\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm" % (fg + bg))
                    last = attr
            line.append(cp437_char(ch))
        if colour:
            line.append("\x1b[0m")
        out.append("".join(line).rstrip() if not colour else "".join(line))
    return "\n".join(out)


def load_unifont():
    glyphs = {}
    path = "/usr/share/unifont/unifont.hex"
    with open(path) as f:
        for line in f:
            code, bits = line.strip().split(":")
            if len(bits) == 32:
                glyphs[int(code, 16)] = bytes.fromhex(bits)
    return glyphs


def write_png(path, interp, rows, first=0):
    glyphs = load_unifont()
    width, height = COLS * 8, (rows - first) * 16
    raw = bytearray()
    glyph_rows = []
    for b in range(256):
        glyph_rows.append(glyphs.get(ord(cp437_char(b)), bytes(16)))
    for r in range(first, rows):
        for y in range(16):
            raw.append(0)
            for ch, attr in interp.cells[r]:
                bits = glyph_rows[ch][y] if ch not in (0, 32) else 0
                fg = VGA_RGB[attr & 15]
                bg = VGA_RGB[(attr >> 4) & 7]
                for x in range(8):
                    raw.extend(fg if bits & (0x80 >> x) else bg)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def check_line_widths(data):
    """Lines whose visible text runs past column 79 (col 80 leaves an empty row before CR LF)."""
    problems = []
    body = data.split(b"\x1a")[0]
    for number, line in enumerate(body.split(b"\r\n"), 1):
        interp = Interpreter()
        feed_raw(line, interp)
        if interp.row > 1 or (interp.row == 1 and interp.col > 80):
            problems.append(number)
    return problems


# Screen image layouts: which cells may differ from a space in 07h, and in which attributes.
def layout_browser(col, row):
    if 15 <= row <= 21:
        return row in (20, 21) and col <= 2
    return True


def layout_title(col, row):
    return 10 <= row <= 16 and 25 <= col <= 57


def layout_formhead(col, row):
    if row > 11:
        return False
    last = 59 if row <= 7 else 68
    return 14 <= col <= last


LAYOUTS = {
    "browser": (layout_browser, 25, None),
    "title": (layout_title, 25, {0x07, 0x08, 0x0F}),
    "formhead": (layout_formhead, 11, {0x03, 0x05, 0x0B, 0x0D}),
}


def check_layout(name, data):
    allowed, rows, attrs = LAYOUTS[name]
    problems = []
    raw = feed_raw(data, Interpreter(0x20, 0x07))
    loaded = load(data, Interpreter(0x20, 0x07))
    if raw.cells[:25] != loaded.cells[:25]:
        problems.append("raw feed and loader give different pages")
    if raw.deepest > 25:
        problems.append("reaches row %d" % raw.deepest)
    for r in range(25, PAGE_ROWS):
        if any(cell != (0x20, 0x07) for cell in raw.cells[r]):
            problems.append("writes below row 25 (row %d)" % (r + 1))
            break
    visible = 0
    for r in range(1, 26):
        for c in range(1, 81):
            ch, attr = raw.cells[r - 1][c - 1]
            blank = ch == 0x20 and attr == 0x07
            if r > rows and not blank:
                problems.append("cell (%d,%d) outside the image's rows" % (c, r))
            elif not allowed(c, r) and not blank:
                problems.append("cell (%d,%d) should be a space in 07h, is %02X/%02X" %
                                (c, r, ch, attr))
            elif attrs is not None and ch != 0x20:
                visible += 1
                if attr not in attrs:
                    problems.append("cell (%d,%d) char %02X in attribute %02X" % (c, r, ch, attr))
            elif attrs is not None and ch == 0x20 and attr != 0x07:
                problems.append("cell (%d,%d) is a space in %02X, not 07h" % (c, r, attr))
    if name == "title":
        cols = [c for r in range(10, 17) for c in range(25, 58)
                if raw.cells[r - 1][c - 1][0] != 0x20]
        if cols and (min(cols) != 25 or max(cols) != 57):
            problems.append("logo spans columns %d-%d" % (min(cols), max(cols)))
    if name == "formhead":
        for r in range(1, 12):
            cols = [c for c in range(1, 81) if raw.cells[r - 1][c - 1][0] != 0x20]
            want = 59 if r <= 7 else 68
            if cols and max(cols) != want:
                problems.append("row %d reaches column %d, not %d" % (r, max(cols), want))
    return raw, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="+")
    parser.add_argument("--text", action="store_true")
    parser.add_argument("--colour", action="store_true")
    parser.add_argument("--png")
    parser.add_argument("--rows", help="FIRST:LAST, the rows of the PNG (from 1)")
    parser.add_argument("--layout", choices=sorted(LAYOUTS))
    args = parser.parse_args()
    status = 0
    for path in args.files:
        with open(path, "rb") as f:
            data = f.read()
        if args.layout:
            interp, problems = check_layout(args.layout, data)
            rows = LAYOUTS[args.layout][1]
            print("%s: %s layout, %s" % (path, args.layout,
                                         "ok" if not problems else "%d problems" % len(problems)))
            for problem in problems[:40]:
                print("  " + problem)
            status |= bool(problems)
        else:
            interp = load(data, Interpreter())
            rows = interp.deepest
            sauce = data[-128:] if data[-128:-123] == b"SAUCE" else None
            info = ""
            if sauce:
                title = sauce[7:42].decode("cp437").rstrip()
                author = sauce[42:62].decode("cp437").rstrip()
                lines = struct.unpack("<H", sauce[98:100])[0]
                info = ' SAUCE "%s" by "%s", %d lines' % (title, author, lines)
            wide = check_line_widths(data)
            print("%s: %d rows, finals %s%s" % (os.path.basename(path), rows,
                                                "".join(sorted(interp.used_finals)), info))
            if wide:
                print("  lines past column 79: %s" % wide[:20])
                status = 1
        if args.text:
            print(text_preview(interp, rows, args.colour))
        if args.png:
            first, last = 0, rows
            if args.rows:
                a, b = args.rows.split(":")
                first, last = int(a) - 1, min(rows, int(b))
            write_png(args.png, interp, last, first)
    return status


if __name__ == "__main__":
    sys.exit(main())
