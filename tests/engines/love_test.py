#!/usr/bin/python3
"""LÖVE draws text in the fonts the exporter writes, and every pixel it draws is where the
string laid out from the font's own advances and kerning puts it: each glyph taken from its
page at the descriptor's rectangle, placed at the pen plus its offsets, the pen moved by the
advance and the pair's kerning. Usage: love_test.py EXPORTER LOVE_PROGRAM_FOLDER"""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import bmfont  # noqa: E402

exporter, program = sys.argv[1], os.path.abspath(sys.argv[2])
LIBERATION = "/usr/share/fonts/truetype/liberation"
MARGIN = 8  # room around the line for ink beyond the pen and the line

# (what the exporter is given besides the descriptor and the sheet, the text drawn)
CASES = [
    (["-f", "DejaVu Sans", "--px", "16"], "AVAWAY Tofu, jolly 7/4"),
    (["-f", "Liberation Serif", "-s", "2", "-m", "antialiased"], "Wolf VAT. affix"),
    # Italic overhangs left of the pen and past the advance, on a packed page with padding.
    (["--font-file", LIBERATION + "/LiberationSerif-Italic.ttf", "--px", "16", "--layout",
      "packed", "--padding", "1,1,1,1"], "fjord jay/ff Wolf AV"),
    (["--font-file", LIBERATION + "/LiberationSerif-Italic.ttf", "--px", "40", "-m",
      "antialiased", "--layout", "packed", "--padding", "2", "--spacing", "1"], "fly Java/"),
    # Several pages, each drawn from its own file, the last smaller than the others ("r").
    (["-f", "DejaVu Sans", "-y", "Bold", "--px", "26", "--layout", "packed", "--texture", "64",
      "--spacing", "2,1"], "Kerning: AVA To Wy"),
]


def expected_alpha(font, pages, text, width, height):
    """The alpha of the line as the descriptor lays it out, composited as GPUs blend."""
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
                row, col = MARGIN + c["yoffset"] + y, pen + c["xoffset"] + x
                alpha[row][col] = s + alpha[row][col] * (1 - s)
        pen += c["xadvance"]
        if i + 1 < len(codes):
            pen += kerning.get((code, codes[i + 1]), 0)
    return [[round(a * 255) for a in row] for row in alpha]


def run_case(options, text, work):
    game = os.path.join(work, "game")
    shutil.rmtree(game, ignore_errors=True)
    shutil.copytree(program, game)
    subprocess.run([exporter, *options, "--descriptor", os.path.join(game, "font.fnt"),
                    os.path.join(game, "font.png")], check=True)
    font = bmfont.read(os.path.join(game, "font.fnt"))
    pages = [Image.open(os.path.join(game, p["file"])).convert("RGBA") for p in font["pages"]]
    chars = {c["id"]: c for c in font["chars"]}
    width = sum(chars[ord(ch)]["xadvance"] for ch in text) + 4 * MARGIN + 64
    height = font["common"]["lineHeight"] + 2 * MARGIN
    out = os.path.join(work, "drawn.rgba")
    subprocess.run(["xvfb-run", "-a", "love", game, "font.fnt", text, out, str(width),
                    str(height), str(MARGIN), str(MARGIN)], check=True, timeout=120)
    with open(out, "rb") as f:
        drawn = f.read()
    if len(drawn) != width * height * 4:
        return f"LÖVE saved {len(drawn)} bytes, not {width} x {height} pixels"
    expected = expected_alpha(font, pages, text, width, height)
    bad = [(x, y, drawn[(y * width + x) * 4 + 3], expected[y][x])
           for y in range(height) for x in range(width)
           if abs(drawn[(y * width + x) * 4 + 3] - expected[y][x]) > 1]
    if not any(any(row) for row in expected):
        return "the expected line has no ink"
    if "--texture" in options:
        if len(pages) < 2:
            return f"{len(pages)} page, where several were meant"
        last = len(pages) - 1
        if pages[last].size == pages[0].size or all(chars[ord(ch)]["page"] != last for ch in text):
            return "the text draws nothing from a last page smaller than the first"
    if bad:
        x, y, got, want = bad[0]
        return f"{len(bad)} pixels differ, the first at ({x}, {y}): LÖVE {got}, laid out {want}"
    return None


def main():
    env_failures = 0
    with tempfile.TemporaryDirectory() as work:
        for options, text in CASES:
            problem = run_case(options, text, work)
            if problem:
                print(f"{' '.join(options)} {text!r}: {problem}")
                env_failures += 1
    sys.exit(1 if env_failures else 0)


if __name__ == "__main__":
    main()
