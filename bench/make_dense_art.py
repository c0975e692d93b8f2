#!/usr/bin/env python3
"""Writes dense ANSI art for the render benchmarks: shaded fields of blocks in changing colours
with panels of text, the way scene pieces are drawn: full rows wrap by themselves, shorter
ones end in CR LF, and a SAUCE record closes the file.

make_dense_art.py OUT ROWS SEED
"""
import math
import random
import sys

SHADES = [0x20, 0xB0, 0xB1, 0xB2, 0xDB]
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour number -> ANSI colour number
WORDS = ("the scene board art pack ansi block shade colour tower night neon descent "
         "wug member courier logo release greets").split()


def sgr(attr, previous):
    fg, bg, bright = attr & 7, (attr >> 4) & 7, attr & 8
    if previous is not None and (previous & 8) and not bright:
        return "\x1b[0;%d;%dm" % (30 + ANSI_OF_PC[fg], 40 + ANSI_OF_PC[bg])
    parts = []
    if bright and (previous is None or not previous & 8):
        parts.append("1")
    if previous is None or (previous & 7) != fg:
        parts.append(str(30 + ANSI_OF_PC[fg]))
    if previous is None or ((previous >> 4) & 7) != bg:
        parts.append(str(40 + ANSI_OF_PC[bg]))
    return "\x1b[" + ";".join(parts) + "m" if parts else ""


def main():
    out, rows, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    lines = []
    palette = [rng.randrange(1, 8) for _ in range(6)]
    panel_top = 5
    for y in range(rows):
        cells = []
        in_panel = panel_top <= y < panel_top + 7
        text = " ".join(rng.choice(WORDS) for _ in range(12))[:56].ljust(56)
        for x in range(80):
            if in_panel and 10 <= x < 70:
                edge = y in (panel_top, panel_top + 6) or x in (10, 69)
                if edge:
                    cells.append((0xCD if y in (panel_top, panel_top + 6) else 0xBA, 0x0B))
                else:
                    ch = text[x - 12] if 12 <= x < 68 else " "
                    cells.append((ord(ch), 0x07 if y % 2 else 0x0F))
                continue
            v = (math.sin(x / 4.0 + y / 9.0) + math.sin(math.hypot(x - 40, y % 60 - 30) / 3.5)
                 + math.sin(y / 9.0)) / 3.0
            level = int((v + 1) / 2 * 14.999)
            shade = SHADES[level % 5]
            fg = palette[(level // 5 + 1) % 6] | (8 if level > 9 else 0)
            bg = palette[level // 5] & 7
            cells.append((shade, fg | bg << 4))
        if y % 40 == 39:
            panel_top = y + 1 + rng.randrange(5, 20)
        line, previous = "", None
        for ch, attr in cells:
            if attr != previous:
                line += sgr(attr, previous)
                previous = attr
            line += chr(ch)
        # A full row wraps to the next by itself; a shorter one ends in CR LF.
        stripped = line.rstrip(" ")
        full = stripped == line
        lines.append(stripped + ("" if full else "\x1b[0m\r\n"))
    body = "".join(lines).encode("latin-1") + b"\x1a"
    title = b"dense bench piece".ljust(35)
    sauce = (b"SAUCE00" + title + b"wug".ljust(20) + b"wug".ljust(20) + b"20261224"
             + len(body).to_bytes(4, "little") + bytes([1, 1]) + (80).to_bytes(2, "little")
             + rows.to_bytes(2, "little") + bytes(4) + bytes([0, 0]) + bytes(22))
    assert len(sauce) == 128
    with open(out, "wb") as f:
        f.write(body + sauce)


main()
