#!/usr/bin/env python3
"""Author-time generator for the project's ANSI art (Python 3 standard library only).

Draws the gallery pieces and the three screen images on cell canvases and writes them as ANSI:
ESC[..m colour changes, ESC[nC over black gaps, ESC[0m at the end of every line so that no
background carries over a line end, CR LF line ends, and at most 79 visible columns a line.

  artgen.py [--only NAME ...] [ROOT]     writes ROOT/art/gallery/*.ans and ROOT/art/*.ans

The written .ans files are the sources of truth; they may be touched up by hand afterwards, and
this script is only re-run to start a piece over. It is not run by the build.
"""

import argparse
import math
import os
import random

ESC = "\x1b"
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

# Code page 437 bytes used in the drawings.
FULL, LOWER, LEFT, RIGHT, UPPER = 0xDB, 0xDC, 0xDD, 0xDE, 0xDF
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2
SHADES = [0x20, LIGHT, MEDIUM, DARK, FULL]
DOT, BULLET, SMALLSQ = 0xFA, 0xF9, 0xFE
DOUBLE = dict(h=0xCD, v=0xBA, tl=0xC9, tr=0xBB, bl=0xC8, br=0xBC, lt=0xCC, rt=0xB9)
SINGLE = dict(h=0xC4, v=0xB3, tl=0xDA, tr=0xBF, bl=0xC0, br=0xD9, lt=0xC3, rt=0xB4)


def attr(fg, bg=0, blink=False):
    return (fg & 15) | ((bg & 7) << 4) | (0x80 if blink else 0)


LOW_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
              "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
              "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")


def cp437(text):
    """Text in the drawing scripts is written in Unicode (box characters, arrows); store it as
    code page 437 bytes, the control range by its glyphs."""
    out = []
    for ch in text:
        if ch != " " and ch in LOW_GLYPHS:
            out.append(LOW_GLYPHS.index(ch))
        else:
            out += list(ch.encode("cp437"))
    return out


class Canvas:
    def __init__(self, width, height, fill=(0x20, 0x07)):
        self.width = width
        self.height = height
        self.cells = [[list(fill) for _ in range(width)] for _ in range(height)]

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def put(self, x, y, ch, a):
        if self.inside(x, y):
            self.cells[y][x] = [ch, a]

    def get(self, x, y):
        return self.cells[y][x]

    def text(self, x, y, s, a):
        for i, b in enumerate(cp437(s)):
            self.put(x + i, y, b, a)

    def centre(self, y, s, a, width=None):
        width = width or self.width
        self.text((width - len(s)) // 2, y, s, a)

    def fill(self, x, y, w, h, ch, a):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, ch, a)

    def box(self, x, y, w, h, a, style=DOUBLE, clear=None):
        if clear is not None:
            self.fill(x + 1, y + 1, w - 2, h - 2, 0x20, clear)
        for xx in range(x + 1, x + w - 1):
            self.put(xx, y, style["h"], a)
            self.put(xx, y + h - 1, style["h"], a)
        for yy in range(y + 1, y + h - 1):
            self.put(x, yy, style["v"], a)
            self.put(x + w - 1, yy, style["v"], a)
        self.put(x, y, style["tl"], a)
        self.put(x + w - 1, y, style["tr"], a)
        self.put(x, y + h - 1, style["bl"], a)
        self.put(x + w - 1, y + h - 1, style["br"], a)

    def blit(self, other, x, y, transparent=None):
        for yy in range(other.height):
            for xx in range(other.width):
                cell = other.cells[yy][xx]
                if transparent is not None and transparent(cell):
                    continue
                self.put(x + xx, y + yy, cell[0], cell[1])


def is_blank(cell):
    """Cells that show as plain black: the viewer's cleared page looks the same."""
    ch, a = cell
    bg = (a >> 4) & 7
    if bg != 0:
        return False
    if ch in (0x00, 0x20, 0xFF):
        return True
    return (a & 15) == 0 and a & 0x80 == 0


def sgr(old, new):
    """The shortest ESC[..m that turns attribute old into new, as the viewer applies it."""
    if old == new:
        return ""
    parts = []
    cur = old
    if (old & 0x08 and not new & 0x08) or (old & 0x80 and not new & 0x80):
        parts.append("0")
        cur = 0x07
    if new & 0x08 and not cur & 0x08:
        parts.append("1")
    if new & 0x80 and not cur & 0x80:
        parts.append("5")
    if (new & 7) != (cur & 7):
        parts.append(str(30 + PC_TO_ANSI[new & 7]))
    if ((new >> 4) & 7) != ((cur >> 4) & 7):
        parts.append(str(40 + PC_TO_ANSI[(new >> 4) & 7]))
    return ESC + "[" + ";".join(parts) + "m"


def encode_line(row, start_attr=0x07, blank=is_blank, gap=4):
    """One row of cells as text; returns the bytes and the attribute in force at its end."""
    last = len(row)
    while last > 0 and blank(row[last - 1]):
        last -= 1
    out = bytearray()
    cur = start_attr
    x = 0
    while x < last:
        if blank(row[x]):
            run = x
            while run < last and blank(row[run]):
                run += 1
            if run - x >= gap:
                out += (ESC + "[%dC" % (run - x)).encode()
                x = run
                continue
            # short gaps: spaces in the current background when it is black, else in 07h
            for _ in range(x, run):
                if (cur >> 4) & 7:
                    out += sgr(cur, 0x07).encode()
                    cur = 0x07
                out.append(0x20)
            x = run
            continue
        ch, a = row[x]
        # bytes the interpreter acts on (BEL, BS, TAB, LF, VT, FF, CR, EOF, ESC) are not glyphs
        assert ch not in (7, 8, 9, 10, 11, 12, 13, 26, 27), "control byte %d in a drawing" % ch
        out += sgr(cur, a).encode()
        cur = a
        out.append(ch)
        x += 1
    return bytes(out), cur


def encode(canvas, blank=is_blank):
    """Gallery form: one line per row, each ending in ESC[0m (when needed) and CR LF."""
    out = bytearray()
    rows = list(canvas.cells)
    while rows and all(blank(cell) for cell in rows[-1]):
        rows.pop()  # an empty last line would still count as a row of the picture
    for row in rows:
        data, cur = encode_line(row, 0x07, blank)
        out += data
        if cur != 0x07:
            out += (ESC + "[0m").encode()
        out += b"\r\n"
    return bytes(out)


