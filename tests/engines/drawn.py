"""What an engine should draw of a line of text in a BMFont: each glyph taken from its page at
the descriptor's rectangle, placed at the pen plus its offsets, the pen moved by the advance and
the pair's kerning, alpha composited as GPUs blend. Shared by the engines' tests."""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import bmfont  # noqa: E402,F401  (the engines' tests read descriptors through this module)

MARGIN = 8  # room around the line for ink beyond the pen and the line


def read_pages(font, folder):
    return [Image.open(os.path.join(folder, p["file"])).convert("RGBA") for p in font["pages"]]


def line_size(font, text):
    """A canvas wide and tall enough for the line and its margins."""
    chars = {c["id"]: c for c in font["chars"]}
    width = sum(chars[ord(ch)]["xadvance"] for ch in text) + 4 * MARGIN + 64
    return width, font["common"]["lineHeight"] + 2 * MARGIN


def expected_alpha(font, pages, text, width, height, top=MARGIN):
    """The alpha of the line laid out from the descriptor, its top at top, rows of 0 to 255."""
    chars = {c["id"]: c for c in font["chars"]}
    kerning = {(k["first"], k["second"]): k["amount"] for k in font["kernings"]}
    alpha = [[0.0] * width for _ in range(height)]
    pen = MARGIN
    codes = [ord(ch) for ch in text]
    for i, code in enumerate(codes):
        c = chars[code]
        page = pages[c["page"]]
        for y in range(c["height"]):
            for x in range(c["width"]):
                s = page.getpixel((c["x"] + x, c["y"] + y))[3] / 255
                row, col = top + c["yoffset"] + y, pen + c["xoffset"] + x
                alpha[row][col] = s + alpha[row][col] * (1 - s)
        pen += c["xadvance"]
        if i + 1 < len(codes):
            pen += kerning.get((code, codes[i + 1]), 0)
    return [[round(a * 255) for a in row] for row in alpha]


def freetype_alpha(font_file, em, text, width, height, top=MARGIN):
    """The alpha of the line as FreeType itself sets it, owing nothing to the exporter: each
    glyph loaded with the font's own hinting at an em of em pixels and rendered with FreeType's
    antialiasing, placed by its bitmap's left and top from the pen on the baseline (the
    ascender below top), the pen moved by FreeType's advance and the face's kerning; alpha
    composited as expected_alpha does. The kerning is FreeType's unfitted value rounded to the
    nearest pixel: its default mode also shrinks kerning below 25 pixels an em (FT_Get_Kerning),
    a display heuristic rather than the font's value."""
    import freetype  # python3-freetype, for the references alone
    face = freetype.Face(font_file)
    face.set_pixel_sizes(0, em)
    baseline = top + (face.size.ascender + 32) // 64
    alpha = [[0.0] * width for _ in range(height)]
    pen = MARGIN
    for i, ch in enumerate(text):
        face.load_char(ch, freetype.FT_LOAD_DEFAULT | freetype.FT_LOAD_TARGET_NORMAL)
        glyph = face.glyph
        glyph.render(freetype.FT_RENDER_MODE_NORMAL)
        bitmap = glyph.bitmap
        for y in range(bitmap.rows):
            for x in range(bitmap.width):
                s = bitmap.buffer[y * bitmap.pitch + x] / 255
                row, col = baseline - glyph.bitmap_top + y, pen + glyph.bitmap_left + x
                alpha[row][col] = s + alpha[row][col] * (1 - s)
        pen += (glyph.advance.x + 32) // 64
        if i + 1 < len(text):
            kern = face.get_kerning(ch, text[i + 1], freetype.FT_KERNING_UNFITTED).x / 64
            pen += int(kern + (0.5 if kern > 0 else -0.5))
    return [[round(a * 255) for a in row] for row in alpha]


def differences(drawn, expected, width, height):
    """The pixels of drawn (alpha bytes, rows top first) other than expected, and the largest
    difference."""
    diffs = [abs(drawn[y * width + x] - expected[y][x]) for y in range(height)
             for x in range(width)]
    return sum(1 for d in diffs if d), max(diffs)


def compare(drawn, expected, width, height, engine):
    """None when every pixel of drawn (alpha bytes, rows top first) is within 1 of expected."""
    if not any(any(row) for row in expected):
        return "the expected line has no ink"
    bad = [(x, y, drawn[y * width + x], expected[y][x])
           for y in range(height) for x in range(width)
           if abs(drawn[y * width + x] - expected[y][x]) > 1]
    if bad:
        x, y, got, want = bad[0]
        return f"{len(bad)} pixels differ, the first at ({x}, {y}): {engine} {got}, laid out {want}"
    return None


