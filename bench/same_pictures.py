#!/usr/bin/env python3
"""Whether two trees of PNG pictures show the same pixels, file by file, whatever their bytes
(palette order, bit depth, compression).

same_pictures.py TREE_A TREE_B   exit 0 when every picture matches and both hold the same files
"""
import os
import struct
import sys
import zlib


def pixels(path):
    """Width, height and the RGB bytes of a PNG (palette, grey or RGB; 8 bits or fewer)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    at, idat, palette = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    if interlace:
        raise ValueError("%s: interlaced" % path)
    channels = {0: 1, 2: 3, 3: 1}[colour]
    stride = (width * channels * depth + 7) // 8
    step = max(1, channels * depth // 8)
    raw = zlib.decompress(idat)
    previous = bytearray(stride)
    out = bytearray()
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = previous[x]
            c = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if colour == 2:
            out += line[:width * 3]
            continue
        for x in range(width):
            bit = x * depth
            value = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
            out += palette[value] if colour == 3 else bytes([value * 255 // ((1 << depth) - 1)] * 3)
    return width, height, bytes(out)


def pictures(root):
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".png"):
                found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def main():
    first, second = sys.argv[1], sys.argv[2]
    names = pictures(first) | pictures(second)
    differ = 0
    for name in sorted(names):
        try:
            same = pixels(os.path.join(first, name)) == pixels(os.path.join(second, name))
        except (OSError, ValueError) as error:
            print("%s: %s" % (name, error))
            same = False
        if not same:
            differ += 1
            print("%s: the pixels differ" % name)
    print("%d pictures, %d differ" % (len(names), differ))
    sys.exit(1 if differ else 0)


main()
