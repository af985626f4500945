#!/usr/bin/python3
"""Builds the widget kit's own pictures: the icon font "iconfont" (TrueType, one glyph per
code point the program shows) and the message box's button pictures.

    scripts/make_widget_kit_resources.py [output folder]

The output folder defaults to src/App/resource. Every shape is drawn here as polygons;
the output is reproducible byte for byte. Needs python3-fonttools (scripts/deps.sh).
"""

import math
import os
import struct
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1024
ASCENT = 896
DESCENT = 128


# ---- polygon shapes in a 1024 x 1024 design box, y pointing up ----

def area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2.0


def oriented(points, hole=False):
    """TrueType fills clockwise contours and cuts counter-clockwise ones."""
    clockwise = area(points) < 0
    if clockwise == hole:
        points = list(reversed(points))
    return points


def segment(p, q, width):
    """A bar of the given width from p to q with square ends."""
    (x0, y0), (x1, y1) = p, q
    length = math.hypot(x1 - x0, y1 - y0)
    dx, dy = (x1 - x0) / length, (y1 - y0) / length
    nx, ny = -dy * width / 2, dx * width / 2
    ex, ey = dx * width / 2, dy * width / 2
    return [oriented([(x0 - ex + nx, y0 - ey + ny), (x1 + ex + nx, y1 + ey + ny),
                      (x1 + ex - nx, y1 + ey - ny), (x0 - ex - nx, y0 - ey - ny)])]


def polyline(points, width):
    contours = []
    for p, q in zip(points, points[1:]):
        contours += segment(p, q, width)
    return contours


def rect(x0, y0, x1, y1, hole=False):
    return oriented([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], hole)


def frame(x0, y0, x1, y1, width):
    return [rect(x0, y0, x1, y1), rect(x0 + width, y0 + width, x1 - width, y1 - width, True)]


def circle(cx, cy, r, hole=False, steps=48):
    return oriented([(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
                     for i in range(steps)], hole)


def ring(cx, cy, r, width):
    return [circle(cx, cy, r + width / 2), circle(cx, cy, r - width / 2, True)]


def arc(cx, cy, r, width, start, end, steps=40):
    """A stroked arc from angle start to end (degrees, counter-clockwise)."""
    angles = [math.radians(start + (end - start) * i / steps) for i in range(steps + 1)]
    outer = [(cx + (r + width / 2) * math.cos(a), cy + (r + width / 2) * math.sin(a)) for a in angles]
    inner = [(cx + (r - width / 2) * math.cos(a), cy + (r - width / 2) * math.sin(a)) for a in reversed(angles)]
    return [oriented(outer + inner)]


def arrow_head(tip, direction, size):
    """A filled triangle pointing along direction (degrees)."""
    a = math.radians(direction)
    tx, ty = tip
    back = (tx - size * math.cos(a), ty - size * math.sin(a))
    side = (-math.sin(a) * size * 0.6, math.cos(a) * size * 0.6)
    return [oriented([tip, (back[0] + side[0], back[1] + side[1]), (back[0] - side[0], back[1] - side[1])])]


def refresh_arrow(start, end, cx=512, cy=448, r=300):
    """A circular arrow: the arc from start to end with a head at its end."""
    tip_angle = math.radians(end)
    tip = (cx + r * math.cos(tip_angle), cy + r * math.sin(tip_angle))
    heading = end + (90 if end > start else -90)
    return arc(cx, cy, r, 80, start, end - (12 if end > start else -12)) + arrow_head(
        (tip[0] + 40 * math.cos(math.radians(heading)), tip[1] + 40 * math.sin(math.radians(heading))),
        heading, 190)


GLYPHS = {
    # tab bar arrows and page buttons
    0xE8D7: ("back", polyline([(640, 800), (352, 448), (640, 96)], 96)),
    0xE8F4: ("next", polyline([(384, 800), (672, 448), (384, 96)], 96)),
    0xEA4E: ("home", polyline([(144, 448), (512, 800), (880, 448)], 88)
             + polyline([(256, 500), (256, 96), (768, 96), (768, 500)], 80)
             + [rect(448, 96, 576, 320)]),
    0xE8E8: ("tabrefresh", refresh_arrow(120, 420)),
    0xEB9D: ("tabclose", segment((256, 192), (768, 704), 80) + segment((256, 704), (768, 192), 80)),
    # window buttons
    0xEB83: ("close", segment((224, 160), (800, 736), 72) + segment((224, 736), (800, 160), 72)),
    0xE624: ("minimise", [rect(192, 400, 832, 480)]),
    0xE64C: ("maximise", frame(192, 128, 832, 768, 72)),
    0xE600: ("restore", frame(160, 96, 704, 640, 64)
             + polyline([(320, 672), (320, 800), (864, 800), (864, 256), (736, 256)], 64)),
    0xE930: ("menu", [rect(160, 672, 864, 752), rect(160, 408, 864, 488), rect(160, 144, 864, 224)]),
    0xE8C9: ("refresh", refresh_arrow(30, 170) + refresh_arrow(210, 350)),
    0xEAB6: ("support", arc(512, 448, 320, 72, 0, 180)
             + [rect(156, 160, 316, 480), rect(708, 160, 868, 480)]
             + polyline([(788, 160), (788, 64), (560, 64)], 56)),
    0xE93D: ("add", ring(512, 448, 384, 64) + [rect(296, 408, 728, 488), rect(472, 232, 552, 664)]),
}


def draw(contours):
    pen = TTGlyphPen(None)
    for points in contours:
        pts = [(round(x), round(y - DESCENT)) for x, y in points]
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def build_font(path):
    order = [".notdef", "space"] + [name for name, _ in GLYPHS.values()]
    glyphs = {".notdef": draw(frame(128, 0, 896, 1024, 64)), "space": TTGlyphPen(None).glyph()}
    cmap = {0x20: "space"}
    for code, (name, contours) in GLYPHS.items():
        glyphs[name] = draw(contours)
        cmap[code] = name

    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    metrics = {}
    for name in order:
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        metrics[name] = (EM, getattr(glyph, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({"familyName": "iconfont", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, achVendID="KLVR")
    fb.setupPost()
    # Fixed time stamps keep the file reproducible (seconds since 1904).
    fb.updateHead(created=3786825600, modified=3786825600)
    fb.save(path)


# ---- the message box's button pictures: 36 x 36 RGBA, anti-aliased by supersampling ----

def distance_to_segment(px, py, p, q):
    (x0, y0), (x1, y1) = p, q
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))


def picture(path, strokes, colour, size=36, width=4.5, samples=4):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    px, py = x + (sx + 0.5) / samples, y + (sy + 0.5) / samples
                    if any(distance_to_segment(px, py, p, q) <= width / 2
                           for line in strokes for p, q in zip(line, line[1:])):
                        hits += 1
            row += bytes(colour) + bytes([round(255 * hits / (samples * samples))])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "App", "resource")
    os.makedirs(os.path.join(out, "font"), exist_ok=True)
    os.makedirs(os.path.join(out, "image", "messageBox"), exist_ok=True)
    build_font(os.path.join(out, "font", "iconfont.ttf"))
    picture(os.path.join(out, "image", "messageBox", "btn_ok.png"), [[(8, 19), (15, 26), (28, 10)]], (46, 160, 90))
    picture(os.path.join(out, "image", "messageBox", "btn_close.png"), [[(10, 10), (26, 26)], [(26, 10), (10, 26)]],
            (220, 80, 80))


if __name__ == "__main__":
    main()
