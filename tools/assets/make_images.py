#!/usr/bin/python3
"""Draws the program's icons and the popup skin and writes them as ICO and BMP.

The pictures are drawn here, pixel by pixel, so that the committed files in
src/res/ can always be rebuilt from this script alone (Python's standard
library, no imaging package):

  app.ico            the program icon: a glossy blue ball carrying a white
                     envelope; 16, 20, 24, 32 and 48 pixels (the small icon at
                     100, 125 and 150 %, and the large one), each in 8 and 32 bits
  anim1..anim4.ico   the tray animation: the same ball in four shades from deep
                     blue to cyan; every size, 32 bits
  paused.ico         the tray icon while notifications are held: the ball in
                     slate grey with two white pause bars in place of the
                     envelope; every size, 32 bits
  failing.ico        the tray icon while an account cannot be checked: the
                     program icon with an amber warning triangle in its lower
                     right corner; every size, 32 bits
  skin.bmp           the popup's 200 x 141 background, 24 bits: a gradient from
                     nearly white to sky blue, a dark band along the top and a
                     21 x 21 close box in the top right corner
  skin150.bmp        the same drawn for 150 % (300 x 212) and 200 % (400 x 282),
  skin200.bmp        so the popup never stretches a bitmap at those scales

Usage: make_images.py [--out DIR] [--check]
  --check  draws everything and compares it with the files in DIR instead of
           writing them (exit status 1 on a difference).
"""
import argparse
import math
import struct
import sys
from pathlib import Path

DEFAULT_OUT = Path(__file__).resolve().parents[2] / "src" / "res"
SUPERSAMPLE = 4


# -- small colour helpers ---------------------------------------------------
def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def over(dst, src, alpha):
    """src drawn over dst with the given opacity (colours are 0..255 floats)."""
    return mix(dst, src, alpha)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


# -- the ball with the envelope ---------------------------------------------
DEEP_BLUE = (18, 58, 196)
CYAN = (10, 196, 232)
SLATE = (112, 124, 140)


def ball_sample(u, v, size, shade, paused=False):
    """Colour (r, g, b) and coverage (0 or 1) of one sample point; u, v in 0..1."""
    radius = 0.47
    du, dv = u - 0.5, v - 0.5
    d = math.hypot(du, dv)
    if d > radius:
        return (0.0, 0.0, 0.0), 0.0
    base = SLATE if paused else mix(DEEP_BLUE, CYAN, shade)
    light = mix(base, (225, 240, 255), 0.4)
    dark = mix(base, (0, 0, 50), 0.5)
    # Lit from the upper left: brightest there, darkest at the lower right rim.
    lit = math.hypot(u - 0.36, v - 0.32) / (2 * radius)
    colour = mix(light, dark, lit * 1.25)
    # A thin darker rim keeps the edge visible on light taskbars.
    pixel = 1.0 / size
    if d > radius - max(pixel, 0.035):
        colour = mix(colour, (5, 20, 80), 0.45)
    # Gloss: a soft white cap over the upper half.
    gx, gy, grx, gry = 0.5, 0.29, 0.33, 0.2
    g = ((u - gx) / grx) ** 2 + ((v - gy) / gry) ** 2
    if g < 1.0:
        strength = 0.62 * (1.0 - (v - (gy - gry)) / (2 * gry)) * min(1.0, (1.0 - g) * 4)
        colour = over(colour, (255, 255, 255), max(0.0, strength))
    if paused:
        # Two upright bars, wide enough to stay apart at 16 pixels.
        top, bottom = 0.30, 0.70
        if top <= v <= bottom and (0.30 <= u <= 0.44 or 0.56 <= u <= 0.70):
            colour = (250, 252, 255)
        return colour, 1.0
    # The envelope: a white card with the flap drawn in the ball's dark blue.
    left, right, top, bottom = 0.25, 0.75, 0.40, 0.72
    if left <= u <= right and top <= v <= bottom:
        paper = (250, 252, 255)
        edge = max(pixel * 0.75, 0.02)
        if min(u - left, right - u, v - top, bottom - v) < edge:
            colour = mix(paper, dark, 0.55)
        else:
            colour = paper
        tip = (0.5, 0.58)
        flap = min(segment_distance(u, v, left, top, *tip), segment_distance(u, v, right, top, *tip))
        if flap < max(pixel * 0.6, 0.025):
            colour = mix(paper, dark, 0.8)
    return colour, 1.0


