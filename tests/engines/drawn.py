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
