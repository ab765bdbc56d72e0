"""Reads a PNG sheet and the PCX sheet of the same settings with Pillow, independently of
Glyphgrid, and compares every pixel.

Usage: compare_png.py SHEET.png SHEET.pcx indexed|alpha monochrome|antialiased
indexed: the PNG is indexed, each pixel's colour the PCX pixel's (palette and depth may differ).
alpha: the PNG is indexed with transparency, and expanded to colour and alpha every pixel
is white, its alpha the ink of the PCX pixel (Monochrome 254 is 255; Antialiased a pixel of the
default ramp 1 to 254 for n ink pixels is n x 255 / 64, rounded), 0 elsewhere. Prints "ok" and
exits 0, or a reason and exits 1.
"""
import sys

from PIL import Image


def fail(reason):
    print(reason)
    sys.exit(1)


def main():
    png_path, pcx_path, kind, mode = sys.argv[1:5]
    png, pcx = Image.open(png_path), Image.open(pcx_path)
    if png.format != "PNG" or pcx.format != "PCX":
        fail(f"formats {png.format} {pcx.format}")
    if png.size != pcx.size:
        fail(f"sizes {png.size} {pcx.size}")
    ref = pcx.tobytes()
    if kind == "indexed":
        if png.mode != "P" or png.info.get("transparency") is not None:
            fail(f"not an opaque indexed PNG: {png.mode}")
        if png.convert("RGB").tobytes() != pcx.convert("RGB").tobytes():
            fail("the colours differ from the PCX's")
    else:
        if png.mode != "P" or png.info.get("transparency") is None:
            fail(f"not an indexed PNG with transparency: {png.mode}")
        red, green, blue, alpha = png.convert("RGBA").split()
        if {c for band in (red, green, blue) for c in band.tobytes()} != {255}:
            fail("a pixel is not white")
        if mode == "monochrome":
            table = {0: 0, 254: 255, 255: 0}
        else:
            table = {255: 0, 0: 0}
            table.update({1 + 253 * n // 64: (n * 255 + 32) // 64 for n in range(1, 65)})
        try:
            want = bytes(table[v] for v in ref)
        except KeyError as e:
            fail(f"the PCX holds {e}, outside the mode's values")
        if alpha.tobytes() != want:
            fail("the alpha is not the PCX's ink")
    print("ok")


main()