# The warning triangle: apex at the top, in the lower right corner, large
# enough that its mark stays readable at 16 pixels.
AMBER = (255, 184, 0)
MARK = (40, 26, 0)
TRIANGLE = ((0.71, 0.38), (0.44, 0.97), (0.99, 0.97))


def warning_sample(u, v, size, colour, cover):
    """The ball's sample with the warning triangle drawn over it."""
    (ax, ay), (bx, by), (cx, cy) = TRIANGLE

    def side(px, py, qx, qy):
        return (qx - px) * (v - py) - (qy - py) * (u - px)

    inside = side(ax, ay, bx, by) <= 0 and side(bx, by, cx, cy) <= 0 and side(cx, cy, ax, ay) <= 0
    if not inside:
        return colour, cover
    pixel = 1.0 / size
    rim = min(segment_distance(u, v, ax, ay, bx, by), segment_distance(u, v, bx, by, cx, cy),
              segment_distance(u, v, cx, cy, ax, ay))
    if rim < max(pixel * 0.8, 0.03):
        return (120, 70, 0), 1.0
    # The exclamation mark: a bar and a dot, at least a pixel wide.
    half = max(pixel * 0.6, 0.045)
    if abs(u - ax) <= half and (0.55 <= v <= 0.79 or 0.85 <= v <= 0.92):
        return MARK, 1.0
    return AMBER, 1.0


def draw_ball(size, shade, paused=False, warning=False):
    """Rows of (r, g, b, a) bytes, top row first, straight (not premultiplied) alpha."""
    rows = []
    n = SUPERSAMPLE
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0]
            cover = 0.0
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n) / size
                    v = (y + (sy + 0.5) / n) / size
                    colour, a = ball_sample(u, v, size, shade, paused)
                    if warning:
                        colour, a = warning_sample(u, v, size, colour, a)
                    cover += a
                    for i in range(3):
                        acc[i] += colour[i] * a
            if cover == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (int(round(c / cover)) for c in acc)
                row.append((r, g, b, int(round(255 * cover / (n * n)))))
        rows.append(row)
    return rows


# -- the skin ---------------------------------------------------------------
SKIN_W, SKIN_H = 200, 141
BAND_ROWS = 7
CLOSE_SIZE = 21


def scaled(value, dpi):
    """A 96-DPI length at dpi, rounded half up as the program rounds it."""
    return (value * dpi + 48) // 96


def draw_skin(dpi=96):
    """Rows of (r, g, b), top row first, for a screen of dpi."""
    width, height = scaled(SKIN_W, dpi), scaled(SKIN_H, dpi)
    band_rows, close_size = scaled(BAND_ROWS, dpi), scaled(CLOSE_SIZE, dpi)
    frame_width = scaled(1, dpi)
    top, bottom = (248, 251, 255), (135, 206, 250)
    band = (26, 48, 92)
    frame = (70, 130, 180)
    box, cross = (34, 44, 70), (236, 242, 252)
    close_left = width - close_size
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            colour = mix(top, bottom, y / (height - 1))
            if y < band_rows:
                colour = band
            elif x < frame_width or x >= width - frame_width or y >= height - frame_width:
                colour = frame
            if x >= close_left and y < close_size:
                colour = close_box_pixel(x - close_left, y, box, cross, close_size, dpi / 96)
            row.append(tuple(int(round(c)) for c in colour))
        rows.append(row)
    return rows


def close_box_pixel(x, y, box, cross, size, scale):
    n = SUPERSAMPLE
    inset = 6 * scale
    hits = 0
    for sy in range(n):
        for sx in range(n):
            px, py = x + (sx + 0.5) / n, y + (sy + 0.5) / n
            lo, hi = inset, size - inset
            d = min(segment_distance(px, py, lo, lo, hi, hi), segment_distance(px, py, hi, lo, lo, hi))
            if d <= scale:
                hits += 1
    return mix(box, cross, hits / (n * n))


