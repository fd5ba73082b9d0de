#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Vandrelle's pictures and writes them as palettised BMP files.

    python3 resources/make_pictures.py [OUTPUT_DIR]

OUTPUT_DIR defaults to the folder of this script. Written files:
  qllogo.bmp, torlogo.bmp, havlogo.bmp   brand logos, 128 x 59, 16 colours
  texture.bmp                            tile texture, 300 x 225, 256 colours, seamless
  icon32.bmp, icon16.bmp                 program icon, 32 x 32 and 16 x 16, 16 colours
  trigger.bmp                            the About box's second icon, 32 x 32, 16 colours
  vandrelle-N.png, vandrelle.svg         the desktop's icon at 16 to 256 pixels, and scalable

In the icons, palette entry 0 is the transparency key: the loader makes it see-through.
Everything is computed from fixed seeds, so running the script again gives the same bytes.
Python standard library only.
"""

import math
import os
import random
import struct
import sys
import zlib

# --------------------------------------------------------------------------- BMP output


def write_bmp(path, width, height, palette, rows, bits):
    """Writes an uncompressed palettised BMP; `rows` are lists of indices, top row first."""
    assert bits in (4, 8) and len(palette) <= (1 << bits)
    assert len(rows) == height and all(len(r) == width for r in rows)
    stride = ((width * bits + 31) // 32) * 4
    data = bytearray()
    for row in reversed(rows):  # BMP rows run from the bottom up
        line = bytearray()
        if bits == 8:
            line.extend(row)
        else:
            for x in range(0, width, 2):
                hi = row[x]
                lo = row[x + 1] if x + 1 < width else 0
                line.append((hi << 4) | lo)
        line.extend(b"\0" * (stride - len(line)))
        data.extend(line)
    colours = 1 << bits
    pal = bytearray()
    for i in range(colours):
        r, g, b = palette[i] if i < len(palette) else (0, 0, 0)
        pal.extend((b, g, r, 0))
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 3780, 3780,
                       colours, 0)
    with open(path, "wb") as f:
        f.write(header + info + pal + data)


def write_png(path, width, height, palette, rows, transparent):
    """Writes a palettised PNG (for the desktop's launcher icon); palette entry
    `transparent` is see-through, as the icon's mask is."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    alpha = bytes(0 if i == transparent else 255 for i in range(len(palette)))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
        f.write(chunk(b"tRNS", alpha))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


# --------------------------------------------------------------------------- shapes
# A shape is a predicate over a point (x, y) in picture coordinates (pixels, floating).


# Rectangles, ellipses and a shape with a hole also carry their outline as SVG path data
# (`svg`), so the scalable icon is drawn from the same shapes as the pixel icons.


def with_outline(shape, svg):
    shape.svg = svg
    return shape


def num(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def rect(x0, y0, x1, y1):
    return with_outline(lambda x, y: x0 <= x < x1 and y0 <= y < y1,
                        "M%s %sH%sV%sH%sZ" % (num(x0), num(y0), num(x1), num(y1), num(x0)))


def ellipse(cx, cy, rx, ry):
    return with_outline(
        lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0,
        "M%s %sa%s %s 0 1 0 %s 0a%s %s 0 1 0 %s 0Z" % (
            num(cx - rx), num(cy), num(rx), num(ry), num(2 * rx), num(rx), num(ry),
            num(-2 * rx)))


def polygon(points):
    pts = list(points)

    def inside(x, y):
        hit = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit

    return inside


def stroke(x0, y0, x1, y1, width):
    """A straight stroke with square ends: the rectangle around the segment."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny),
                    (x0 - nx, y0 - ny)])


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    shape = lambda x, y: a(x, y) and not b(x, y)
    if hasattr(a, "svg") and hasattr(b, "svg"):
        # With the even-odd rule the inner outline, lying inside the outer one, is a hole.
        with_outline(shape, a.svg + b.svg)
    return shape


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def slanted(shape, slant, baseline):
    """The shape leaning right by `slant` pixels per pixel above the baseline."""
    return lambda x, y: shape(x + (y - baseline) * slant, y)


# --------------------------------------------------------------------------- lettering
# Geometric capitals in a box (x, y, w, h) with stroke width s.


def letter(ch, x, y, w, h, s):
    box = rect(x, y, x + w, y + h)
    if ch == "L":
        return union(rect(x, y, x + s, y + h), rect(x, y + h - s, x + w, y + h))
    if ch == "T":
        return union(rect(x, y, x + w, y + s), rect(x + (w - s) / 2, y, x + (w + s) / 2, y + h))
    if ch == "H":
        return union(rect(x, y, x + s, y + h), rect(x + w - s, y, x + w, y + h),
                     rect(x, y + (h - s * 0.9) / 2, x + w, y + (h + s * 0.9) / 2))
    if ch in "OQ":
        ring = minus(ellipse(x + w / 2, y + h / 2, w / 2, h / 2),
                     ellipse(x + w / 2, y + h / 2, w / 2 - s, h / 2 - s * 0.85))
        if ch == "O":
            return ring
        tail = stroke(x + w * 0.58, y + h * 0.68, x + w * 1.02, y + h * 1.04, s * 0.95)
        return union(ring, both(tail, rect(x, y, x + w * 1.1, y + h)))
    if ch == "R":
        bowl_h = h * 0.56
        r = bowl_h / 2
        outer = union(rect(x, y, x + w - r, y + bowl_h), ellipse(x + w - r, y + r, r, r))
        ri = r - s * 0.85
        inner = union(rect(x + s, y + s * 0.85, x + w - r, y + bowl_h - s * 0.85),
                      ellipse(x + w - r, y + r, ri + 0.2, ri))
        leg = stroke(x + w * 0.42, y + bowl_h - s * 0.5, x + w * 0.98, y + h + s, s * 1.05)
        return union(rect(x, y, x + s, y + h), minus(outer, inner), both(leg, box))
    if ch == "A":
        apex = x + w / 2
        left = stroke(apex, y - s, x + s * 0.2, y + h + s, s * 1.1)
        right = stroke(apex, y - s, x + w - s * 0.2, y + h + s, s * 1.1)
        bar = rect(x + w * 0.2, y + h * 0.62, x + w * 0.8, y + h * 0.62 + s * 0.8)
        return both(union(left, right, bar), box)
    if ch == "V":
        bottom = x + w / 2
        left = stroke(x + s * 0.2, y - s, bottom, y + h + s, s * 1.1)
        right = stroke(x + w - s * 0.2, y - s, bottom, y + h + s, s * 1.1)
        return both(union(left, right), box)
    raise ValueError(ch)


def word(text, x, y, h, s, widths, gap):
    shapes = []
    for ch in text:
        w = widths.get(ch, h * 0.75)
        shapes.append(letter(ch, x, y, w, h, s))
        x += w + gap
    return union(*shapes), x - gap


# --------------------------------------------------------------------------- rendering


def render(width, height, layers, background, samples=4):
    """Returns rows of RGB tuples: each pixel averages `samples` x `samples` points,
    each point taking the colour of the topmost layer that covers it."""
    rows = []
    offs = [(i + 0.5) / samples for i in range(samples)]
    n = samples * samples
    for py in range(height):
        row = []
        for px in range(width):
            r = g = b = 0.0
            for oy in offs:
                for ox in offs:
                    c = background
                    x, y = px + ox, py + oy
                    for shape, colour in reversed(layers):
                        if shape(x, y):
                            c = colour
                            break
                    r += c[0]
                    g += c[1]
                    b += c[2]
            row.append((r / n, g / n, b / n))
        rows.append(row)
    return rows


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def nearest(palette, c):
    best, best_d = 0, None
    for i, p in enumerate(palette):
        d = (p[0] - c[0]) ** 2 * 0.3 + (p[1] - c[1]) ** 2 * 0.59 + (p[2] - c[2]) ** 2 * 0.11
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def quantise(rgb_rows, palette):
    cache = {}
    out = []
    for row in rgb_rows:
        line = []
        for c in row:
            key = (round(c[0]), round(c[1]), round(c[2]))
            if key not in cache:
                cache[key] = nearest(palette, key)
            line.append(cache[key])
        out.append(line)
    return out


def logo_palette(background, colours):
    """Sixteen colours: the background, the logo's colours, and the steps between each
    colour and the background that smooth the edges."""
    pal = [background] + list(colours)
    steps = (0.25, 0.5, 0.75)
    for c in colours:
        for t in steps:
            pal.append(mix(background, c, t))
    pal.append(mix(colours[0], colours[1], 0.5))
    for extra in ((0, 0, 0), (128, 128, 128), (192, 192, 192)):
        if len(pal) < 16:
            pal.append(extra)
    return pal[:16]


# --------------------------------------------------------------------------- the logos

W, H = 128, 59
WHITE = (255, 255, 255)


def frame_layers(colour):
    # A thin rule along the bottom, inside a one-pixel margin.
    return [(rect(6, 52, 122, 54), colour)]


def logo_picture(layers, colours):
    """A logo's layers drawn on white and brought down to its sixteen colours."""
    pal = logo_palette(WHITE, colours)
    return pal, quantise(render(W, H, layers, WHITE), pal)


def ql_logo():
    blue = (16, 40, 140)
    red = (200, 24, 32)
    grey = (96, 96, 104)
    # Emblem: a red disc crossed by white speed lines, the letters leaning into it.
    disc = ellipse(24, 27, 17, 17)
    lines = union(*[rect(6, 18 + k * 6, 46, 20 + k * 6) for k in range(4)])
    cut = both(lines, rect(6, 0, 30, 59))
    emblem = minus(disc, cut)
    text, _ = word("QL", 46, 10, 34, 7.2, {"Q": 36, "L": 26}, 5)
    text = slanted(text, 0.18, 44)
    layers = [(emblem, red), (text, blue)] + frame_layers(grey)
    return logo_picture(layers, [blue, red, grey])


def tor_logo():
    green = (0, 96, 48)
    gold = (200, 150, 24)
    dark = (40, 48, 44)
    # Emblem: a stepped tower of three chevrons rising to a point.
    chevrons = []
    for k in range(3):
        top = 9 + k * 11
        chevrons.append(minus(polygon([(22, top), (38, top + 16), (6, top + 16)]),
                              polygon([(22, top + 7), (32, top + 17), (12, top + 17)])))
    emblem = union(*chevrons)
    base = rect(6, 42, 38, 46)
    text, _ = word("TOR", 43, 12, 31, 6.4, {"T": 23, "O": 27, "R": 23}, 3)
    layers = [(emblem, green), (base, gold), (text, dark)] + frame_layers(gold)
    return logo_picture(layers, [green, gold, dark])


def hav_logo():
    sea = (0, 92, 168)
    aqua = (0, 160, 176)
    deep = (16, 32, 96)
    # Emblem: a blue disc with three white waves.
    disc = ellipse(23, 26, 17, 17)
    waves = []
    for k in range(3):
        y0 = 19 + k * 7

        def wave(x, y, y0=y0):
            return abs(y - (y0 + 2.2 * math.sin((x - 6) / 34 * 2 * math.pi * 1.5))) < 1.6

        waves.append(wave)
    emblem = minus(disc, union(*waves))
    text, _ = word("HAV", 45, 12, 31, 6.4, {"H": 22, "A": 25, "V": 24}, 3)
    layers = [(emblem, sea), (text, deep)] + frame_layers(aqua)
    return logo_picture(layers, [sea, aqua, deep])


# --------------------------------------------------------------------------- the texture

TW, TH = 300, 225


def periodic_noise(rng, nx, ny):
    """Smooth value noise that repeats every TW x TH pixels: a lattice of nx by ny random
    values, wrapped at the edges, with smoothstep interpolation."""
    grid = [[rng.random() for _ in range(nx)] for _ in range(ny)]

    def value(x, y):
        u = x * nx / TW
        v = y * ny / TH
        i, j = int(math.floor(u)), int(math.floor(v))
        fu, fv = u - i, v - j
        fu = fu * fu * (3 - 2 * fu)
        fv = fv * fv * (3 - 2 * fv)
        i0, i1 = i % nx, (i + 1) % nx
        j0, j1 = j % ny, (j + 1) % ny
        a = grid[j0][i0] + (grid[j0][i1] - grid[j0][i0]) * fu
        b = grid[j1][i0] + (grid[j1][i1] - grid[j1][i0]) * fu
        return a + (b - a) * fv

    return value


def texture():
    rng = random.Random(1997)
    octaves = [(periodic_noise(rng, 4 * k, 3 * k), 1.0 / k) for k in (1, 2, 4, 8, 15)]
    total = sum(a for _, a in octaves)
    fine = [[rng.random() for _ in range(TW)] for _ in range(TH)]

    def fbm(x, y):
        return sum(n(x, y) * a for n, a in octaves) / total

    # The palette runs from the darkest vein to the lightest stone, a warm grey.
    vein = (132, 128, 124)
    light = (214, 210, 202)
    palette = [mix(vein, light, i / 255) for i in range(256)]
    rows = []
    for y in range(TH):
        row = []
        for x in range(TW):
            t = fbm(x, y)
            # Veins: a sine across the tile bent by the noise; whole periods across the
            # tile keep the edges seamless.
            phase = 2 * math.pi * (2 * x / TW + 1 * y / TH) + 7.0 * t
            veins = abs(math.sin(phase)) ** 0.35
            # Cloudy shading plus a touch of grain, all in a narrow band so text on top
            # stays easy to read.
            value = 0.55 * veins + 0.35 * t + 0.10 * fine[y][x]
            value = 0.35 + 0.65 * value
            row.append(max(0, min(255, int(value * 255))))
        rows.append(row)
    return palette, rows


# --------------------------------------------------------------------------- the icons
# The classic sixteen colours; entry 0, dark cyan, is the transparency key.

ICON_PALETTE = [
    (0, 128, 128), (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
    (128, 0, 128), (128, 128, 128), (192, 192, 192), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
KEY = ICON_PALETTE[0]
BLACK, DKRED, DKGREEN, OLIVE, NAVY, PURPLE, GREY, SILVER, RED, LIME, YELLOW, BLUE, FUCHSIA, \
    AQUA, WHITE16 = ICON_PALETTE[1:]


def icon_render(size, layers):
    """Icons keep hard edges: each pixel takes the colour of its centre, so nothing blends
    with the transparency key."""
    scale = size / 32
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            x, y = (px + 0.5) / scale, (py + 0.5) / scale
            c = KEY
            for shape, colour in reversed(layers):
                if shape(x, y):
                    c = colour
                    break
            row.append(ICON_PALETTE.index(c))
        rows.append(row)
    return rows


def program_icon_layers():
    # A desktop PC: monitor on a flat system unit, and a disc leaning against it.
    return [
        (rect(3, 2, 25, 19), BLACK),            # monitor outline
        (rect(4, 3, 24, 18), SILVER),           # monitor case
        (rect(6, 5, 22, 15), BLACK),            # screen bezel
        (rect(7, 6, 21, 14), NAVY),             # screen
        (rect(8, 7, 16, 8), WHITE16),           # lines of a record on the screen
        (rect(8, 9, 19, 10), AQUA),
        (rect(8, 11, 14, 12), AQUA),
        (rect(9, 19, 19, 21), GREY),            # neck
        (rect(1, 21, 27, 29), BLACK),           # system unit outline
        (rect(2, 22, 26, 28), SILVER),          # system unit
        (rect(4, 24, 13, 25), GREY),            # drive slot
        (rect(22, 24, 24, 26), LIME),           # power light
        (ellipse(24, 22, 7.5, 7.5), BLACK),     # the disc
        (ellipse(24, 22, 6.5, 6.5), GREY),
        (minus(ellipse(24, 22, 5.2, 5.2), ellipse(24, 22, 4.3, 4.3)), SILVER),
        (ellipse(24, 22, 2.6, 2.6), RED),       # its label
        (ellipse(24, 22, 0.9, 0.9), BLACK),     # spindle hole
    ]


def program_icon_small_layers():
    # The same picture, fewer details, drawn on a 32-unit grid for 16 pixels.
    return [
        (rect(4, 2, 26, 20), BLACK),
        (rect(6, 4, 24, 18), SILVER),
        (rect(8, 6, 22, 16), NAVY),
        (rect(10, 8, 18, 10), AQUA),
        (rect(10, 12, 16, 14), AQUA),
        (rect(0, 22, 28, 30), BLACK),
        (rect(2, 24, 26, 28), SILVER),
        (ellipse(24, 22, 8, 8), BLACK),
        (ellipse(24, 22, 6, 6), GREY),
        (ellipse(24, 22, 3, 3), RED),
    ]


def trigger_icon_layers():
    # A processor chip seen from above: black package, silver pins, a gold die.
    layers = [(rect(7, 7, 25, 25), BLACK), (rect(8, 8, 24, 24), GREY),
              (rect(9, 9, 23, 23), BLACK)]
    for k in range(5):
        p = 9 + k * 3
        layers += [(rect(p, 3, p + 2, 7), SILVER), (rect(p, 25, p + 2, 29), SILVER),
                   (rect(3, p, 7, p + 2), SILVER), (rect(25, p, 29, p + 2), SILVER)]
    layers += [(rect(12, 12, 20, 20), OLIVE), (rect(13, 13, 19, 19), YELLOW),
               (rect(14, 14, 16, 16), WHITE16), (ellipse(10.5, 10.5, 0.9, 0.9), WHITE16)]
    return layers


ICON_THEME_SIZES = (16, 22, 32, 48, 64, 128, 256)


def write_svg(path, layers):
    """The icon's shapes, bottom layer first, on its 32-unit grid."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
             'viewBox="0 0 32 32" shape-rendering="crispEdges">']
    for shape, colour in layers:
        lines.append('  <path fill="#%02x%02x%02x" fill-rule="evenodd" d="%s"/>' % (
            colour + (shape.svg,)))
    lines.append("</svg>")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


# --------------------------------------------------------------------------- main


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for name, make in (("qllogo", ql_logo), ("torlogo", tor_logo), ("havlogo", hav_logo)):
        pal, rows = make()
        write_bmp(os.path.join(out, name + ".bmp"), W, H, pal, rows, 4)
    pal, rows = texture()
    write_bmp(os.path.join(out, "texture.bmp"), TW, TH, pal, rows, 8)
    write_bmp(os.path.join(out, "icon32.bmp"), 32, 32, ICON_PALETTE,
              icon_render(32, program_icon_layers()), 4)
    write_bmp(os.path.join(out, "icon16.bmp"), 16, 16, ICON_PALETTE,
              icon_render(16, program_icon_small_layers()), 4)
    write_bmp(os.path.join(out, "trigger.bmp"), 32, 32, ICON_PALETTE,
              icon_render(32, trigger_icon_layers()), 4)
    # The desktop's icons: the program icon at the sizes of the icon theme (the small
    # drawing up to 22 pixels), and scalable.
    for size in ICON_THEME_SIZES:
        layers = program_icon_small_layers() if size <= 22 else program_icon_layers()
        write_png(os.path.join(out, "vandrelle-%d.png" % size), size, size, ICON_PALETTE,
                  icon_render(size, layers), ICON_PALETTE.index(KEY))
    write_svg(os.path.join(out, "vandrelle.svg"), program_icon_layers())


if __name__ == "__main__":
    main()
