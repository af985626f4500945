#!/usr/bin/python3
"""Builds the floating windows' pictures: the typing bubble's white glyphs (tinted by the
bubble), the microphone tip's round icons, the voice-function badge's white glyphs and the
volume box's dark panel.

    scripts/make_floating_resources.py [output folder]

The output folder defaults to src/App/resource. Every shape is drawn here from strokes and
discs in a 54 x 54 design box; the output is reproducible byte for byte. Needs only python3.
"""

import math
import os
import struct
import sys
import zlib

WHITE = (255, 255, 255)
ACCENT = (248, 129, 31)  # the bubble's default colour
PANEL = (38, 36, 52)
PANEL_EDGE = (72, 68, 96)


# ---- glyphs: lists of (polyline, stroke width) in the 54 x 54 design box, y pointing down ----

def arc(cx, cy, r, start, end, steps=24):
    """Points of an arc from angle start to end (degrees, clockwise on screen)."""
    return [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + r * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]


MIC = [
    ([(27, 12), (27, 26)], 13),                # the capsule
    (arc(27, 25, 12, 0, 180), 3.5),            # the holder
    ([(27, 37), (27, 43)], 3.5),               # the stem
    ([(20, 43), (34, 43)], 3.5),               # the foot
]

TRANSLATE = [
    ([(11, 20), (41, 20)], 4),
    ([(33, 12), (42, 20), (33, 28)], 4),
    ([(43, 34), (13, 34)], 4),
    ([(21, 26), (12, 34), (21, 42)], 4),
]

SEARCH = [
    (arc(23, 23, 11, 0, 360, 40), 4.5),
    ([(31.5, 31.5), (42, 42)], 6),
]


def distance_to_segment(px, py, p, q):
    (x0, y0), (x1, y1) = p, q
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
    return math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))


def stroke_test(strokes):
    segments = [(p, q, width / 2) for line, width in strokes for p, q in zip(line, line[1:])]
    return lambda x, y: any(distance_to_segment(x, y, p, q) <= half for p, q, half in segments)


def disc_test(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def render(size, layers, samples=4):
    """RGBA rows of the layers (inside test in design units, colour), painted in order over
    transparency, anti-aliased by supersampling."""
    scale = 54.0 / size
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0.0
            for inside, colour in layers:
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside((x + (sx + 0.5) / samples) * scale, (y + (sy + 0.5) / samples) * scale):
                            hits += 1
                cover = hits / (samples * samples)
                if cover == 0:
                    continue
                # "over" compositing with premultiplied sums
                r = colour[0] * cover + r * (1 - cover)
                g = colour[1] * cover + g * (1 - cover)
                b = colour[2] * cover + b * (1 - cover)
                a = cover + a * (1 - cover)
            if a > 0:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def write_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def panel(width, height):
    """The volume box's background: a flat dark panel with a one-pixel lighter edge."""
    return [[(PANEL_EDGE if x in (0, width - 1) or y in (0, height - 1) else PANEL) + (255,)
             for x in range(width)] for y in range(height)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "App", "resource")
    image = os.path.join(out, "image")
    os.makedirs(os.path.join(image, "badge"), exist_ok=True)
    for name, glyph in (("mic", MIC), ("translate", TRANSLATE), ("search", SEARCH)):
        # The bubble fills the picture's size with its colour and draws the picture over it.
        write_png(os.path.join(image, "tips_%s.png" % name), render(54, [(stroke_test(glyph), WHITE)]))
        # The tip shows it on its light body: a white glyph on a disc of the accent colour.
        write_png(os.path.join(image, "tip_%s.png" % name),
                  render(40, [(disc_test(27, 27, 26.5), ACCENT), (stroke_test(glyph), WHITE)]))
    # The badge shows them on its purple body.
    for name, glyph in (("voice_search", SEARCH), ("voice_typing", MIC), ("voice_trans", TRANSLATE)):
        write_png(os.path.join(image, "badge", "%s.png" % name), render(64, [(stroke_test(glyph), WHITE)]))
    write_png(os.path.join(image, "volumebg.png"), panel(252, 62))


if __name__ == "__main__":
    main()
