"""Pixel checks on the end-to-end screenshots, and the small copies shown in the README.

  pixels.py share IMAGE X0 Y0 X1 Y1 KIND MIN [MAX]
      the share of the rectangle's pixels of KIND (green, red, orange, white, dark, light) lies
      within MIN..MAX (default 1)
  pixels.py differ IMAGE OTHER X0 Y0 X1 Y1 MIN
      at least the share MIN of the rectangle's pixels differ clearly between the two
  pixels.py size IMAGE WIDTH HEIGHT
      the picture has that size
  pixels.py shrink IMAGE OUT WIDTH
      writes a copy scaled to WIDTH pixels across, as a palette PNG
Exits with 1 and a line saying what was found when a check fails.
"""

import sys

from PIL import Image

KINDS = {
    # The selection's highlight: clearly green.
    "green": lambda r, g, b: g >= 25 and g > 1.8 * max(r, b),
    "red": lambda r, g, b: r >= 40 and r > 2.5 * max(g, b),
    # A drawn PDF page is mostly paper.
    "white": lambda r, g, b: r > 235 and g > 235 and b > 235,
    "dark": lambda r, g, b: r + g + b < 150,
    # The search icon of a found sub-model.
    "orange": lambda r, g, b: r > 180 and 100 < g < 200 and b < 100,
    "light": lambda r, g, b: r + g + b > 600,
}


def rgb(path):
    return Image.open(path).convert("RGB")


def box(args):
    return tuple(int(a) for a in args)


def share(image, rect, test):
    region = image.crop(rect)
    data = region.getdata()
    hits = sum(1 for p in data if test(*p))
    return hits / max(1, len(data))


def main(argv):
    command = argv[1]
    if command == "share":
        image, rect, kind = rgb(argv[2]), box(argv[3:7]), argv[7]
        low = float(argv[8])
        high = float(argv[9]) if len(argv) > 9 else 1.0
        found = share(image, rect, KINDS[kind])
        if not low <= found <= high:
            print(f"{argv[2]}: {found:.3f} of {rect} is {kind}, not {low}..{high}")
            return 1
        return 0
    if command == "differ":
        a, b, rect, low = rgb(argv[2]), rgb(argv[3]), box(argv[4:8]), float(argv[8])
        pa, pb = list(a.crop(rect).getdata()), list(b.crop(rect).getdata())
        changed = sum(1 for p, q in zip(pa, pb) if sum(abs(x - y) for x, y in zip(p, q)) > 60)
        found = changed / max(1, len(pa))
        if found < low:
            print(f"{argv[2]} and {argv[3]}: only {found:.3f} of {rect} differ, not {low}")
            return 1
        return 0
    if command == "size":
        image = Image.open(argv[2])
        if image.size != (int(argv[3]), int(argv[4])):
            print(f"{argv[2]} is {image.size[0]}x{image.size[1]}, not {argv[3]}x{argv[4]}")
            return 1
        return 0
    if command == "shrink":
        image = rgb(argv[2])
        width = int(argv[4])
        height = round(image.size[1] * width / image.size[0])
        small = image.resize((width, height), Image.LANCZOS)
        small.quantize(colors=256, method=Image.MEDIANCUT).save(argv[3], optimize=True)
        return 0
    print(f"pixels.py: unknown command {command}")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