def check_pages(options, font, pages, text):
    """For a case of several pages: None when there are several and the text draws from a last
    page smaller than the first."""
    if "--texture" not in options:
        return None
    if len(pages) < 2:
        return f"{len(pages)} page, where several were meant"
    chars = {c["id"]: c for c in font["chars"]}
    last = len(pages) - 1
    if pages[last].size == pages[0].size or all(chars[ord(ch)]["page"] != last for ch in text):
        return "the text draws nothing from a last page smaller than the first"
    return None


def rasterised_colour_line(text, text_font, colour_font, em, width, height, top=MARGIN):
    """A line of text, printable ASCII in text_font and every other character from colour_font's
    colour strike (as the exporter is given them),
    both at an em of em pixels, from FreeType's own renderings alone: the text glyphs' grey
    coverage in white, the strike's colour glyphs scaled by em / its ppem with Pillow's box
    filter in premultiplied space, placed by the strike's metrics scaled alike; laid out by
    FreeType's advances on text_font's line (its win ascent, rounded), its top at top.
    Premultiplied RGBA floats of 0 to 1, rows top first, as a GPU blends onto a clear canvas."""
    import math

    import freetype
    import numpy
    from fontTools.ttLib import TTFont

    face = freetype.Face(text_font)
    face.set_pixel_sizes(0, em)
    os2 = TTFont(text_font)["OS/2"]
    base = top + math.floor(os2.usWinAscent * em / face.units_per_EM + 0.5)
    colour = freetype.Face(colour_font)
    colour.select_size(0)
    scale = em / colour.size.y_ppem
    canvas = numpy.zeros((height, width, 4))
    pen = MARGIN

    def put(pixels, x, y):
        h, w = pixels.shape[:2]
        dst = canvas[y:y + h, x:x + w]
        dst[:] = pixels + dst * (1 - pixels[:, :, 3:4])

    for ch in text:
        if 32 <= ord(ch) <= 126:
            face.load_char(ch, freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_NORMAL)
            g = face.glyph
            bm = g.bitmap
            if bm.width and bm.rows:
                cover = numpy.array(bm.buffer, dtype=float).reshape(bm.rows, bm.pitch)[:, :bm.width]
                put(numpy.repeat(cover[:, :, None] / 255, 4, axis=2), pen + g.bitmap_left,
                    base - g.bitmap_top)
            pen += (g.advance.x + 32) >> 6
            continue
        colour.load_char(ch, freetype.FT_LOAD_COLOR)
        g = colour.glyph
        bm = g.bitmap
        bgra = numpy.array(bm.buffer, dtype=numpy.uint8).reshape(bm.rows, bm.pitch)
        rgba = bgra[:, :bm.width * 4].reshape(bm.rows, bm.width, 4)[:, :, [2, 1, 0, 3]]
        # The strike's box scaled about the pen on the baseline, rounded out to whole pixels;
        # the source padded with clear pixels so that the box Pillow reads lies inside it.
        x0, x1 = g.bitmap_left * scale, (g.bitmap_left + bm.width) * scale
        y0, y1 = -g.bitmap_top * scale, (bm.rows - g.bitmap_top) * scale
        left, right = math.floor(x0), math.ceil(x1)
        up, down = math.floor(y0), math.ceil(y1)
        pad = math.ceil(1 / scale) + 1
        padded = numpy.zeros((bm.rows + 2 * pad, bm.width + 2 * pad, 4), dtype=numpy.uint8)
        padded[pad:pad + bm.rows, pad:pad + bm.width] = rgba
        box = (pad + (left - x0) / scale, pad + (up - y0) / scale,
               pad + (right - x0) / scale, pad + (down - y0) / scale)
        # As premultiplied ("RGBa"), which Pillow filters channel by channel.
        source = Image.frombuffer("RGBa", (padded.shape[1], padded.shape[0]), padded.tobytes(),
                                  "raw", "RGBa", 0, 1)
        size = (right - left, down - up)
        scaled = source.resize(size, Image.BOX, box).tobytes()
        put(numpy.frombuffer(scaled, dtype=numpy.uint8).reshape(size[1], size[0], 4) / 255,
            pen + left, base + up)
        pen += round(g.advance.x * scale / 64)
    return canvas
