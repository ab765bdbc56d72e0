"""A line of outlined and shadowed text as FreeType itself draws it, apart from the exporter:
each glyph's fill and its outline stroked (round joins and caps) by FreeType through
python3-freetype, united; the union moved and blurred by a Gaussian (sigma half the radius,
out to three sigma) for the shadow; shadow, outline and fill composited over each other in
their colours; and the glyphs laid out by FreeType's advances, each drawn over the line as a
GPU blends, premultiplied. Used by love_test.py."""
import math

import freetype
import numpy as np


def _bitmap(bitmap, left, top):
    """A FreeType bitmap as floats 0 to 1 with its top-left (left, up from the baseline)."""
    rows, width = bitmap.rows, bitmap.width
    values = np.zeros((rows, width))
    if rows and width:
        data = np.array(bitmap.buffer, dtype=np.uint8).reshape(rows, abs(bitmap.pitch))
        values = data[:, :width] / 255.0
    return values, left, top


def _gaussian(sigma):
    reach = math.ceil(3 * sigma)
    taps = np.array([math.exp(-j * j / (2 * sigma * sigma)) if abs(j) <= 3 * sigma else 0.0
                     for j in range(-reach, reach + 1)])
    return taps / taps.sum()


class Glyphs:
    def __init__(self, path, em, outline, shadow, colors):
        self.face = freetype.Face(path)
        self.face.set_pixel_sizes(0, em)
        self.outline, self.shadow = outline, shadow  # pixels; (dx, dy, blur) pixels
        self.fill_color, self.outline_color, self.shadow_color = (
            np.array([int(c[i:i + 2], 16) / 255.0 for i in (0, 2, 4, 6)]) for c in colors)

    def advance(self, ch):
        self.face.load_char(ch, freetype.FT_LOAD_DEFAULT)
        return (self.face.glyph.advance.x + 32) >> 6

    def kerning(self, a, b):
        k = self.face.get_kerning(a, b, freetype.FT_KERNING_DEFAULT)
        return (k.x + 32) >> 6

    def layers(self, ch):
        """The fill and the grown glyph on one canvas: (fill, grown, left, top)."""
        self.face.load_char(ch, freetype.FT_LOAD_DEFAULT)
        glyph = self.face.glyph.get_glyph()
        stroker = freetype.Stroker()
        stroker.set(int(self.outline * 64), freetype.FT_STROKER_LINECAP_ROUND,
                    freetype.FT_STROKER_LINEJOIN_ROUND, 0)
        glyph.stroke(stroker, True)
        stroked = glyph.to_bitmap(freetype.FT_RENDER_MODE_NORMAL, freetype.Vector(0, 0), True)
        self.face.glyph.render(freetype.FT_RENDER_MODE_NORMAL)
        slot = self.face.glyph
        planes = [_bitmap(slot.bitmap, slot.bitmap_left, slot.bitmap_top),
                  _bitmap(stroked.bitmap, stroked.left, stroked.top)]
        left = min(p[1] for p in planes)
        top = max(p[2] for p in planes)
        right = max(p[1] + p[0].shape[1] for p in planes)
        bottom = min(p[2] - p[0].shape[0] for p in planes)
        canvas = []
        for values, x, y in planes:
            c = np.zeros((top - bottom, right - left))
            c[top - y:top - y + values.shape[0], x - left:x - left + values.shape[1]] = values
            canvas.append(c)
        return canvas[0], np.maximum(canvas[0], canvas[1]), left, top

    def image(self, ch):
        """The glyph's premultiplied RGBA (rows, columns, 4) and its top-left (left, top up)."""
        fill, grown, left, top = self.layers(ch)
        dx, dy, blur = self.shadow
        assert dx == int(dx) and dy == int(dy), "the reference moves shadows by whole pixels"
        dx, dy = int(dx), int(dy)
        sigma = blur / 2
        reach = math.ceil(3 * sigma) if sigma > 0 else 0
        margin = reach + max(abs(dx), abs(dy))
        rows, cols = fill.shape
        size = (rows + 2 * margin, cols + 2 * margin)
        f, g = _placed(fill, size, margin, margin), _placed(grown, size, margin, margin)
        s = _placed(grown, size, margin + dy, margin + dx)
        if sigma > 0:
            k = _gaussian(sigma)
            s = np.apply_along_axis(lambda r: np.convolve(r, k, mode="same"), 1, s)
            s = np.apply_along_axis(lambda c: np.convolve(c, k, mode="same"), 0, s)
        out = np.zeros(size + (4,))
        for cover, color in ((s, self.shadow_color), (g, self.outline_color), (f, self.fill_color)):
            a = cover * color[3]
            out[..., :3] = color[:3] * a[..., None] + out[..., :3] * (1 - a[..., None])
            out[..., 3] = a + out[..., 3] * (1 - a)
        return out, left - margin, top + margin


def _placed(values, size, y, x):
    c = np.zeros(size)
    c[y:y + values.shape[0], x:x + values.shape[1]] = values
    return c


def line(glyphs, text, width, height, pen, baseline):
    """The text drawn glyph after glyph, premultiplied RGBA bytes (height, width, 4)."""
    canvas = np.zeros((height, width, 4))
    for i, ch in enumerate(text):
        image, left, top = glyphs.image(ch)
        y0, x0 = baseline - top, pen + left
        region = canvas[y0:y0 + image.shape[0], x0:x0 + image.shape[1]]
        a = image[..., 3:4]
        region[...] = image + region * (1 - a)
        pen += glyphs.advance(ch)
        if i + 1 < len(text):
            pen += glyphs.kerning(ch, text[i + 1])
    return np.rint(canvas * 255).astype(np.int32)
