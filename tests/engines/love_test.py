#!/usr/bin/python3
"""LÖVE draws text in the fonts the exporter writes, and every pixel it draws is where the
string laid out from the font's own advances and kerning puts it (drawn.py); a -m grey font is
also drawn as FreeType itself sets the line, from its own renderings and advances, owing
nothing to the exporter (drawn.freetype_alpha).
Usage: love_test.py EXPORTER LOVE_PROGRAM_FOLDER"""
import os
import shutil
import subprocess
import sys
import tempfile

from drawn import (MARGIN, bmfont, check_pages, compare, differences, expected_alpha,
                   freetype_alpha, line_size, rasterised_colour_line, read_pages)

exporter, program = sys.argv[1], os.path.abspath(sys.argv[2])
LIBERATION = "/usr/share/fonts/truetype/liberation"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NOTO_EMOJI = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"

# (what the exporter is given besides the descriptor and the sheet, the text drawn, and for
# FreeType's reference the font file and the em in pixels)
CASES = [
    (["-f", "DejaVu Sans", "--px", "16"], "AVAWAY Tofu, jolly 7/4"),
    (["-f", "Liberation Serif", "-s", "2", "-m", "antialiased"], "Wolf VAT. affix"),
    # Italic overhangs left of the pen and past the advance, on a packed page with padding.
    (["--font-file", LIBERATION + "/LiberationSerif-Italic.ttf", "--px", "16", "--layout",
      "packed", "--padding", "1,1,1,1"], "fjord jay/ff Wolf AV"),
    (["--font-file", LIBERATION + "/LiberationSerif-Italic.ttf", "--px", "40", "-m",
      "antialiased", "--layout", "packed", "--padding", "2", "--spacing", "1"], "fly Java/"),
    # FreeType's own coverage, whose pages the cli tests hold to its renderings pixel for pixel,
    # and the line LÖVE draws to FreeType's own setting of it.
    (["--font-file", DEJAVU, "--px", "-16", "-m", "grey", "--layout", "packed"],
     "AVAWAY Tofu, jolly 7/4", (DEJAVU, 16)),
    (["--font-file", DEJAVU, "--px", "-72", "-m", "grey", "--layout", "packed", "--spacing",
      "1"], "Wolf gym", (DEJAVU, 72)),
    # Several pages, each drawn from its own file, the last smaller than the others ("r").
    (["-f", "DejaVu Sans", "-y", "Bold", "--px", "26", "--layout", "packed", "--texture", "64",
      "--spacing", "2,1"], "Kerning: AVA To Wy"),
]


def draw(options, text, work, below=0):
    """The font exported with options into a copy of the LÖVE program, read back, and the line
    LÖVE drew in it, on a canvas below pixels taller than the line: (font, its pages, width,
    height, the canvas's RGBA bytes) or a problem."""
    game = os.path.join(work, "game")
    shutil.rmtree(game, ignore_errors=True)
    shutil.copytree(program, game)
    subprocess.run([exporter, *options, "--descriptor", os.path.join(game, "font.fnt"),
                    os.path.join(game, "font.png")], check=True)
    font = bmfont.read(os.path.join(game, "font.fnt"))
    pages = read_pages(font, game)
    width, height = line_size(font, text)
    height += below
    out = os.path.join(work, "drawn.rgba")
    subprocess.run(["xvfb-run", "-a", "love", game, "font.fnt", text, out, str(width),
                    str(height), str(MARGIN), str(MARGIN)], check=True, timeout=120)
    with open(out, "rb") as f:
        drawn = f.read()
    if len(drawn) != width * height * 4:
        return f"LÖVE saved {len(drawn)} bytes, not {width} x {height} pixels"
    return font, pages, width, height, drawn


def run_case(options, text, work, reference=None):
    result = draw(options, text, work)
    if isinstance(result, str):
        return result
    font, pages, width, height, drawn = result
    alpha = drawn[3::4]
    problem = check_pages(options, font, pages, text) or compare(
        alpha, expected_alpha(font, pages, text, width, height), width, height, "LÖVE")
    if problem or not reference:
        return problem
    freetype = freetype_alpha(*reference, text, width, height)
    off, most = differences(alpha, freetype, width, height)
    print(f"{' '.join(options)} {text!r}: beside FreeType's own line, {off} of "
          f"{width * height} pixels differ, by at most {most}")
    return compare(alpha, freetype, width, height, "LÖVE beside FreeType:")


# Colour emoji from Noto Color Emoji merged with DejaVu Sans at an em of 32 pixels, against
# FreeType's own renderings of both (drawn.rasterised_colour_line), never the pages. The text
# glyphs are FreeType's coverage itself; the emoji are scaled from their strike by our area
# filter there and by Pillow's box filter, which weighs a source pixel by its centre alone, in
# the reference: they differ at the emoji's edges (1.7 levels of 255 on average, 38 at most,
# where an exact area filter in the reference leaves no difference at all); colours left
# premultiplied would differ by 3.9 and 97.
COLOUR_EM = 32
COLOUR_TEXT = "Hi \U0001F600 gym \U0001F602\U0001F60D!"
COLOUR_MEAN = 2.5  # the largest mean difference of a channel over the inked pixels, of 255
COLOUR_MOST = 48   # the largest of any one channel


