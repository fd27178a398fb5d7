#!/usr/bin/python3 -B
"""Makes the Windows program's icon from res/icon.png: one .ico holding it at
16, 32, 48 and 256 pixels a side, as Explorer shows them, each scaled with a
Lanczos filter from the PNG. Needs python3-pil.

    make_windows_icon.py ICON.png OUT.ico
"""

import sys

from PIL import Image

SIZES = [16, 32, 48, 256]


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    with Image.open(argv[1]) as source:
        image = source.convert("RGBA")
    # Pillow writes sizes no larger than the image it is given: the largest is made first, and
    # the others from the PNG itself.
    largest = image.resize((SIZES[-1], SIZES[-1]), Image.LANCZOS)
    others = [image.resize((side, side), Image.LANCZOS) for side in SIZES[:-1]]
    largest.save(argv[2], format="ICO", sizes=[(s, s) for s in SIZES], append_images=others)


if __name__ == "__main__":
    main(sys.argv)