def encode_screen(canvas, rows):
    """Screen-image form: every row placed with ESC[row;colH over a page of spaces in 07h.

    Cells that are spaces in 07h are never written, so the source draws exactly the picture's
    cells, never wraps past column 80 and never reaches row 26, whether it is fed with or
    without the loader's line-end handling."""
    def plain(cell):
        return cell[0] == 0x20 and cell[1] == 0x07

    out = bytearray()
    for y in range(rows):
        row = canvas.cells[y]
        if all(plain(c) for c in row):
            continue
        first = next(i for i, c in enumerate(row) if not plain(c))
        last = max(i for i, c in enumerate(row) if not plain(c))
        if y == 24 and last == 79:
            raise ValueError("row 25, column 80 would move the cursor to row 26")
        out += (ESC + "[%d;%dH" % (y + 1, first + 1)).encode()
        data, cur = encode_line(row[first:last + 1], 0x07, plain, gap=1)
        out += data
        if cur != 0x07:
            out += (ESC + "[0m").encode()
        out += b"\r\n"
    # no line end after the last row drawn: the source ends where its picture does
    return bytes(out[:-2]) if out.endswith(b"\r\n") else bytes(out)


# ---------------------------------------------------------------------------------------------
# Pixels drawn with half blocks: each cell holds two square pixels, top and bottom.

DIM = {8: 0, 9: 1, 10: 2, 11: 3, 12: 4, 13: 5, 14: 6, 15: 7}


