#!/usr/bin/env python3
"""Writes a font that has only some characters of another: make_partial_font.py SOURCE OUT FAMILY CHARACTERS.

The first face of SOURCE, cut down to CHARACTERS (and what draws nothing) and named FAMILY."""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def main():
    source, out, family, characters = sys.argv[1:5]
    font = TTFont(source, fontNumber=0)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in characters] + [0x20])
    subsetter.subset(font)
    names = font["name"]
    names.names = [n for n in names.names if n.nameID not in (1, 3, 4, 6, 16, 17)]
    for name_id, text in {1: family, 3: family, 4: family, 6: family.replace(" ", "")}.items():
        names.setName(text, name_id, 3, 1, 0x409)
    font.save(out)


if __name__ == "__main__":
    main()
