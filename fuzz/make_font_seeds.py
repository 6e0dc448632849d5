#!/usr/bin/python3
"""Writes the small font faces of the font target's seed corpus (fuzz/corpus/font_file/).

Made from nothing but boxes and triangles, so the files are ours to ship. Needs python3-fonttools.
  fuzz/make_font_seeds.py [folder]     (default: fuzz/corpus/font_file beside this file)
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

UPM = 1000


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def triangle(pen, up):
    if up:
        pen.moveTo((50, 0))
        pen.lineTo((300, 700))
        pen.lineTo((550, 0))
    else:
        pen.moveTo((50, 700))
        pen.lineTo((550, 700))
        pen.lineTo((300, 0))
    pen.closePath()


# name -> (advance, drawing function or None for an empty glyph)
SHAPES = {
    ".notdef": (500, lambda p: box(p, 50, 0, 450, 700)),
    "space": (300, None),
    "A": (600, lambda p: triangle(p, True)),
    "V": (600, lambda p: triangle(p, False)),
    "a": (500, lambda p: box(p, 50, 0, 450, 450)),
    "Z": (600, lambda p: (box(p, 50, 0, 550, 100), box(p, 50, 600, 550, 700), box(p, 250, 100, 350, 600))),
    "g": (500, lambda p: box(p, 50, -200, 450, 450)),  # below the base line
    "dot": (250, lambda p: box(p, 50, 550, 200, 700)),
}
CMAP = {0x20: "space", 0x41: "A", 0x56: "V", 0x61: "a", 0x5A: "Z", 0x67: "g", 0x105: "a", 0x17C: "Z", 0x2E: "dot"}
KERNING = {("A", "V"): -120, ("V", "A"): -90, ("a", "V"): -40}


def metrics(order):
    return {name: (SHAPES[name][0], 0) for name in order}


def truetype(order, cmap, kerning, mac_only=False, composite=False):
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        draw = SHAPES[name][1]
        if draw:
            draw(pen)
        glyphs[name] = pen.glyph()
    if composite:
        # "Z" with a dot above, made of two component glyphs.
        pen = TTGlyphPen(glyphs)
        pen.addComponent("Z", (1, 0, 0, 1, 0, 0))
        pen.addComponent("dot", (1, 0, 0, 1, 200, 150))
        glyphs["Zdot"] = pen.glyph()
    fb.setupGlyf(glyphs)
    m = metrics(order)
    fb.setupHorizontalMetrics(m)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if kerning:
        kern = newTable("kern")
        kern.version = 0
        sub = KernTable_format_0()
        sub.version, sub.coverage, sub.format = 0, 1, 0
        sub.kernTable = dict(kerning)
        kern.kernTables = [sub]
        fb.font["kern"] = kern
    if mac_only:
        # Only a Mac Roman charmap: the font is read through its Apple Roman encoding.
        from fontTools.ttLib.tables._c_m_a_p import cmap_format_0
        table = fb.font["cmap"]
        sub = cmap_format_0(0)
        sub.platformID, sub.platEncID, sub.language = 1, 0, 0
        sub.cmap = {code: name for code, name in cmap.items() if code < 256}
        table.tables = [sub]
    return fb.font


def cff(order, cmap):
    fb = FontBuilder(UPM, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    charstrings = {}
    for name in order:
        pen = T2CharStringPen(SHAPES[name][0], None)
        draw = SHAPES[name][1]
        if draw:
            draw(pen)
        charstrings[name] = pen.getCharString()
    fb.setupCFF("SeedCFF", {"FullName": "Seed CFF"}, charstrings, {})
    fb.setupHorizontalMetrics(metrics(order))
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "SeedCFF", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb.font


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "font_file")
    os.makedirs(folder, exist_ok=True)
    order = list(SHAPES)
    composite_order = order + ["Zdot"]
    composite_map = {**CMAP, 0x17C: "Zdot"}
    SHAPES["Zdot"] = (600, None)
    fonts = {
        "kerned.ttf": truetype(order, CMAP, KERNING),
        "unkerned.ttf": truetype(order, CMAP, {}),
        "composite.ttf": truetype(composite_order, composite_map, KERNING, composite=True),
        "mac_roman.ttf": truetype(order, {c: n for c, n in CMAP.items() if c < 256}, KERNING, mac_only=True),
        "outlines.otf": cff(order, CMAP),
    }
    for name, font in fonts.items():
        font.save(os.path.join(folder, name))


if __name__ == "__main__":
    main()
