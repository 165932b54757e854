#!/usr/bin/python3
# Writes the synthetic faces the font tests and fuzz seeds use (needs
# python3-fonttools; the files it writes are kept in the repository):
#   shapes.ttf        TrueType outlines for every 8-bit code, some composite
#   shapes.otf        the same shapes as CFF outlines
#   damaged.ttf       shapes.ttf whose glyph for "A" claims more contours than it holds
#   bitmap.bdf        a bitmap-only face of one 8-pixel size
#   no_cmap.ttf       shapes.ttf without a character map
#   fails_between_checked_sizes.ttf
#                     shapes.ttf that renders at 8 and 21 pixels only
# Usage: make_fonts.py folder
import math
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

folder = sys.argv[1]
UPM = 1000


def draw(pen, code):
    # A star of 3 to 12 points and, for every third code, a hole in it.
    points = 3 + code % 10
    radius = 200 + (code * 37) % 250
    cx, cy = 300, 350
    pen.moveTo((cx + radius, cy))
    for k in range(1, 2 * points):
        r = radius if k % 2 == 0 else radius * 0.45
        a = math.pi * k / points
        pen.lineTo((int(cx + r * math.cos(a)), int(cy + r * math.sin(a))))
    pen.closePath()
    if code % 3 == 0:
        pen.moveTo((cx - 40, cy - 40))
        pen.lineTo((cx - 40, cy + 40))
        pen.lineTo((cx + 40, cy + 40))
        pen.lineTo((cx + 40, cy - 40))
        pen.closePath()


def names():
    return {"familyName": "Shapes", "styleName": "Regular"}


def build(cff):
    order = [".notdef"] + ["g%03d" % c for c in range(1, 256)]
    cmap = {c: "g%03d" % c for c in range(32, 256)}
    fb = FontBuilder(UPM, isTTF=not cff)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    metrics = {}
    if cff:
        charstrings = {}
        for i, name in enumerate(order):
            pen = T2CharStringPen(600, None)
            if i >= 33:
                draw(pen, i)
            charstrings[name] = pen.getCharString()
            metrics[name] = (600, 0)
        fb.setupCFF("Shapes-Regular", {"FullName": "Shapes"}, charstrings, {})
    else:
        glyphs = {}
        for i, name in enumerate(order):
            pen = TTGlyphPen(glyphs)
            if i >= 33 and i % 5 != 4:
                draw(pen, i)
            if i >= 33 and i % 5 == 4:
                # A composite of the glyph before it, moved and scaled.
                pen.addComponent(order[i - 1], (0.5, 0, 0, 0.5, 100, 100))
            glyphs[name] = pen.glyph()
            metrics[name] = (600, 0)
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names())
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    # Fixed dates, so the files come out the same on every run.
    fb.font["head"].created = fb.font["head"].modified = 3700000000
    return fb.font


build(False).save(folder + "/shapes.ttf")
build(True).save(folder + "/shapes.otf")

# The glyph of "A" (65) claims 1000 contours: its end-point array runs past
# the glyph's data, which FreeType refuses when it loads that glyph.
font = TTFont(folder + "/shapes.ttf")
glyf_offset = font.reader.tables["glyf"].offset
loca = font["loca"]
data = bytearray(open(folder + "/shapes.ttf", "rb").read())
index = font.getGlyphID("g065")
start = glyf_offset + loca[index]
struct.pack_into(">h", data, start, 1000)
open(folder + "/damaged.ttf", "wb").write(bytes(data))

# An 8 x 8 bitmap face: FreeType opens it, but only at its one size.
rows = ["18", "3C", "66", "66", "7E", "66", "66", "00"]
lines = ["STARTFONT 2.1", "FONT -misc-blocks-medium-r-normal--8-80-75-75-c-80-iso8859-1",
         "SIZE 8 75 75", "FONTBOUNDINGBOX 8 8 0 -1", "STARTPROPERTIES 2", "FONT_ASCENT 7",
         "FONT_DESCENT 1", "ENDPROPERTIES", "CHARS 95"]
for code in range(32, 127):
    lines += ["STARTCHAR c%d" % code, "ENCODING %d" % code, "SWIDTH 500 0", "DWIDTH 8 0",
              "BBX 8 8 0 -1", "BITMAP"] + (rows if code != 32 else ["00"] * 8) + ["ENDCHAR"]
lines.append("ENDFONT")
open(folder + "/bitmap.bdf", "w").write("\n".join(lines) + "\n")

# shapes.ttf without its character map: FreeType takes codes for glyph indexes.
font = TTFont(folder + "/shapes.ttf", recalcTimestamp=False)
del font["cmap"]
font.save(folder + "/no_cmap.ttf")

# shapes.ttf whose control-value program divides by zero at every size but the
# 8 and 21 pixels the installer's load check renders at: FreeType opens the
# face, renders it at those sizes and fails every glyph at any other.
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import ttProgram

font = TTFont(folder + "/shapes.ttf", recalcTimestamp=False)
prep = newTable("prep")
prep.program = ttProgram.Program()
prep.program.fromAssembly(["MPPEM[ ]", "PUSHB[ ] 8", "NEQ[ ]", "MPPEM[ ]", "PUSHB[ ] 21", "NEQ[ ]", "AND[ ]",
                           "IF[ ]", "PUSHB[ ] 1 0", "DIV[ ]", "POP[ ]", "EIF[ ]"])
font["prep"] = prep
font["maxp"].maxStackElements = 16
font.save(folder + "/fails_between_checked_sizes.ttf")
