#!/usr/bin/env python3
"""Writes a small variable font with CFF2 outlines: make_cff2_font.py OUT FAMILY.

Its one axis is the weight, with the named instances Regular (the default) and Bold; its glyphs are squares."""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen


def main():
    out, family = sys.argv[1:3]
    order = [".notdef", "space", "A"]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A"})
    strings = {}
    for name in order:
        pen = T2CharStringPen(None, None, CFF2=True)
        if name != "space":
            pen.moveTo((100, 0))
            pen.lineTo((500, 0))
            pen.lineTo((500, 700))
            pen.lineTo((100, 700))
            pen.closePath()
        strings[name] = pen.getCharString()
    fb.setupCFF2(strings)
    fb.setupHorizontalMetrics({name: (600, 100 if name != "space" else 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.setupFvar([("wght", 400, 400, 700, "Weight")], [
        {"stylename": "Regular", "location": {"wght": 400}},
        {"stylename": "Bold", "location": {"wght": 700}},
    ])
    fb.save(out)


if __name__ == "__main__":
    main()
