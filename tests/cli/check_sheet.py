"""Reads a font sheet with Pillow, independently of Glyphgrid, and checks its layout.

Usage: check_sheet.py SHEET.pcx monochrome|antialiased
Prints "WIDTH HEIGHT CELLW CELLH" and exits 0 when the sheet is a 16 x 6 grid of equal cells
with lines of 255, one rectangle of glyph pixels at (1, 1) in each of the 95 cells, an empty
96th cell and only the colour indices the mode allows; exits 1 with a reason otherwise.
"""
import sys

from PIL import Image


def fail(reason):
    print(reason)
    sys.exit(1)


def main():
    path, mode = sys.argv[1], sys.argv[2]
    img = Image.open(path)
    # Pillow reads an 8-bit PCX whose palette is the grey ramp as a greyscale image, so
    # "L" itself says the palette maps index k to grey k; pixel values are the indices.
    if img.format != "PCX" or img.mode != "L":
        fail(f"not an 8-bit grey-palette PCX: {img.format} {img.mode}")
    with open(path, "rb") as f:
        trailer = f.read()[-769:]
    if trailer != bytes([12]) + bytes(k for k in range(256) for _ in range(3)):
        fail("the file does not end with the byte 12 and the grey palette")
    w, h = img.size
    if (w - 1) % 16 or (h - 1) % 6:
        fail(f"size {w}x{h} is not 16 x 6 cells and a line")
    cw, ch = (w - 1) // 16, (h - 1) // 6
    if cw % 16 or ch % 16:
        fail(f"cells {cw}x{ch} are not multiples of 16")
    px = img.load()
    for y in range(h):
        for x in range(0, w, cw):
            if px[x, y] != 255:
                fail(f"grid line pixel ({x},{y}) is {px[x, y]}")
    for x in range(w):
        for y in range(0, h, ch):
            if px[x, y] != 255:
                fail(f"grid line pixel ({x},{y}) is {px[x, y]}")
    allowed = {0, 254} if mode == "monochrome" else {0} | set(range(4, 255))
    for i in range(96):
        x0, y0 = (i % 16) * cw, (i // 16) * ch
        # The glyph rectangle: its width is the run of non-255 pixels along the cell's
        # second row, its height the run down the second column.
        gw = next((k for k in range(cw - 1) if px[x0 + 1 + k, y0 + 1] == 255), cw - 1)
        gh = next((k for k in range(ch - 1) if px[x0 + 1, y0 + 1 + k] == 255), ch - 1)
        for y in range(1, ch):
            for x in range(1, cw):
                v = px[x0 + x, y0 + y]
                inside = x <= gw and y <= gh
                if inside and v not in allowed:
                    fail(f"cell {i}: glyph pixel ({x},{y}) is {v}")
                if not inside and v != 255:
                    fail(f"cell {i}: pixel ({x},{y}) outside the glyph is {v}")
        if i == 95 and gw:
            fail("the 96th cell is not empty")
    print(w, h, cw, ch)


main()
