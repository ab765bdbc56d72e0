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
    "remap-icons": b"\2" + b"65, 0xF000-0xF00F => 0xE000 ,0xF005=>66",
    "remap-edges": b"\2" + b"0x41-0x42=>0xD7FF,0x10-0x11=>0x10FFFF,7=>",
    "text-lines": b"\1" + "\ufeffGrüße,\r\nΕλλάδα!\n€".encode(),
    "text-bad-utf8": b"\1" + b"ab\xc3(\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf",
    "text-line-ends": b"\1" + b"\n\r\n",
}
for name, data in charsets.items():
    write("charset", name, data)

# Font files for the face fuzzer (flag bit 7): small enough to mutate quickly.
ZERO_HEIGHT_BDF = b"""STARTFONT 2.1
FONT -glyphgrid-Glyphgrid Zero-medium-r-normal--0-0-75-75-p-0-iso10646-1
SIZE 0 75 75
FONTBOUNDINGBOX 1 1 0 0
STARTPROPERTIES 6
FAMILY_NAME "Glyphgrid Zero"
PIXEL_SIZE 0
FONT_ASCENT 0
FONT_DESCENT 0
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 1 0
BBX 1 1 0 0
BITMAP
80
ENDCHAR
ENDFONT
"""


def tiny_truetype(glyph_bytes=None):
    """A TrueType font of four glyphs (.notdef, space, A, B) on 1000 units to the em; with
    glyph_bytes the glyph data is replaced by those bytes, the glyph index kept."""
    def simple_glyph(points):
        xs = [x for x, _ in points]
        ys = [y for _, y in points]
        data = struct.pack(">hhhhh", 1, min(xs), min(ys), max(xs), max(ys))
        data += struct.pack(">HH", len(points) - 1, 0)  # end point, no instructions
        data += bytes([1] * len(points))  # on-curve, two-byte coordinates
        x0 = y0 = 0
        for x, _ in points:
            data += struct.pack(">h", x - x0)
            x0 = x
        for _, y in points:
            data += struct.pack(">h", y - y0)
            y0 = y
        return data + b"\0" * (-len(data) % 4)

    glyphs = [simple_glyph([(50, 0), (50, 700), (450, 700), (450, 0)]), b"",
              simple_glyph([(0, 0), (300, 700), (600, 0)]),
              simple_glyph([(80, 0), (80, 700), (500, 700), (500, 0)])]
    glyf = b"".join(glyphs)
    if glyph_bytes is not None:
        glyf = glyph_bytes[:len(glyf)].ljust(len(glyf), b"\0")
    offsets = [0]
    for g in glyphs:
        offsets.append(offsets[-1] + len(g))
    loca = b"".join(struct.pack(">I", o) for o in offsets)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                       1000, 0, 0, 0, -200, 600, 800, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 600, 0, 0, 600, 1, 0,
                       0, 0, 0, 0, 0, 0, 4)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 4, 4, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b"".join(struct.pack(">Hh", a, 50) for a in (500, 250, 600, 550))
    os2 = struct.pack(">HhHHH11h10s4I4sHHHhhhHHII", 1, 500, 400, 5, 0,
                      100, 100, 0, 0, 100, 100, 0, 0, 50, 250, 0, b"\0" * 10, 0, 0, 0, 0,
                      b"GGRD", 0x40, 32, 66, 800, -200, 0, 900, 250, 1, 0)
    # cmap: format 4 mapping 32 to glyph 1 and 65-66 to glyphs 2-3.
    segments = [(32, 32, 1 - 32), (65, 66, 2 - 65), (0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    fmt4 = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 4, 1, 2 * n - 4)
    fmt4 += b"".join(struct.pack(">H", e) for _, e, _ in segments) + b"\0\0"
    fmt4 += b"".join(struct.pack(">H", s) for s, _, _ in segments)
    fmt4 += b"".join(struct.pack(">h", d if d < 0x8000 else d - 0x10000) for _, _, d in segments)
    fmt4 += b"\0\0" * n
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + fmt4
    family = "Glyphgrid Tiny".encode("utf-16-be")
    name = struct.pack(">HHHHHHHHH", 0, 1, 18, 3, 1, 0x409, 1, len(family), 0) + family
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {b"OS/2": os2, b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea,
              b"hmtx": hmtx, b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    font = struct.pack(">IHHHH", 0x00010000, len(tables), 128, 3, len(tables) * 16 - 128)
    offset = 12 + 16 * len(tables)
    directory, data = b"", b""
    for tag in sorted(tables):
        body = tables[tag]
        checksum = sum(struct.unpack(">%dI" % ((len(body) + 3) // 4),
                                     body + b"\0" * (-len(body) % 4))) & 0xFFFFFFFF
        directory += struct.pack(">4sIII", tag, checksum, offset + len(data), len(body))
        data += body + b"\0" * (-len(body) % 4)
    return font + directory + data


def noise(n, x=2463534242):
    out = bytearray()
    for _ in range(n):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out.append(x & 0xFF)
    return bytes(out)


FONT_FILE = 1 << 7
face("file-zero-height-bdf", FONT_FILE | 1 << 3, (33, 34), ZERO_HEIGHT_BDF)
face("file-tiny-ttf", FONT_FILE | 2 << 3, (33, 34), tiny_truetype())
face("file-tiny-ttf-bold-italic-aa", FONT_FILE | 1 | 2 | 4 | 1 << 3, (33, 34), tiny_truetype())
face("file-damaged-glyphs", FONT_FILE | 1 << 3, (33, 34), tiny_truetype(noise(200)))
