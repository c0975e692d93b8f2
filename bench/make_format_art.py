#!/usr/bin/env python3
"""Pieces of every format --render reads besides ANSI, for the side-by-side bench: blocks,
half blocks and shades in every colour, with fonts and palettes of their own where the format
stores them.

make_format_art.py FOLDER [SEED]
"""
import os
import random
import struct
import sys

GLYPHS = [0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2, 0x20, 0xFE]


def cells(count, columns, rng, attributes=256):
    """Runs of blocks and shades, as art has them: a glyph and colour kept for a few cells."""
    out = bytearray()
    while len(out) < count * 2:
        glyph = rng.choice(GLYPHS)
        attribute = rng.randrange(attributes)
        for _ in range(rng.randrange(1, 12)):
            out += bytes([glyph, attribute])
    return bytes(out[:count * 2])


def font(height, glyphs, rng):
    return bytes(rng.randrange(256) for _ in range(height * glyphs))


def palette(rng):
    return bytes(rng.randrange(64) for _ in range(48))


def xbin(columns, rows, height, flags, rng):
    head = b"XBIN\x1a" + struct.pack("<HHBB", columns, rows, height, flags)
    body = palette(rng) if flags & 1 else b""
    if flags & 2:
        body += font(height, 512 if flags & 0x10 else 256, rng)
    raw = cells(columns * rows, columns, rng)
    if not flags & 4:
        return head + body + raw
    packed = bytearray()
    for at in range(0, len(raw), 2 * 8):  # runs of up to 8 cells, each of one kind
        chunk = raw[at:at + 16]
        count = len(chunk) // 2
        if len(set(chunk[0::2])) == 1 and len(set(chunk[1::2])) == 1:
            packed += bytes([0xC0 | (count - 1), chunk[0], chunk[1]])
        elif len(set(chunk[0::2])) == 1:
            packed += bytes([0x40 | (count - 1), chunk[0]]) + chunk[1::2]
        else:
            packed += bytes([count - 1]) + chunk
    return head + body + bytes(packed)


def tundra(rows, rng, vga):
    out = bytearray(b"\x18TUNDRA24")
    colours = [(0, 0, 0), (0, 0, 0xAA), (0xAA, 0x55, 0), (0xFF, 0xFF, 0x55)] if vga else None
    for _ in range(80 * rows // 4):
        pick = rng.choice(colours) if vga else tuple(rng.randrange(256) for _ in range(3))
        back = rng.choice(colours) if vga else tuple(rng.randrange(256) for _ in range(3))
        out += bytes([6, rng.choice(GLYPHS), 0, *pick, 0, *back])
        out += bytes(rng.choice(GLYPHS) for _ in range(3))
    return bytes(out)


def pcboard(rows, rng):
    out = bytearray()
    for _ in range(rows):
        for _ in range(8):
            out += b"@X%02X" % rng.randrange(128) + bytes(rng.choice(GLYPHS) for _ in range(10))
        out += b"\r\n"
    return bytes(out)


def main():
    folder = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    os.makedirs(folder, exist_ok=True)
    pieces = {
        "wide.bin": cells(160 * 60, 160, rng),
        "plain.xb": xbin(80, 100, 16, 0x03, rng),
        "packed.xb": xbin(80, 100, 16, 0x07, rng),
        "ice.xb": xbin(80, 100, 16, 0x0F, rng),
        "short.xb": xbin(80, 100, 8, 0x0B, rng),
        "double.xb": xbin(80, 60, 16, 0x1B, rng),
        "piece.adf": b"\x01" + bytes(rng.randrange(64) for _ in range(192)) + font(16, 256, rng) +
                     cells(80 * 100, 80, rng),
        "piece.idf": b"\x041.4" + struct.pack("<HHHH", 0, 0, 79, 99) + cells(80 * 100, 80, rng) +
                     font(16, 256, rng) + palette(rng),
        "piece.pcb": pcboard(100, rng),
        "true.tnd": tundra(60, rng, False),
        "vga.tnd": tundra(60, rng, True),
    }
    for name, data in pieces.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


main()
