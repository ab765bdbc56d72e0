#!/usr/bin/python3
"""LÖVE draws text in the fonts the exporter writes, and every pixel it draws is where the
string laid out from the font's own advances and kerning puts it (drawn.py).
Usage: love_test.py EXPORTER LOVE_PROGRAM_FOLDER"""
import os
import shutil
import subprocess
import sys
import tempfile

from drawn import MARGIN, bmfont, check_pages, compare, expected_alpha, line_size, read_pages

exporter, program = sys.argv[1], os.path.abspath(sys.argv[2])
LIBERATION = "/usr/share/fonts/truetype/liberation"

# (what the exporter is given besides the descriptor and the sheet, the text drawn)
CASES = [
    (["-f", "DejaVu Sans", "--px", "16"], "AVAWAY Tofu, jolly 7/4"),
    (["-f", "Liberation Serif", "-s", "2", "-m", "antialiased"], "Wolf VAT. affix"),
    # Italic overhangs left of the pen and past the advance, on a packed page with padding.
    (["--font-file", LIBERATION + "/LiberationSerif-Italic.ttf", "--px", "16", "--layout",
      "packed", "--padding", "1,1,1,1"], "fjord jay/ff Wolf AV"),
    (["--font-file", LIBERATION + "/LiberationSerif-Italic.ttf", "--px", "40", "-m",
      "antialiased", "--layout", "packed", "--padding", "2", "--spacing", "1"], "fly Java/"),
    # FreeType's own coverage, whose pages the cli tests hold to its renderings pixel for pixel.
    (["-f", "DejaVu Sans", "--px", "-16", "-m", "grey", "--layout", "packed"],
     "AVAWAY Tofu, jolly 7/4"),
    (["-f", "DejaVu Sans", "--px", "-72", "-m", "grey", "--layout", "packed", "--spacing", "1"],
     "Wolf gym"),
    # Several pages, each drawn from its own file, the last smaller than the others ("r").
    (["-f", "DejaVu Sans", "-y", "Bold", "--px", "26", "--layout", "packed", "--texture", "64",
      "--spacing", "2,1"], "Kerning: AVA To Wy"),
]


def run_case(options, text, work):
    game = os.path.join(work, "game")
    shutil.rmtree(game, ignore_errors=True)
    shutil.copytree(program, game)
    subprocess.run([exporter, *options, "--descriptor", os.path.join(game, "font.fnt"),
                    os.path.join(game, "font.png")], check=True)
    font = bmfont.read(os.path.join(game, "font.fnt"))
    pages = read_pages(font, game)
    width, height = line_size(font, text)
    out = os.path.join(work, "drawn.rgba")
    subprocess.run(["xvfb-run", "-a", "love", game, "font.fnt", text, out, str(width),
                    str(height), str(MARGIN), str(MARGIN)], check=True, timeout=120)
    with open(out, "rb") as f:
        drawn = f.read()
    if len(drawn) != width * height * 4:
        return f"LÖVE saved {len(drawn)} bytes, not {width} x {height} pixels"
    return check_pages(options, font, pages, text) or compare(
        drawn[3::4], expected_alpha(font, pages, text, width, height), width, height, "LÖVE")


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for options, text in CASES:
            problem = run_case(options, text, work)
            if problem:
                print(f"{' '.join(options)} {text!r}: {problem}")
                failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
