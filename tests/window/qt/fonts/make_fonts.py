# Fonts whose shaping makes a character advance further than its widest glyph:
# fallbacks the text box may meet on someone else's machine. Each maps only
# U+E000. Made with fontTools (python3-fonttools); the .ttf files are kept
# beside this script, so the tests do not need it.
#   positioned.ttf  a glyph of half an em, moved on by 20 lookups of +30 ems
#   expanded.ttf    one character shaped into 8 glyphs of 30 ems
#   kerned.ttf      a glyph of half an em, each pair of it kerned +30 ems
import sys
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((450, 700))
    pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def make(path, family, advance, features):
    glyphs = [".notdef", "box", "part"]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(glyphs)
    builder.setupCharacterMap({0xE000: "box"})
    builder.setupGlyf({glyph: box() for glyph in glyphs})
    builder.setupHorizontalMetrics({glyph: (advance, 50) for glyph in glyphs})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    addOpenTypeFeaturesFromString(builder.font, features)
    builder.save(path)


folder = sys.argv[1] if len(sys.argv) > 1 else "."
lookups = "\n".join("lookup L%d { pos box 30000; } L%d;" % (i, i) for i in range(20))
make(folder + "/positioned.ttf", "VarnoltTestPositioned", 500,
     lookups + "\nfeature kern { " + " ".join("lookup L%d;" % i for i in range(20)) + " } kern;")
make(folder + "/expanded.ttf", "VarnoltTestExpanded", 30000,
     "feature ccmp { sub box by " + " ".join(["part"] * 8) + "; } ccmp;")
make(folder + "/kerned.ttf", "VarnoltTestKerned", 500,
     "feature kern { pos box box 30000; } kern;")
