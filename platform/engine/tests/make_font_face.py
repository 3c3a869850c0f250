#!/usr/bin/env python3
"""Writes a copy of a font as another face: make_font_face.py SOURCE OUT FAMILY STYLE WEIGHT WIDTH.

A style other than Regular, Bold, Italic and Bold Italic is named as desktop fonts name such faces: the family and
style as the typographic names, and "FAMILY STYLE" in style "Regular" as the legacy names."""
import sys

from fontTools.ttLib import TTFont


def main():
    source, out, family, style, weight, width = sys.argv[1:7]
    font = TTFont(source)
    names = font["name"]
    names.names = [n for n in names.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17, 21, 22)]
    ribbi = style in ("Regular", "Bold", "Italic", "Bold Italic")
    full = family if style == "Regular" else family + " " + style
    legacy = (family, style) if ribbi else (full, "Regular")
    values = {1: legacy[0], 2: legacy[1], 3: full, 4: full, 6: full.replace(" ", "-")}
    if not ribbi:
        values.update({16: family, 17: style})
    for name_id, text in values.items():
        names.setName(text, name_id, 3, 1, 0x409)
    os2 = font["OS/2"]
    os2.usWeightClass = int(weight)
    os2.usWidthClass = int(width)
    os2.fsSelection = (os2.fsSelection & ~0x61) | (0x20 if style == "Bold" else 0x40 if style == "Regular" else 0)
    font["head"].macStyle = (font["head"].macStyle & ~1) | (1 if style == "Bold" else 0)
    font.save(out)


if __name__ == "__main__":
    main()