# -- file formats -----------------------------------------------------------
def row_padding(nbytes):
    return b"\0" * (-nbytes % 4)


def bmp_24(rows):
    width, height = len(rows[0]), len(rows)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        pixels += line + row_padding(len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + bytes(pixels)


def and_mask(rows):
    """1 bit per pixel, 1 = transparent, bottom-up rows padded to 32 bits."""
    out = bytearray()
    for row in reversed(rows):
        bits = bytearray((len(row) + 7) // 8)
        for x, pixel in enumerate(row):
            if pixel[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bits + row_padding(len(bits))
    return bytes(out)


def icon_image_32(rows):
    size = len(rows)
    xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask = and_mask(rows)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + mask


def median_cut(colours, count):
    """A palette of at most count colours for the given (r, g, b) list."""
    boxes = [sorted(set(colours))]
    while len(boxes) < count:
        boxes.sort(key=lambda b: -max(max(c[i] for c in b) - min(c[i] for c in b) for i in range(3)) if b else 0)
        box = boxes[0]
        if len(box) < 2:
            break
        channel = max(range(3), key=lambda i: max(c[i] for c in box) - min(c[i] for c in box))
        box.sort(key=lambda c: (c[channel], c))
        half = len(box) // 2
        boxes[0:1] = [box[:half], box[half:]]
    palette = []
    for box in boxes:
        palette.append(tuple(int(round(sum(c[i] for c in box) / len(box))) for i in range(3)))
    return palette


def icon_image_8(rows):
    size = len(rows)
    opaque = [(r, g, b) for row in rows for r, g, b, a in row if a >= 128]
    palette = [(0, 0, 0)] + median_cut(opaque, 255)
    palette += [(0, 0, 0)] * (256 - len(palette))
    cache = {}

    def nearest(colour):
        if colour not in cache:
            cache[colour] = min(range(1, 256), key=lambda i: sum((p - c) ** 2 for p, c in zip(palette[i], colour)))
        return cache[colour]

    pixels = bytearray()
    for row in reversed(rows):
        line = bytes(nearest((r, g, b)) if a >= 128 else 0 for r, g, b, a in row)
        pixels += line + row_padding(len(line))
    mask = and_mask(rows)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, len(pixels) + len(mask), 0, 0, 256, 0)
    return info + table + bytes(pixels) + mask


def ico(images):
    """images: list of (size, bits, image bytes)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, bits, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(image), offset + len(data))
        data += image
    return header + entries + data


# -- what is produced -------------------------------------------------------
MAIN_SHADE = 0.22
ANIMATION_SHADES = (0.0, 1 / 3, 2 / 3, 1.0)
# The small icon at 100, 125 and 150 % (32 is 200 %), and the large icon.
ICON_SIZES = (16, 20, 24, 32, 48)


def build_all():
    files = {}
    images = []
    for size in ICON_SIZES:
        rows = draw_ball(size, MAIN_SHADE)
        images.append((size, 32, icon_image_32(rows)))
        images.append((size, 8, icon_image_8(rows)))
    files["app.ico"] = ico(images)
    for number, shade in enumerate(ANIMATION_SHADES, start=1):
        files[f"anim{number}.ico"] = ico([(size, 32, icon_image_32(draw_ball(size, shade))) for size in ICON_SIZES])
    files["paused.ico"] = ico([(size, 32, icon_image_32(draw_ball(size, MAIN_SHADE, paused=True)))
                               for size in ICON_SIZES])
    files["failing.ico"] = ico([(size, 32, icon_image_32(draw_ball(size, MAIN_SHADE, warning=True)))
                                for size in ICON_SIZES])
    files["skin.bmp"] = bmp_24(draw_skin())
    files["skin150.bmp"] = bmp_24(draw_skin(144))
    files["skin200.bmp"] = bmp_24(draw_skin(192))
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    files = build_all()
    stale = []
    for name, data in files.items():
        path = args.out / name
        if args.check:
            if not path.is_file() or path.read_bytes() != data:
                stale.append(name)
        else:
            path.write_bytes(data)
    if stale:
        print("differs from the generator's output: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
