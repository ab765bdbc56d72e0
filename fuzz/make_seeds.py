#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/, one file a case; run it again after changing it.

Each fuzzer's input format is described at the top of its source file."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def fontdesc(name, big, face, style, size):
    write("font_description", name,
          bytes([big]) + face.encode() + b"\0" + style.encode() + b"\0" + size.encode())


fontdesc("defaults", 0, "Times New Roman", "Regular", "12")
fontdesc("big-bold-italic", 1, "DejaVu Sans", "Bold Italic", "72")
fontdesc("empty", 0, "", "", "")
fontdesc("typed-size", 0, "Arial", "bold", " \t+12pt")
fontdesc("extra-bold-negative", 0, "X", "Extra Bold", "-12")
fontdesc("big-limit", 1, "X", "BoldItalic", "409")
fontdesc("big-past-limit", 1, "X", "", "410")
fontdesc("plain-limit", 0, "X", "", "3276")
fontdesc("plain-past-limit", 0, "X", "", "-3277")
fontdesc("huge-size", 0, "X", "", "99999999999999999999999999")
fontdesc("face-31", 0, "A" * 31, "Italic", "8")
fontdesc("face-32-utf8-cut", 0, "\u00c4" * 16, "", "8")
fontdesc("face-long-mixed", 1, "Liberation \u00e9\u00e8 " * 10, "Bold", "1.5")

colors = {
    "one": "1", "max": "254", "zero": "0", "past-max": "255", "negative": "-1",
    "blanks-sign": " \t+12 \t", "leading-zeros": "007", "empty": "", "lone-sign": "+",
    "minus-zero": "-0", "int16-max": "32767", "int16-past": "32768", "int16-min": "-32768",
    "int16-below": "-32769", "trailing-letter": "12a", "cut-keeps-number": " " * 62 + "1x",
    "cut-drops-number": " " * 63 + "5", "cut-drops-garbage": "1" + " " * 62 + "x",
    "many-digits": "0" * 40 + "12",
}
for name, text in colors.items():
    write("color_field", name, text.encode())


def sheet(name, antialias, glyphs, mincolor=0, maxcolor=253, seed=b"seed"):
    """glyphs: (width, height, padding, fill) a glyph from code 32 on; fill 0 random,
    1 all ink, 2 no ink, 3 input bytes."""
    data = bytes([antialias, mincolor, maxcolor]) + seed
    for w, h, pad, fill in glyphs:
        data += struct.pack("<HHB", w, h, pad | fill << 2)
    write("sheet", name, data)


sheet("empty-table", 0, [])
sheet("random-small", 0, [(9, 20, 1, 0), (12, 20, 0, 0), (15, 19, 2, 0), (16, 20, 0, 1)])
sheet("cell-boundaries", 0, [(15, 31, 0, 1), (0, 0, 0, 0), (1, 1, 3, 1)])
sheet("width-largest", 0, [(2031, 1, 0, 0)])
sheet("width-past", 0, [(2032, 1, 0, 0)])
sheet("height-largest", 0, [(1, 5455, 1, 1)])
sheet("height-past", 0, [(1, 5456, 0, 2)])
sheet("aa-random", 1, [(40, 80, 0, 0), (37, 80, 1, 0), (8, 8, 0, 1)], 0, 253)
sheet("aa-reversed-range", 1, [(64, 64, 0, 0), (120, 16, 0, 1)], 199, 99)
sheet("aa-equal-range", 1, [(128, 8, 0, 0)], 50, 50)
sheet("aa-width-largest", 1, [(16255, 8, 0, 0)])
sheet("aa-width-past", 1, [(16256, 8, 0, 0)])
sheet("aa-height-largest", 1, [(8, 43647, 0, 1)])
sheet("aa-height-past", 1, [(8, 43648, 0, 0)])
sheet("full-table", 0, [(20 + i % 7, 30 + i % 5, i % 4, i % 4) for i in range(95)])


def face(name, flags, codes, text):
    write("face", name, bytes([flags]) + bytes(codes) + text)


face("times", 1 << 3, (33, 62), b"Times New Roman")
face("dejavu-aa-bold-italic", 1 | 2 | 4 | 1 << 3, (55, 94), b"DejaVu Sans")
face("fixture", 2 << 3, (1, 18), b"Glyphgrid Fixture")
face("fixture-bold-italic-aa", 1 | 2 | 4 | 1 << 3, (16, 17), b"Glyphgrid Fixture")
face("empty-name", 0, (0, 94), b"")
face("long-name", 3 << 3, (10, 20), b"Very Long Face Name " * 15)
face("non-ascii", 2 << 3, (40, 41), "D\u00e9j\u00e0 Vu Sans \u6587\u5b57".encode())
face("control-chars", 1 << 3, (2, 3), b"\x01\x02\n\t\x7f\x1b[0m")
face("invalid-utf8", 1 << 3, (4, 5), b"\xff\xfe\xc3(\xa0\xa1")
face("pattern-syntax", 1 << 3, (6, 7), b"DejaVu Sans:bold,Liberation Serif-12")
face("generic", 5 << 3, (8, 9), b"sans-serif")

charsets = {
    "list-latin1": b"\0" + b"32-126,160-255",
    "list-mixed": b"\0" + b" 65 , 0x2018-0x201F,\t0X20AC",
    "list-empty-item": b"\0" + b"32,,40",
    "list-reversed": b"\0" + b"126-32",
    "list-surrogates": b"\0" + b"0xD000-0xE000",
    "list-repeat": b"\0" + b"32-126,65",
    "list-beyond": b"\0" + b"0x110000,99999999999999999999",
    "list-too-many": b"\0" + b"0x1000-0x9FFF",
    "text-lines": b"\1" + "\ufeffGrüße,\r\nΕλλάδα!\n€".encode(),
    "text-bad-utf8": b"\1" + b"ab\xc3(\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf",
    "text-line-ends": b"\1" + b"\n\r\n",
}
for name, data in charsets.items():
    write("charset", name, data)
