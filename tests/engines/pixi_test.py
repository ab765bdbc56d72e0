#!/usr/bin/python3
"""PixiJS 8 in headless Chromium draws text in the fonts the exporter writes, asked for at the
size the font was made at, and every pixel it draws is where the string laid out from the
descriptor puts it (drawn.py): so info's size is the pixel size asked, and each page, a smaller
last one among them, is read at its own size. PixiJS starts a line lineHeight - base below
where it is put. Exits 77 (skipped) without Chromium, Node or the npm packages.
Usage: pixi_test.py EXPORTER PAGE_FOLDER NODE_MODULES"""
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

from drawn import MARGIN, bmfont, check_pages, compare, expected_alpha, line_size, read_pages

exporter, folder, modules = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
CHROMIUM = "/usr/bin/chromium"
PIXI = os.path.join(modules, "pixi.js", "dist", "pixi.mjs")
LIBERATION = "/usr/share/fonts/truetype/liberation"

# (what the exporter is given besides the descriptor and the sheet, the descriptor's ending,
# the size asked of PixiJS, the text drawn)
CASES = [
    (["-f", "DejaVu Sans", "--px", "16"], "fnt", 16, "AVAWAY Tofu, jolly 7/4"),
    (["-f", "Liberation Serif", "-s", "2", "-m", "antialiased"], "xml", 20, "Wolf VAT. affix"),
    # The em asked for, on several pages, the last smaller than the first ("sun").
    (["--font-file", LIBERATION + "/LiberationSerif-Italic.ttf", "--px", "-20", "-m",
      "antialiased", "--layout", "packed", "--texture", "128", "--padding", "1"], "xml", 20,
     "fjord jay/ff Wolf AV: sun"),
    (["-f", "DejaVu Sans", "-y", "Bold", "--px", "26", "--layout", "packed", "--texture", "64",
      "--spacing", "2,1"], "fnt", 26, "Kerning: AVA To Wy"),
]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(root):
    handler = functools.partial(QuietHandler, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def run_case(options, ending, size, text, root, port):
    game = os.path.join(root, "game")
    shutil.rmtree(game, ignore_errors=True)
    os.mkdir(game)
    descriptor = os.path.join(game, "font." + ending)
    subprocess.run([exporter, *options, "--descriptor", descriptor,
                    os.path.join(game, "font.png")], check=True)
    font = bmfont.read(descriptor)
    pages = read_pages(font, game)
    width, height = line_size(font, text)
    query = urllib.parse.urlencode({"font": "game/font." + ending, "text": text, "w": width,
                                    "h": height, "x": MARGIN, "y": MARGIN, "size": size})
    run = subprocess.run(["node", os.path.join(folder, "draw.cjs"), modules, CHROMIUM,
                          f"http://127.0.0.1:{port}/draw.html?{query}"],
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        return f"Chromium did not draw: {run.stderr.strip()}"
    drawn = json.loads(run.stdout)
    if "error" in drawn:
        return f"PixiJS: {drawn['error']}"
    if len(drawn["alpha"]) != width * height:
        return f"PixiJS drew {len(drawn['alpha'])} pixels, not {width} x {height}"
    top = MARGIN + font["common"]["lineHeight"] - font["common"]["base"]
    return check_pages(options, font, pages, text) or compare(
        drawn["alpha"], expected_alpha(font, pages, text, width, height + top, top)[:height],
        width, height, "PixiJS")


def main():
    for need, what in ((CHROMIUM, "Chromium"), (PIXI, "pixi.js"),
                       (os.path.join(modules, "puppeteer-core"), "puppeteer-core")):
        if not os.path.exists(need):
            print(f"skipped: no {what} at {need} (scripts/setup.sh installs it)")
            sys.exit(77)
    if not shutil.which("node"):
        print("skipped: no node")
        sys.exit(77)
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        shutil.copy(os.path.join(folder, "draw.html"), root)
        os.symlink(PIXI, os.path.join(root, "pixi.mjs"))
        server = serve(root)
        try:
            for options, ending, size, text in CASES:
                problem = run_case(options, ending, size, text, root, server.server_address[1])
                if problem:
                    print(f"{' '.join(options)} {text!r}: {problem}")
                    failures += 1
        finally:
            server.shutdown()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
