#!/usr/bin/python3
"""Checks the PNG files of a --png run against the BMP files of a run without it.

    png_matches_bmp.py PLAIN_RESOURCE PNG_RESOURCE [--keyed PREFIX]... [--exact]

Every image of PNG_RESOURCE must decode (with Pillow, an image library of its own) to the
pixels of the BMP at the same path in PLAIN_RESOURCE: the same size and colours, and the
alpha of the stated rule. A 32-bit BMP (version 8) gives its own alpha. A 24-bit one is
opaque, or, for a file whose path begins with a --keyed PREFIX, has exactly the pixels of
its bottom-left pixel's colour fully transparent. Without --exact a file not named by any
prefix may be either (the projects of the corpus do not say which of their entries are
transparent). Every BMP of the plain run must be there as PNG or, when it could not be
converted, as the same BMP; nothing else may be there.

Prints one line with the counts; exits 1 on the first mismatch, naming it.
"""
import os
import sys

from PIL import Image


def files_below(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def keyed(rgba):
    """The image with the pixels of its bottom-left pixel's colour transparent."""
    width, height = rgba.size
    key = rgba.getpixel((0, height - 1))[:3]
    return [(r, g, b, 0 if (r, g, b) == key else 255) for (r, g, b, _) in rgba.getdata()]


def main(argv):
    plain_root, png_root = argv[1], argv[2]
    prefixes, exact, i = [], False, 3
    while i < len(argv):
        if argv[i] == "--keyed":
            prefixes.append(argv[i + 1])
            i += 2
        elif argv[i] == "--exact":
            exact = True
            i += 1
        else:
            sys.exit("unknown argument " + argv[i])
    plain, png = files_below(plain_root), files_below(png_root)
    counts = {"png": 0, "keyed": 0, "alpha": 0, "kept": 0}
    for path in sorted(plain):
        if not path.endswith(".bmp"):
            if path not in png:
                sys.exit("missing under --png: " + path)
            continue
        as_png = path[:-4] + ".png"
        if as_png not in png:
            if path not in png:
                sys.exit("neither PNG nor BMP under --png: " + path)
            with open(os.path.join(plain_root, path), "rb") as a, open(os.path.join(png_root, path), "rb") as b:
                if a.read() != b.read():
                    sys.exit("a BMP kept under --png differs: " + path)
            counts["kept"] += 1
            continue
        bmp = Image.open(os.path.join(plain_root, path))
        bmp.load()
        image = Image.open(os.path.join(png_root, as_png))
        image.load()
        if image.format != "PNG":
            sys.exit("not a PNG: " + as_png)
        if image.size != bmp.size:
            sys.exit("size %s, BMP %s: %s" % (image.size, bmp.size, as_png))
        got = list(image.convert("RGBA").getdata())
        if bmp.mode == "RGBA":
            if got != list(bmp.getdata()):
                sys.exit("pixels or alpha differ from the 32-bit BMP: " + as_png)
            counts["alpha"] += 1
        else:
            opaque = list(bmp.convert("RGBA").getdata())
            cut_out = keyed(bmp.convert("RGBA"))
            must_key = any(as_png.startswith(p) for p in prefixes)
            if must_key:
                allowed = [cut_out]
            elif exact:
                allowed = [opaque]
            else:
                allowed = [opaque, cut_out]
            if got not in allowed:
                sys.exit("pixels or alpha differ (%s): %s" % ("keyed" if must_key else "opaque", as_png))
            counts["keyed"] += got == cut_out and got != opaque
        counts["png"] += 1
    for path in png:
        if path.endswith(".png") and path[:-4] + ".bmp" not in plain:
            sys.exit("a PNG without a BMP in the plain run: " + path)
    print("%(png)d PNG match (%(keyed)d keyed, %(alpha)d with alpha of their own), %(kept)d BMP kept" % counts)


if __name__ == "__main__":
    main(sys.argv)
