#!/usr/bin/python3
"""Measures text contrast in a picture, as WCAG counts it.

  contrast.py IMAGE NAME:X,Y,W,H ...

For each region: its ground (the commonest colour), its ink (the colour that differs most
from the ground: the core of the glyphs, past their smoothed edges) and the ratio of the
two. Text needs 4.5:1, a focus mark 3:1. Reads the pixels through ImageMagick.
"""
import collections
import re
import subprocess
import sys


def luminance(rgb):
    def channel(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def ratio(a, b):
    la, lb = luminance(a) + 0.05, luminance(b) + 0.05
    return max(la, lb) / min(la, lb)


def pixels(image, x, y, w, h):
    text = subprocess.run(["convert", image, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                           "-depth", "8", "txt:-"], check=True, capture_output=True,
                          text=True).stdout
    for m in re.finditer(r"#([0-9A-Fa-f]{6})", text):
        v = m.group(1)
        yield (int(v[0:2], 16), int(v[2:4], 16), int(v[4:6], 16))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    image = sys.argv[1]
    for region in sys.argv[2:]:
        name, box = region.split(":", 1)
        x, y, w, h = (int(v) for v in box.split(","))
        colours = collections.Counter(pixels(image, x, y, w, h))
        ground = colours.most_common(1)[0][0]
        ink = max(colours, key=lambda c: ratio(c, ground))
        print("%-28s ground #%02X%02X%02X  ink #%02X%02X%02X  %.2f:1"
              % ((name,) + ground + ink + (ratio(ink, ground),)))


if __name__ == "__main__":
    main()