def pixels_to_canvas(px, canvas=None, x0=0, y0=0):
    """px[y][x] is a colour 0-15 or None (leave the cell). Bright colours cannot be a
    background, so a cell with two different bright pixels dims its bottom one."""
    h = len(px)
    w = len(px[0])
    if canvas is None:
        canvas = Canvas(w, (h + 1) // 2)
    for cy in range(0, h, 2):
        for x in range(w):
            top = px[cy][x]
            bot = px[cy + 1][x] if cy + 1 < h else top
            if top is None and bot is None:
                continue
            if top is None:
                top = 0
            if bot is None:
                bot = 0
            if top == bot:
                cell = (FULL, attr(top)) if top >= 8 else (0x20, attr(7, top))
                if top == 0:
                    cell = (0x20, 0x07)
            elif top < 8:
                cell = (LOWER, attr(bot, top))
            elif bot < 8:
                cell = (UPPER, attr(top, bot))
            else:
                cell = (UPPER, attr(top, DIM[bot]))
            canvas.put(x0 + x, y0 + cy // 2, cell[0], cell[1])
    return canvas


def blank_pixels(w, h, c=None):
    return [[c] * w for _ in range(h)]


# A 5x7 capital font for headings, drawn with half blocks or shades.
FONT5 = {
    "A": ".###.#...##...#######...##...##...#", "B": "####.#...#####.#...##...##...#####.",
    "C": ".####" + "#...." * 5 + ".####", "D": "####.#...##...##...##...##...#####.",
    "E": "######....####.#....#....#....#####", "F": "######....####.#....#....#....#....",
    "G": ".###.#...##....#.####...##...#.###.", "H": "#...##...#######...##...##...##...#",
    "I": "#####..#....#....#....#....#..#####", "J": "....#....#....#....##...##...#.###.",
    "K": "#...##..#.###..#..#.#...##...##...#", "L": "#....#....#....#....#....#....#####",
    "M": "#...###.###.#.##...##...##...##...#", "N": "#...###..##.#.##..###...##...##...#",
    "O": ".###.#...##...##...##...##...#.###.", "P": "####.#...##...#####.#....#....#....",
    "Q": ".###.#...##...##...##.#.##..#..##.#", "R": "####.#...##...#####.#..#.#...##...#",
    "S": ".#####....#.....###.....#....######", "T": "#####..#....#....#....#....#....#..",
    "U": "#...##...##...##...##...##...#.###.", "V": "#...##...##...##...#.#.#..#.#...#..",
    "W": "#...##...##...##...##.#.###.###...#", "X": "#...#.#.#...#...#.#.#...##...##...#",
    "Y": "#...#.#.#...#....#....#....#....#..", "Z": "#####....#...#...#...#...#....#####",
    "0": ".###.#..###.#.###..##...##...#.###.", "1": "..#...##....#....#....#....#...###.",
    "2": ".###.#...#....#...#...#...#...#####", "3": "####.....#....#.###.....#....#####.",
    "4": "#...##...##...######....#....#....#", "5": "######....####.....#....#....#####.",
    "6": ".###.#....####.#...##...##...#.###.", "7": "#####....#...#...#....#....#....#..",
    "8": ".###.#...##...#.###.#...##...#.###.", "9": ".###.#...##...#.####....#....#.###.",
    " ": "." * 35, "-": "." * 15 + "#####" + "." * 15, ".": "." * 30 + "..#..",
    "!": "..#....#....#....#....#.........#..", "'": "..#....#....." + "." * 22,
    "&": ".##..#..#.#.#...#...#.#.##..#..##.#",
}


def font5_pixels(text, colour_at, spacing=1):
    """Pixels of text in FONT5; colour_at(x, y) gives each lit pixel's colour."""
    width = len(text) * (5 + spacing) - spacing
    px = blank_pixels(width, 7)
    for i, ch in enumerate(text.upper()):
        glyph = FONT5[ch]
        for gy in range(7):
            for gx in range(5):
                if glyph[gy * 5 + gx] == "#":
                    x = i * (5 + spacing) + gx
                    px[gy][x] = colour_at(x, gy)
    return px


def put_pixels(dst, src, x0, y0):
    for y, row in enumerate(src):
        for x, c in enumerate(row):
            if c is not None and 0 <= y0 + y < len(dst) and 0 <= x0 + x < len(dst[0]):
                dst[y0 + y][x0 + x] = c


def shade_text(canvas, x, y, text, fg, bg=0, ch=FULL, shadow=None):
    """Text in FONT5 at cell resolution: one cell per pixel, optional shadow one cell down-right."""
    for i, letter in enumerate(text.upper()):
        glyph = FONT5[letter]
        for gy in range(7):
            for gx in range(5):
                if glyph[gy * 5 + gx] == "#":
                    cx, cy = x + i * 6 + gx, y + gy
                    if shadow is not None:
                        sx, sy = cx + 1, cy + 1
                        if canvas.inside(sx, sy) and canvas.get(sx, sy)[0] != ch:
                            canvas.put(sx, sy, shadow[0], shadow[1])
                    c = fg(gx + i * 6, gy) if callable(fg) else fg
                    canvas.put(cx, cy, ch, attr(c, bg))


# ---------------------------------------------------------------------------------------------
# Noise for landscapes.

def value_noise(seed, length, scale, octaves=3):
    rng = random.Random(seed)
    total = [0.0] * length
    amp = 1.0
    norm = 0.0
    for octave in range(octaves):
        step = max(1, int(scale / (2 ** octave)))
        points = [rng.random() for _ in range(length // step + 3)]
        for x in range(length):
            i, f = divmod(x / step, 1)
            i = int(i)
            f = f * f * (3 - 2 * f)
            total[x] += amp * (points[i] * (1 - f) + points[i + 1] * f)
        norm += amp
        amp *= 0.5
    return [t / norm for t in total]


# Dithered ramps: (char, fg, bg) steps from one colour to the next, for gradients in cells.
def ramp(colours):
    steps = []
    for a, b in zip(colours, colours[1:]):
        bg, fg = a, b
        if bg >= 8 and fg < 8:
            bg, fg = fg, bg
            seq = [(FULL, bg, 0), (DARK, bg, fg), (MEDIUM, bg, fg), (LIGHT, bg, fg)]
        elif bg >= 8:
            seq = [(FULL, bg, 0), (MEDIUM, fg, DIM.get(bg, bg))]
        else:
            seq = [(0x20, 7, bg), (LIGHT, fg, bg), (MEDIUM, fg, bg), (DARK, fg, bg)]
        steps += seq
    last = colours[-1]
    steps.append((FULL, last, 0) if last >= 8 else (0x20, 7, last))
    return steps


def ramp_cell(steps, t):
    t = min(max(t, 0.0), 0.9999)
    ch, fg, bg = steps[int(t * len(steps))]
    if ch == 0x20 and bg == 0:
        return (0x20, 0x07)
    return (ch, attr(fg, bg))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------------
# Screen images.

def template(canvas, x0, y0, rows, colours, keep=" "):
    """Draws rows of template text; colours maps each template character to an attribute
    (or gives a per-row function). Characters in keep leave the canvas as it is."""
    for y, line in enumerate(rows):
        for x, ch in enumerate(line):
            if ch in keep:
                continue
            a = colours(ch, x, y) if callable(colours) else colours[ch]
            canvas.put(x0 + x, y0 + y, cp437(ch)[0], a)


def make_title():
    # "wug" in dollars, 33 columns by 7 rows, with double-line corners; white at the top,
    # grey in the middle, dark grey at the foot.
    logo = [
        "$$       $$  $$     $$   $$$$$$$$",
        "$$       $$  $$     $$  $$$    $$",
        "$$  $$$  $$  $$     $$  $$     $$",
        "$$ $$ $$ $$  $$     $$  $$$    $$",
        "$$$$   $$$$  $$$   $$$   $$$$$$$$",
        "$$$     $$$  ╚$$$$$$$╝         $$",
        "╚═       ═╝              $$$$$$╝ ",
    ]
    shades = [0x0F, 0x0F, 0x07, 0x07, 0x07, 0x08, 0x08]
    c = Canvas(80, 25)
    template(c, 24, 9, logo,
             lambda ch, x, y: 0x08 if ch in "╔╗╚╝═" else shades[y])
    return c


def styled_bitmap(canvas, x0, y0, bitmap, body, edge, shadow, limit=80):
    """Letters from a bitmap in the "$s#" style: body cells as "$", cells with an open side to
    the right as "s", and a "#" shadow one cell down and right, kept left of column limit."""
    h = len(bitmap)
    w = max(len(r) for r in bitmap)
    grid = [r.ljust(w) for r in bitmap]

    def lit(x, y):
        return 0 <= y < h and 0 <= x < w and grid[y][x] == "X"

    for y in range(h + 1):
        for x in range(w + 1):
            cx, cy = x0 + x, y0 + y
            if cx > limit - 1:
                continue
            if lit(x, y):
                if not lit(x + 1, y):
                    canvas.put(cx, cy, ord("s"), edge)
                else:
                    canvas.put(cx, cy, ord("$"), body)
            elif lit(x - 1, y - 1) and cy < canvas.height:
                canvas.put(cx, cy, ord("#"), shadow)


def make_formhead():
    wug = [
        "XXX........XXX    XXX......XXX    .XXXXXXX.XXX",
        "XXX........XXX    XXX......XXX    XXXX...XXXXX",
        "XXX...XX...XXX    XXX......XXX    XXX......XXX",
        "XXX..XXXX..XXX    XXX......XXX    XXXX...XXXXX",
        "XXXXXX..XXXXXX    XXXX....XXXX    .XXXXXXX.XXX",
        ".XXXX....XXXX.    .XXXXXXXXXX.    .........XXX",
        "                                  .XXXXXXXXXX.",
    ]
    c = Canvas(80, 11)
    # rows 1-7: the letters in columns 14-59, their shadow on row 7
    styled_bitmap(c, 13, 0, wug, 0x0D, 0x05, 0x03, limit=59)
    # rows 8-11: a banner across columns 14-68
    width = 55
    words = "m e m b e r s h i p   a p p l i c a t i o n"
    c.text(13, 7, "s" + "$" * (width - 2) + "s", 0x0B)
    c.text(13, 8, "$$", 0x0B)
    c.text(13 + width - 2, 8, "$$", 0x0B)
    c.text(13 + (width - len(words)) // 2, 8, words, 0x0D)
    c.text(13, 9, "s" + "$" * (width - 2) + "s", 0x03)
    c.text(13, 10, " " + "#" * (width - 1), 0x05)
    plain_spaces(c)
    return c


def mosaic_letters(canvas, x0, y0, text, palette, seed):
    """FONT5 text as mosaic: every lit pixel is a tile two cells wide, full block and left half
    block, so a thin dark joint runs between tiles; tile colours are drawn from the palette."""
    rng = random.Random(seed)
    for i, letter in enumerate(text):
        glyph = FONT5[letter]
        for gy in range(7):
            for gx in range(5):
                if glyph[gy * 5 + gx] != "#":
                    continue
                x = x0 + i * 11 + gx * 2
                y = y0 + gy
                rows = palette[i % len(palette)]
                colour = rows[gy] if rng.random() < 0.75 else rows[min(6, gy + 1)]
                if rng.random() < 0.08:
                    colour = 15  # a glint on the odd tile
                canvas.put(x, y, FULL, attr(colour))
                canvas.put(x + 1, y, LEFT, attr(colour))
                # a dark half tile under the foot of each stroke, as its shadow
                below = gy == 6 or glyph[(gy + 1) * 5 + gx] != "#"
                if below and canvas.inside(x + 1, y + 1) and canvas.get(x + 1, y + 1)[0] == 0x20:
                    canvas.put(x + 1, y + 1, UPPER, attr(1))


def scatter_tiles(canvas, rows, density, palette, rng, cols=range(80), chars=(UPPER, LOWER)):
    for y in rows:
        for x in cols:
            if rng.random() < density(x, y):
                canvas.put(x, y, rng.choice(chars), attr(rng.choice(palette)))


def make_browser():
    c = Canvas(80, 25)
    rng = random.Random(1994)
    cool = [9, 11, 3, 1, 5, 13]
    # rows 1-2: tiles thinning out from the top edge
    scatter_tiles(c, (0, 1), lambda x, y: 0.4 - 0.28 * y, [1, 9, 3, 11, 5], rng)
    # rows 3-9: the name in mosaic, light at the top and deep blue at the foot
    palette = [[11, 11, 11, 11, 3, 3, 1], [9, 9, 9, 9, 9, 1, 1], [13, 13, 13, 13, 5, 5, 5]]
    mosaic_letters(c, 2, 2, "TESSERA", palette, 7)
    # rows 10-11: loose tiles under the name
    scatter_tiles(c, (10, 11), lambda x, y: 0.12 if y == 10 else 0.05, [1, 5, 9, 3], rng,
                  chars=(UPPER, LOWER, SMALLSQ))
    c.centre(11, "a n s i   a r t   v i e w e r", 0x07)
    c.text(27 + 31, 11, "wug", 0x0D)
    # row 14: the heading of the list, its columns over the row text's fields
    for x in range(80):
        c.put(x, 13, 0xC4, 0x08)
    c.text(2, 13, " name ", 0x0B)
    c.text(18, 13, " title ", 0x0B)
    c.text(55, 13, " author ", 0x0B)
    c.put(0, 13, 0xDA, 0x08)
    # rows 20-25: tiles heaped in the bottom left corner, spilling up into columns 1-2
    c.put(0, 19, LOWER, attr(1))
    c.put(0, 20, FULL, attr(9))
    c.put(1, 20, LOWER, attr(3))
    for x in range(80):
        c.put(x, 21, 0xC4, 0x08)
    heap = [(0, 21, FULL, 3), (1, 21, FULL, 1), (2, 21, LOWER, 9), (0, 22, FULL, 11),
            (1, 22, FULL, 9), (2, 22, FULL, 3), (3, 22, LOWER, 1), (4, 22, LOWER, 5),
            (0, 23, FULL, 9), (1, 23, FULL, 3), (2, 23, FULL, 13), (3, 23, FULL, 1),
            (4, 23, FULL, 9), (5, 23, LOWER, 3), (6, 23, LOWER, 1)]
    for x, y, ch, colour in heap:
        c.put(x, y, ch, attr(colour))
    keys = [("↑↓", " move  "), ("pgup pgdn", " page  "), ("home end", " ends  "),
            ("enter", " open  "), ("esc", " quit")]
    x = 10
    for key, what in keys:
        c.text(x, 22, key, 0x0F)
        x += len(key)
        c.text(x, 22, what, 0x07)
        x += len(what)
    # row 25: a floor of tiles with the credit and the version label
    for x in range(79):
        if rng.random() < 0.6:
            c.put(x, 24, rng.choice((UPPER, LOWER, FULL)), attr(rng.choice([1, 1, 5, 9, 3])))
    c.text(7, 24, " a wug production ", 0x03)
    c.text(73, 24, " v2.0 ", 0x0F)
    for x in range(80):
        if c.get(x, 23)[0] == 0x20 and rng.random() < 0.15 and x > 8:
            c.put(x, 23, LOWER, attr(rng.choice([1, 5, 3])))
    for y in range(14, 21):
        for x in range(80):
            if not (y in (19, 20) and x < 2):
                c.put(x, y, 0x20, 0x07)
    return c


def plain_spaces(canvas):
    for row in canvas.cells:
        for cell in row:
            if cell[0] == 0x20 and cell[1] & 0x70 == 0:
                cell[1] = 0x07




# ---------------------------------------------------------------------------------------------
# Gallery pieces. Every piece is 79 columns wide.

W = 79

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dither(stops, t, x, y):
    """Ordered dithering along a list of colours; t runs from 0 to 1."""
    t = min(max(t, 0.0), 1.0) * (len(stops) - 1)
    i = min(int(t), len(stops) - 2)
    f = t - i
    return stops[i + 1] if f * 16 > BAYER4[y % 4][x % 4] + 0.5 else stops[i]


def disc(px, cx, cy, r, colour_at):
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            if 0 <= y < len(px) and 0 <= x < len(px[0]):
                d = math.hypot(x - cx, y - cy)
                if d <= r:
                    c = colour_at(x, y, d)
                    if c is not None:
                        px[y][x] = c


def wug_shape(x, y):
    """Signed membership of the big lowercase "wug": x, y in pixels of a 66 x 27 box."""
    t = 5  # stroke
    def u_shape(ux, width, height):
        r = width / 2
        cx = ux + r - 0.5
        if ux <= x < ux + t and 0 <= y < height - r:
            return True
        if ux + width - t <= x < ux + width and 0 <= y < height - r:
            return True
        if y >= height - r:
            d = math.hypot(x - cx, y - (height - r))
            return r - t <= d < r and y < height
        return False

    height = 20
    if x < 29:  # w: two bowls sharing the middle stem
        return u_shape(0, 16, height) or u_shape(12, 17, height) and not (x < 16 and y < 4)
    if x < 48:  # u
        return u_shape(31, 17, height) or (43 <= x < 48 and 0 <= y < height)
    gx = 50
    cx, cy, r = gx + 8, 8.5, 8.5
    d = math.hypot(x - cx, y - cy)
    if r - t <= d < r and y <= 17:
        return True
    if gx + 16 - t < x <= gx + 16 and 0 <= y < 22:
        return True
    if y >= 17:  # the tail
        d = math.hypot(x - cx, y - 19.5)
        return r - t + 1 <= d < r - 0.5 and y >= 20 and x >= gx + 2
    return False


def big_wug(px, x0, y0, stops, shadow=1):
    h, w = 27, 66
    for y in range(h + 2):
        for x in range(w + 2):
            if wug_shape(x - 2, y - 2) and not wug_shape(x, y):
                if 0 <= y0 + y < len(px) and 0 <= x0 + x < len(px[0]):
                    px[y0 + y][x0 + x] = shadow
    for y in range(h):
        for x in range(w):
            if wug_shape(x, y):
                edge = not wug_shape(x - 1, y - 1)
                c = dither(stops, min(1.0, y / 21), x, y)  # the g's tail keeps the foot colour
                if edge and y < 18:
                    c = 15
                px[y0 + y][x0 + x] = c


def starfield(canvas, rng, rows, density, cols=range(W)):
    for y in rows:
        for x in cols:
            if canvas.get(x, y)[0] == 0x20 and rng.random() < density:
                ch, a = rng.choice([(DOT, 0x08), (DOT, 0x07), (BULLET, 0x08), (ord("."), 0x07),
                                    (ord("*"), 0x0F), (DOT, 0x01), (ord("+"), 0x08)])
                canvas.put(x, y, ch, a)


def make_wuglogo():
    rng = random.Random(25)
    c = Canvas(W, 25)
    starfield(c, rng, range(1, 24), 0.05)
    px = blank_pixels(W, 50)
    big_wug(px, 6, 8, [11, 11, 3, 9, 9, 1])
    # a small crescent moon in the top right corner
    disc(px, 74, 6, 3.5, lambda x, y, d: 14 if math.hypot(x - 75.5, y - 5) > 3 else None)
    pixels_to_canvas(px, c)
    c.box(0, 0, W, 25, 0x09, DOUBLE)
    c.text(3, 0, " w u g ", 0x0F)
    c.text(11, 0, "═ ansi · ascii · hsc tunes · since 1994 ", 0x0B)
    c.text(3, 21, "wug 1s 1nsan3", 0x0D)
    c.text(3, 22, "members · boards · art packs: see WUG.NFO", 0x07)
    c.text(55, 22, "whq: the crypt of wug", 0x03)
    c.text(60, 24, " zer0kool/wug ", 0x08)
    return encode(c)


def make_nightfall():
    rng = random.Random(60)
    wpx, hpx = W, 120
    px = blank_pixels(wpx, hpx, 0)
    horizon = 70
    sky = [0, 0, 1, 5, 4, 6]
    for y in range(horizon):
        for x in range(wpx):
            px[y][x] = dither(sky, (y / 62) ** 1.3, x, y)
    # stars in the dark part of the sky
    for _ in range(80):
        x, y = rng.randrange(wpx), rng.randrange(40)
        px[y][x] = rng.choice([15, 7, 7, 8, 11])
    # the moon: a crescent
    disc(px, 58, 16, 7, lambda x, y, d: (15 if d < 5 else 7)
         if math.hypot(x - 61, y - 14) > 6 else None)
    # mountain ranges, far to near
    ranges = [(1, 58, 16, 9, 1), (2, 65, 9, 7, 8), (3, 70, 5, 5, 0)]
    ridges = []
    for seed, base, amp, scale, colour in ranges:
        n = value_noise(seed, wpx, scale)
        ridge = [int(base - amp * v) for v in n]
        ridges.append((ridge, colour))
        for x in range(wpx):
            for y in range(ridge[x], horizon):
                if y >= 0:
                    px[y][x] = colour
        # snow on the far peaks
        if colour == 1:
            for x in range(wpx):
                if ridge[x] < base - amp * 0.72:
                    px[ridge[x]][x] = 7
    # pines on the nearest hill
    for x in range(2, wpx - 2, 1):
        if rng.random() < 0.18:
            top = ridges[2][0][x] - rng.randrange(4, 9)
            for y in range(top, horizon):
                half = (y - top) // 3
                for dx in range(-half, half + 1):
                    if 0 <= x + dx < wpx and y >= 0:
                        px[y][x + dx] = 0
    # the lake: the scene mirrored, darker and rippled, with the moon's path on it
    darker = {15: 7, 7: 8, 11: 3, 13: 5, 6: 4, 4: 5, 5: 1, 1: 1, 0: 0, 8: 0}
    lake_end = 102
    for y in range(horizon, lake_end):
        src = 2 * horizon - y - 1
        shift = int(2 * math.sin(y * 0.9))
        for x in range(wpx):
            c = px[src][min(wpx - 1, max(0, x + shift))]
            px[y][x] = darker.get(c, 1)
            if abs(x - 58 - shift) < 1 + (y - horizon) // 8 and (x + y) % 3 == 0:
                px[y][x] = 15 if y < horizon + 10 else 7
    for y in range(lake_end, hpx):
        for x in range(wpx):
            px[y][x] = 0
    for x in range(wpx):
        for y in range(lake_end, lake_end + 3):
            if rng.random() < 0.5:
                px[y][x] = rng.choice([8, 6, 0])
    title = font5_pixels("nightfall", lambda x, y: [15, 14, 14, 6, 6, 4, 4][y])
    put_pixels(px, title, (wpx - len(title[0])) // 2, 107)
    c = pixels_to_canvas(px)
    c.text(2, 59, "mistral/wug", 0x08)
    c.text(W - 18, 59, "for the crypt bbs", 0x08)
    return encode(c)


def brick_wall(canvas, x0, y0, w, h, rng, dark=4, light=12):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            offset = 3 if (y // 1) % 2 else 0
            if (x + offset) % 6 == 0:
                canvas.put(x, y, 0xB3, attr(8, dark))
            else:
                ch = rng.choice([0x20, 0x20, LIGHT, LIGHT, MEDIUM])
                canvas.put(x, y, ch, attr(rng.choice([dark, 8, 6]) if ch != 0x20 else 7, dark))


def neon_text(canvas, x0, y0, text, colour, blink=False):
    for i, letter in enumerate(text.upper()):
        glyph = FONT5[letter]
        for gy in range(7):
            for gx in range(5):
                if glyph[gy * 5 + gx] == "#":
                    canvas.put(x0 + i * 7 + gx, y0 + gy, FULL, attr(colour, 0, blink))
                    # a soft glow around every tube
                    for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)):
                        nx, ny = x0 + i * 7 + gx + dx, y0 + gy + dy
                        if canvas.inside(nx, ny) and canvas.get(nx, ny)[0] in (0x20, LIGHT,
                                                                              MEDIUM, 0xB3):
                            canvas.put(nx, ny, LIGHT, attr(colour & 7 or 1, 0))


def make_neon():
    rng = random.Random(5)
    c = Canvas(W, 30)
    # night sky with blinking stars above the roof line
    for y in range(0, 5):
        for x in range(W):
            if rng.random() < 0.07:
                c.put(x, y, rng.choice([ord("*"), DOT, ord("+"), BULLET]),
                      attr(rng.choice([15, 14, 11, 7]), 0, rng.random() < 0.5))
    c.fill(0, 5, W, 1, UPPER, attr(8, 0))
    brick_wall(c, 0, 6, W, 20, rng)
    # the sign's black board, then the lettering in bright tubes
    c.box(5, 7, 69, 11, attr(8, 0), SINGLE, clear=0x07)
    neon_text(c, 8, 9, "wug", 13)
    neon_text(c, 33, 9, "bbs", 11)
    # a blinking arrow and the opening hours
    c.text(57, 9, "►►►", attr(14, 0, True))
    c.text(57, 11, "OPEN", attr(12, 0, True))
    c.text(57, 12, "24 HRS", attr(10, 0))
    c.text(57, 14, "ansi", attr(15, 0))
    c.text(57, 15, "ascii", attr(9, 0))
    # a lit window and a door
    c.box(8, 19, 14, 6, attr(8, 4), SINGLE)
    c.fill(9, 20, 12, 4, MEDIUM, attr(14, 6))
    c.text(11, 21, "~ ~ ~", attr(14, 6))
    c.box(30, 19, 10, 7, attr(8, 4), SINGLE)
    c.fill(31, 20, 8, 6, 0x20, attr(7, 0))
    c.put(37, 23, BULLET, attr(14, 0))
    c.box(48, 19, 24, 6, attr(8, 4), DOUBLE)
    c.fill(49, 20, 22, 4, 0x20, attr(7, 1))
    c.text(50, 20, "dial in:", attr(11, 1))
    c.text(50, 21, "+1-555-0163", attr(15, 1))
    c.text(50, 22, "14.4k · 24h · 2 nodes", attr(7, 1))
    c.put(70, 20, 0xFE, attr(10, 1, True))
    # the pavement and the credit
    c.fill(0, 26, W, 1, UPPER, attr(8, 7))
    for x in range(0, W, 8):
        c.put(x, 27, 0xC4, 0x08)
        c.put(x + 1, 27, 0xC4, 0x08)
    c.text(2, 28, "neon nights", 0x0D)
    c.text(W - 13, 28, "h4lcyon/wug", 0x0B)
    return encode(c)


def panel(c, y, lines, title=None, width=61, colour=0x0B):
    x = (W - width) // 2
    c.box(x, y, width, len(lines) + 2, colour, DOUBLE, clear=0x07)
    if title:
        c.text(x + 3, y, " " + title + " ", 0x0F)
    for i, (text, a) in enumerate(lines):
        c.text(x + 3, y + 1 + i, text, a)
    return y + len(lines) + 2


def make_tower():
    rows = 255
    c = Canvas(W, rows)
    stops = [0, 0, 1, 5, 1, 1, 3, 3, 9, 1, 0, 0]
    for y in range(rows):
        for x in range(W):
            v = (math.sin(x * 0.11 + y * 0.05) + math.sin(y * 0.09 - x * 0.04) +
                 math.sin(math.hypot(x - 40, (y % 60) * 1.3 - 30) * 0.17)) / 6 + 0.5
            col = dither(stops, v, x, y)
            nxt = dither(stops, v + 0.06, x + 1, y)
            if col == nxt:
                c.put(x, y, 0x20 if col < 8 else FULL, attr(7, col) if col < 8 else attr(col))
            else:
                lo, hi = (col, nxt) if col < 8 else (nxt, col)
                if lo >= 8:
                    lo = DIM[lo]
                c.put(x, y, MEDIUM, attr(hi, lo))
    px = blank_pixels(W, 34)
    big_wug(px, 6, 3, [15, 11, 11, 3, 9, 9])
    # a black rim around the letters keeps them clear of the plasma
    lit = [(x, y) for y in range(len(px)) for x in range(W) if px[y][x] is not None]
    for x, y in lit:
        for dy in range(-2, 3):
            for dx in range(-2, 3):
                if 0 <= y + dy < len(px) and 0 <= x + dx < W and px[y + dy][x + dx] is None:
                    px[y + dy][x + dx] = 0
    pixels_to_canvas(px, c, 0, 1)
    history = [
        "wug started on a single node board in the winter of",
        "1994, when three painters who were tired of waiting",
        "for other groups' packs began trading their own.", "",
        "the name means nothing. ask five members and you", "will hear five stories, all of them wrong.", "",
        "since then: monthly packs, a music disk, two", "art parties, and a great many late phone bills.",
    ]
    roster = [("zer0kool", "ansi, founder"), ("mistral", "ansi, landscapes"),
              ("h4lcyon", "ansi, logos"), ("qbit", "ascii"), ("nyx", "hsc tunes"),
              ("dr00py", "coder"), ("skrypt", "courier, packs"), ("ember", "ansi, trial")]
    boards = [("the crypt of wug", "+1-555-0163", "whq"), ("static gardens", "+1-555-0117", "dist"),
              ("the low road", "+1-555-0142", "dist")]
    packs = [("wug-0295.zip", "the first pack, 14 files"), ("wug-0895.zip", "summer of blocks"),
             ("wug-1295.zip", "the frost pack"), ("wugmusic.zip", "nine hsc tunes by nyx"),
             ("wug-0696.zip", "the one with the tower")]
    greets = ["all the painters who keep the scene in colour,",
              "every sysop who ever gave us a free node,", "and you, for scrolling this far."]
    panels = [
        ("wug presents", [("t h e   t o w e r   o f   w u g", 0x0D), ("", 7),
                          ("255 rows of wug, as deep as the viewer goes.", 0x07),
                          ("scroll down, floor by floor.", 0x07)], 0x0B),
        ("the story so far", [(t, 0x07) for t in history], 0x0B),
        ("members", [("%-12s %s" % m, 0x0B if i % 2 else 0x03) for i, m in enumerate(roster)],
         0x0B),
        ("packs", [("%-14s %s" % p, 0x07) for p in packs], 0x0D),
        ("boards", [("%-20s %-14s %s" % b, 0x0E if b[2] == "whq" else 0x07) for b in boards],
         0x0B),
        ("greets", [(g, 0x07) for g in greets], 0x0B),
        ("join", [("want in? run ENLIST.EXE and send wug.app", 0x0F),
                  ("to the sysop of the crypt of wug.", 0x0F)], 0x0D),
    ]
    top, bottom = 20, rows - 8
    height = sum(len(p[1]) + 2 for p in panels)
    gap = (bottom - top - height) // (len(panels) - 1)
    y = top
    for title, lines, colour in panels:
        y = panel(c, y, lines, title, colour=colour) + gap
    # floor numbers down the left edge, every twenty rows
    for floor, fy in enumerate(range(rows - 21, 0, -20)):
        c.text(1, fy, " %02d " % floor, 0x0E)
    c.text(W - 21, rows - 3, " ground floor ↓ ", 0x0F)
    c.text(2, rows - 3, " qbit + zer0kool ", 0x0B)
    # row 255: one colour and no blank, since the viewer stops right after its first piece
    c.fill(0, rows - 1, W, 1, DARK, attr(9, 0))
    return encode(c)


def make_descent():
    """120 rows: from the sky over the city down through the ground to the core."""
    rng = random.Random(120)
    hpx = 240
    px = blank_pixels(W, hpx, 0)
    # daylight sky, a sun and drifting clouds
    for y in range(56):
        for x in range(W):
            px[y][x] = dither([1, 9, 11], y / 60, x, y)
    disc(px, 16, 14, 7, lambda x, y, d: 15 if d < 4.5 else 14)
    for cx, cy, scale in ((46, 10, 1.0), (66, 22, 0.8), (28, 34, 0.7), (8, 44, 0.6)):
        for dx, dy, r in ((0, 0, 5), (6, 1, 4), (-6, 1, 4), (3, -3, 4), (-2, -2, 3)):
            disc(px, cx + dx * scale, cy + dy * scale, r * scale,
                 lambda x, y, d: 15 if y < cy + 1 else 7)
    # the skyline: towers with lit windows
    street = 96
    x = 0
    while x < W:
        w = rng.randrange(5, 11)
        top = rng.randrange(50, 84)
        colour = rng.choice([8, 1, 8, 5])
        for xx in range(x, min(W, x + w)):
            for y in range(top, street):
                px[y][xx] = colour
        for wy in range(top + 2, street - 2, 3):
            for wx in range(x + 1, min(W, x + w - 1), 2):
                if rng.random() < 0.55:
                    px[wy][wx] = rng.choice([14, 14, 6, 15])
        if rng.random() < 0.3 and x + w // 2 < W:
            for y in range(top - 6, top):
                px[y][x + w // 2] = 8
            px[top - 7][x + w // 2] = 12
        x += w + rng.randrange(0, 3)
    # street, soil layers, rocks, a pipe and a tunnel
    for y in range(street, street + 3):
        for x in range(W):
            px[y][x] = 8 if y == street else 0
    for x in range(0, W, 6):
        px[street + 1][x] = 14
        px[street + 1][x + 1 if x + 1 < W else x] = 14
    layers = [(street + 3, 6), (132, 4), (170, 8), (200, 5), (222, 4)]
    for (start, colour), nxt in zip(layers, layers[1:] + [(hpx, 0)]):
        for y in range(start, nxt[0]):
            for x in range(W):
                px[y][x] = dither([colour, 0], 0.2 + 0.25 * math.sin(x * 0.3 + y * 0.7) ** 2, x, y)
    for _ in range(40):
        disc(px, rng.randrange(W), rng.randrange(street + 6, 216), rng.uniform(1, 2.6),
             lambda x, y, d: 7 if d < 1 else 8)
    for x in range(W):
        for y in range(112, 117):
            px[y][x] = [7, 15, 7, 8, 8][y - 112]
    for x in range(4, W, 14):
        for y in range(111, 118):
            px[y][x] = 8
    # the subway tunnel with a train
    for y in range(140, 156):
        for x in range(W):
            px[y][x] = 0
    for x in range(W):
        px[155][x] = 8
    for x in range(20, 60):
        for y in range(144, 154):
            px[y][x] = 12 if y in (144, 153) else 4
        if x % 5 in (1, 2, 3):
            px[147][x] = 14
            px[148][x] = 14
    # the cave, crystals and the molten core
    for y in range(176, 200):
        for x in range(W):
            if abs(y - 188) < 8 + 4 * math.sin(x * 0.2):
                px[y][x] = 0
    for _ in range(14):
        cx = rng.randrange(2, W - 2)
        h = rng.randrange(3, 7)
        for i in range(h):
            for dx in range(-(h - i) // 3, (h - i) // 3 + 1):
                yy = 196 - i + int(4 * math.sin(cx * 0.2))
                if 0 <= cx + dx < W:
                    px[yy][cx + dx] = rng.choice([13, 11, 13, 9])
    for y in range(226, hpx):
        for x in range(W):
            px[y][x] = dither([4, 12, 14, 15], (y - 226) / 14 + 0.1 * math.sin(x * 0.4), x, y)
    c = pixels_to_canvas(px)
    # depth marks down the right edge
    for y, label in ((47, "  0 m"), (55, " -3 m"), (69, "-10 m"), (76, "-25 m"), (92, "-90 m"),
                     (110, "-6371 km")):
        c.text(W - 1 - len(label), y, label, 0x0F if y != 110 else 0x0E)
    c.text(2, 57, " the sewer ", 0x07)
    c.text(2, 77, " the last train ", 0x0C)
    c.text(2, 93, " the crystal caves ", 0x0D)
    c.text(2, 104, " descent ", 0x0F)
    c.text(12, 104, "by zer0kool/wug", 0x0E)
    return encode(c)


def shaded_letters(canvas, x0, y0, text, colours, pitch=11):
    """Old-style letters: FONT5 pixels two cells wide, solid at the top, shaded at the foot."""
    fills = [FULL, FULL, FULL, DARK, DARK, MEDIUM, LIGHT]
    for i, letter in enumerate(text.upper()):
        glyph = FONT5[letter]
        for gy in range(7):
            for gx in range(5):
                if glyph[gy * 5 + gx] == "#":
                    for dx in range(2):
                        canvas.put(x0 + i * pitch + gx * 2 + dx, y0 + gy, fills[gy],
                                   attr(colours[gy]))


def make_acidwug():
    c = Canvas(W, 34)
    rng = random.Random(92)
    c.centre(1, "-=[ o l d   s k o o l   i s   c o o l ]=-", 0x08)
    shaded_letters(c, 3, 3, "OLD", [15, 15, 11, 11, 3, 3, 1], pitch=12)
    shaded_letters(c, 44, 3, "WUG", [15, 15, 13, 13, 5, 5, 1], pitch=12)
    for x in range(W):
        c.put(x, 11, 0xDC, attr(1))
    c.centre(12, "a n s i   l i k e   i t ' s   1 9 9 2", 0x0B)
    for x in range(W):
        c.put(x, 13, 0xDF, attr(1))
    lines = [
        ("back then you had sixteen colours, a modem", 0x07),
        ("that hissed, and a sysop who yelled when", 0x07),
        ("you tied up the line for an hour.", 0x07), ("", 7),
        ("we drew everything by hand, one block at a", 0x07),
        ("time, and the shading went from ██ to ▓▓ to", 0x07),
        ("▒▒ to ░░ because that was all there was.", 0x07), ("", 7),
        ("this one is for the old crew.", 0x0F),
    ]
    c.box(10, 15, 59, len(lines) + 2, 0x09, SINGLE)
    for i, (t, a) in enumerate(lines):
        c.text(14, 16 + i, t, a)
    for y in (15, 16 + len(lines)):
        for x in range(0, 10):
            c.put(x, y, SHADES[1 + x * 3 // 10], attr(1))
            c.put(W - 1 - x, y, SHADES[1 + x * 3 // 10], attr(1))
    c.text(2, 28, "■", 0x0C)
    c.text(4, 28, "greets to every painter of the blocks", 0x08)
    c.text(2, 29, "■", 0x0E)
    c.text(4, 29, "call the crypt of wug · +1-555-0163", 0x08)
    c.text(W - 14, 31, "qbit/wug '96", 0x03)
    for y in range(0, 34):
        for x in range(W):
            if c.get(x, y) == [0x20, 0x07] and rng.random() < 0.01 and y not in range(15, 28):
                c.put(x, y, DOT, 0x08)
    return encode(c)


NFO = """\
  ____  __  ____   ____    ____     _________
 |    ||  ||    | |    |  |    |   /   ____  |     wug info file
 |    ||  ||    | |    |  |    |  |   /    | |     -------------
 |    \\/  \\/    | |    \\__/    |  |   \\____| |     the crypt of wug
  \\_____/\\_____/   \\__________/    \\______   |     +1-555-0163
                                   _______/  /
                                  |_________/

 -----------------------------------------------------------------------------
  what is wug
 -----------------------------------------------------------------------------

   wug is an art group. we draw ansi and ascii, write hsc tunes and put
   out a pack every now and then. we have no rules except one: no rips.
   everything you see in this directory was drawn by a member for this
   release.

 -----------------------------------------------------------------------------
  the files
 -----------------------------------------------------------------------------

   WUGLOGO.ANS   one screen     the group logo              zer0kool
   NIGHTFAL.ANS  60 rows        a lake under the moon       mistral
   DESCENT.ANS   120 rows       from the sky to the core    zer0kool
   TOWER.ANS     255 rows       the tower of wug            qbit
   NEON.ANS      29 rows        neon, blink and bright      h4lcyon
   OLDSKOOL\\     a directory    ansi like it's 1992         qbit
   WUG.NFO       this file      plain text, no sauce        skrypt

   view them with TESSERA.EXE: arrows and page keys to move, enter to
   open, esc to go back. a piece scrolls down and back up on its own,
   then follows the arrow keys.

 -----------------------------------------------------------------------------
  members
 -----------------------------------------------------------------------------

   zer0kool .... ansi, founder        nyx ......... hsc tunes
   mistral ..... ansi, landscapes     dr00py ...... code
   h4lcyon ..... ansi, logos          skrypt ...... courier, packs
   qbit ........ ascii                ember ....... ansi, on trial

 -----------------------------------------------------------------------------
  joining
 -----------------------------------------------------------------------------

   run ENLIST.EXE. it asks you eight questions and writes wug.app.
   upload wug.app to the crypt of wug together with two to five of your
   latest pieces. somebody will get back to you. probably.

 -----------------------------------------------------------------------------
                                                       wug 1s 1nsan3 - 1996
"""


def make_nfo():
    text = NFO.replace("\n", "\r\n").encode("ascii")
    assert max(len(line) for line in NFO.split("\n")) <= 79
    return text


# ---------------------------------------------------------------------------------------------

def screens():
    return {
        "title": lambda: encode_screen(make_title(), 25),
        "formhead": lambda: encode_screen(make_formhead(), 11),
        "browser": lambda: encode_screen(make_browser(), 25),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    for name, make in screens().items():
        if args.only and name not in args.only:
            continue
        write(os.path.join(args.root, "art", name + ".ans"), make())
    for name, make in GALLERY.items():
        if args.only and name not in args.only:
            continue
        write(os.path.join(args.root, "art", "gallery", name), make())


GALLERY = {
    "WUGLOGO.ANS": make_wuglogo,
    "NIGHTFAL.ANS": make_nightfall,
    "NEON.ANS": make_neon,
    "TOWER.ANS": make_tower,
    "DESCENT.ANS": make_descent,
    "OLDSKOOL/ACIDWUG.ANS": make_acidwug,
    "WUG.NFO": make_nfo,
}

if __name__ == "__main__":
    main()
