#!/usr/bin/env python3
"""Draws the program's two pointers and writes them as Windows cursor and icon files.

    HAND-M.CUR  the hand shown over the push buttons (hot spot on the fingertip)
    drag.ico    the list's pointer while rows are dragged (an up-and-down arrow)

Usage: make_pointers.py [--check] [FOLDER]   (FOLDER defaults to this script's folder)
With --check nothing is written; the exit status tells whether the files in FOLDER are
exactly what this script draws.

Each picture is drawn below as its outline ('X'); whatever the outline encloses is filled
white, the rest stays transparent. The files hold one 32 x 32 image each, as a 32-bit
bitmap with an alpha channel and the 1-bit mask that older readers use.
"""

import struct
import sys
from pathlib import Path

SIZE = 32

HAND = """
      XX
     X  X
     X  X
     X  X
     X  X
     X  XXX
     X  X  XXX
     X  X  X  XX
  XX X  X  X  X X
 X  XX        X  X
 X   X           X
  X              X
   X             X
   X            X
    X           X
    X          X
     X         X
     X        X
      X       X
      XXXXXXXXX
"""

DRAG = """
     X
    X X
   X   X
  X     X
 X       X
XXXX   XXXX
   X   X
   X   X
   X   X
   X   X
   X   X
   X   X
   X   X
   X   X
   X   X
XXXX   XXXX
 X       X
  X     X
   X   X
    X X
     X
"""

TRANSPARENT, BLACK, WHITE = 0, 1, 2


def draw(art, left, top):
    """Places the outline on a SIZE x SIZE canvas and fills what it encloses."""
    canvas = [[TRANSPARENT] * SIZE for _ in range(SIZE)]
    for y, line in enumerate(art.strip("\n").split("\n")):
        for x, mark in enumerate(line):
            if mark == "X":
                canvas[top + y][left + x] = BLACK
    # Everything the outside reaches (moving only straight, never diagonally) stays
    # transparent; the rest is inside.
    outside = set()
    stack = [(x, y) for x in range(SIZE) for y in (0, SIZE - 1)]
    stack += [(x, y) for y in range(SIZE) for x in (0, SIZE - 1)]
    while stack:
        x, y = stack.pop()
        if (x, y) in outside or canvas[y][x] != TRANSPARENT:
            continue
        outside.add((x, y))
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < SIZE and 0 <= ny < SIZE:
                stack.append((nx, ny))
    for y in range(SIZE):
        for x in range(SIZE):
            if canvas[y][x] == TRANSPARENT and (x, y) not in outside:
                canvas[y][x] = WHITE
    return canvas


def image_bytes(canvas):
    """The image as the files store it: header, colour rows, mask rows, bottom row first."""
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, 0, 0, 0, 0, 0)
    bgra = {TRANSPARENT: b"\0\0\0\0", BLACK: b"\0\0\0\xff", WHITE: b"\xff\xff\xff\xff"}
    colours = b"".join(bgra[pixel] for row in reversed(canvas) for pixel in row)
    mask = b""
    for row in reversed(canvas):
        bits = 0
        for pixel in row:
            bits = bits << 1 | (pixel == TRANSPARENT)
        mask += bits.to_bytes(SIZE // 8, "big")  # rows of 32 pixels need no padding
    return header + colours + mask


def pointer_file(canvas, hot_spot=None):
    """A one-image file: a cursor when given a hot spot, an icon otherwise."""
    image = image_bytes(canvas)
    kind = 2 if hot_spot else 1
    planes, bits = hot_spot if hot_spot else (1, 32)
    directory = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, planes, bits, len(image), 6 + 16)
    return directory + entry + image


def pictures():
    hand_left, hand_top = 7, 5
    return {
        # The hot spot is the top of the index finger.
        "HAND-M.CUR": pointer_file(draw(HAND, hand_left, hand_top), (hand_left + 6, hand_top)),
        "drag.ico": pointer_file(draw(DRAG, 10, 5)),
    }


def main(arguments):
    check = "--check" in arguments
    folders = [a for a in arguments if a != "--check"]
    folder = Path(folders[0]) if folders else Path(__file__).resolve().parent
    stale = []
    for name, content in pictures().items():
        path = folder / name
        if check:
            if not path.is_file() or path.read_bytes() != content:
                stale.append(name)
        else:
            path.write_bytes(content)
    if stale:
        print("not what make_pointers.py draws:", ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
