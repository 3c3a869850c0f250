#!/usr/bin/env python3
"""Writes a small variable font: make_variable_font.py OUT FAMILY OUTLINES DEFAULT_WEIGHT.

OUTLINES is "glyf" (TrueType) or "cff2"; its one axis is the weight, from 100 to 700 with the default given, and
its named instances are Thin (100), Regular (400) and Bold (700). Its glyphs are squares."""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square(pen):
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()


def main():
    out, family, outlines, default = sys.argv[1:5]
    order = [".notdef", "space", "A"]
    fb = FontBuilder(1000, isTTF=outlines == "glyf")
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x41: "A"})
    if outlines == "glyf":
        glyphs = {}
        for name in order:
            pen = TTGlyphPen(None)
            if name != "space":
                square(pen)
            glyphs[name] = pen.glyph()
        fb.setupGlyf(glyphs)
    else:
        strings = {}
        for name in order:
            pen = T2CharStringPen(None, None, CFF2=True)
            if name != "space":
                square(pen)
            strings[name] = pen.getCharString()
        fb.setupCFF2(strings)
    fb.setupHorizontalMetrics({name: (600, 100 if name != "space" else 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                usWeightClass=int(default))
    fb.setupPost()
    fb.setupFvar([("wght", 100, int(default), 700, "Weight")], [
        {"stylename": "Thin", "location": {"wght": 100}},
        {"stylename": "Regular", "location": {"wght": 400}},
        {"stylename": "Bold", "location": {"wght": 700}},
    ])
    if outlines == "glyf":
        fb.setupGvar({})
    fb.save(out)


if __name__ == "__main__":
    main()