def run_colour_case(work):
    import numpy

    options = ["--font-file", DEJAVU, "--px", f"-{COLOUR_EM}", "-m", "grey", "--font-file",
               NOTO_EMOJI, "--chars", "0x1F600-0x1F64F", "--layout", "packed"]
    result = draw(options, COLOUR_TEXT, work)
    if isinstance(result, str):
        return result
    font, _, width, height, drawn = result
    pairs = {(k["first"], k["second"]) for k in font["kernings"]}
    codes = [ord(ch) for ch in COLOUR_TEXT]
    if any(pair in pairs for pair in zip(codes, codes[1:])):
        return "the text has a kerning pair, which the reference does not lay out"
    got = numpy.frombuffer(drawn, dtype=numpy.uint8).reshape(height, width, 4).astype(float)
    want = rasterised_colour_line(COLOUR_TEXT, DEJAVU, NOTO_EMOJI, COLOUR_EM, width,
                                  height) * 255
    inked = (got[:, :, 3] > 0) | (want[:, :, 3] > 0)
    if not inked.any() or not (numpy.abs(got[:, :, 0] - got[:, :, 2]) > 64).any():
        return "LÖVE drew no colour"
    diff = numpy.abs(got - want)[inked]
    mean, most = diff.mean(axis=0), diff.max(axis=0)
    print(f"colour line, {int(inked.sum())} inked pixels: mean difference (R, G, B, A) "
          f"{', '.join(f'{m:.2f}' for m in mean)}, largest {', '.join(f'{m:.0f}' for m in most)}")
    if mean.max() > COLOUR_MEAN or most.max() > COLOUR_MOST:
        y, x = numpy.unravel_index(numpy.abs(got - want).max(axis=2).argmax(), (height, width))
        return (f"LÖVE and FreeType's renderings differ by {mean.max():.2f} on average and "
                f"{most.max():.0f} at most, worst at ({x}, {y}): LÖVE {got[y, x]}, "
                f"FreeType {want[y, x]}")
    return None


# Outline and shadow baked into RGBA pages: (the options, the text, its colours as fill,
# outline and shadow RRGGBBAA), drawn against FreeType's own renderings (effects_reference.py).
DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
EFFECTS = [
    (["--font-file", DEJAVU_BOLD, "--px", "-32", "--layout", "packed", "--spacing", "1",
      "--outline", "2", "--shadow", "2,2,1"], "Outline, shadow: 32 px!",
     ("FFD700FF", "203040FF", "000000FF")),
]
# LÖVE blends in 8 bits, the reference in floats: a pixel is off by more than this only when
# something is drawn wrong.
EFFECTS_TOLERANCE = 2


def run_effects(options, text, colors, work):
    import effects_reference  # numpy and python3-freetype: only this case needs them

    fill, outline, shadow = colors
    colored = [*options, "--fill-color", fill, "--outline-color", outline, "--shadow-color", shadow]
    # The canvas holds the shadow's reach below the line too.
    result = draw(colored, text, work, 2 * MARGIN)
    if isinstance(result, str):
        return result
    font, _, width, height, drawn = result
    size = -int(options[options.index("--px") + 1])
    glyphs = effects_reference.Glyphs(
        options[options.index("--font-file") + 1], size,
        float(options[options.index("--outline") + 1]),
        tuple(float(v) for v in options[options.index("--shadow") + 1].split(",")), colors)
    want = effects_reference.line(glyphs, text, width, height, MARGIN,
                                  MARGIN + font["common"]["base"])
    got = effects_reference.np.frombuffer(drawn, dtype="uint8").reshape(height, width, 4)
    diff = abs(got.astype("int32") - want)
    off = int((diff.max(axis=2) > EFFECTS_TOLERANCE).sum())
    inked = int((want[..., 3] > 0).sum())
    print(f"{' '.join(options)} {text!r}: {inked} pixels inked, {off} off by more than "
          f"{EFFECTS_TOLERANCE}, {int((diff.max(axis=2) > 0).sum())} off at all, the most "
          f"{int(diff.max())}")
    if off or inked == 0:
        y, x = divmod(int(diff.max(axis=2).argmax()), width)
        return (f"{off} pixels differ, the most at ({x}, {y}): LÖVE {list(got[y, x])}, "
                f"FreeType {list(want[y, x])}")
    return None


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for options, text, *reference in CASES:
            problem = run_case(options, text, work, *reference)
            if problem:
                print(f"{' '.join(options)} {text!r}: {problem}")
                failures += 1
        problem = run_colour_case(work)
        if problem:
            print(f"colour emoji with DejaVu Sans: {problem}")
            failures += 1
        for options, text, colors in EFFECTS:
            problem = run_effects(options, text, colors, work)
            if problem:
                print(f"{' '.join(options)} {text!r}: {problem}")
                failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
