# Fonts whose shaping makes a character advance further than its widest glyph:
# fallbacks the text box may meet on someone else's machine. Each maps only
# U+E000. Made with fontTools (python3-fonttools); the .ttf files are kept
# beside this script, so the tests do not need it.
#   positioned.ttf  a glyph of half an em, moved on by 20 lookups of +30 ems
#   expanded.ttf    one character shaped into 8 glyphs of 30 ems
#   kerned.ttf      a glyph of half an em, each pair of it kerned +30 ems
#   contextual.ttf  a glyph of an em, moved on 30 ems 60 times by one contextual rule
#   variable.ttf    a variable font: 1 em at its default, 30 ems at its heaviest
#   shared.ttf      20,000 positioning lookups that share one subtable of
#                   20,000 pairs, which a walk of each would take for ever to read
import struct
import sys
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools import varLib
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, InstanceDescriptor, SourceDescriptor
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((450, 700))
    pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def builder_for(family, style, advance):
    glyphs = [".notdef", "box", "part"]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(glyphs)
    builder.setupCharacterMap({0xE000: "box"})
    builder.setupGlyf({glyph: box() for glyph in glyphs})
    builder.setupHorizontalMetrics({glyph: (advance, 50) for glyph in glyphs})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": style})
    builder.setupOS2()
    builder.setupPost()
    return builder


def make(path, family, advance, features):
    builder = builder_for(family, "Regular", advance)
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

make(folder + "/contextual.ttf", "VarnoltTestContextual", 1000,
     "lookup ADD { pos box <0 0 30000 0>; } ADD;\nfeature kern { pos box' "
     + " ".join(["lookup ADD"] * 60) + "; } kern;")

design = DesignSpaceDocument()
axis = AxisDescriptor()
axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 100, 100, 900
design.addAxis(axis)
for advance, weight, style in [(1000, 100, "Thin"), (30000, 900, "Black")]:
    source = SourceDescriptor()
    source.font = builder_for("VarnoltTestVariable", style, advance).font
    source.location, source.styleName, source.familyName = {"Weight": weight}, style, "VarnoltTestVariable"
    design.addSource(source)
for weight, style in [(100, "Thin"), (400, "Regular"), (900, "Black")]:
    instance = InstanceDescriptor()
    instance.familyName, instance.styleName, instance.location = "VarnoltTestVariable", style, {"Weight": weight}
    design.addInstance(instance)
varLib.build(design)[0].save(folder + "/variable.ttf")

# GPOS written by hand: every lookup names the same pair subtable, whose every
# pair set is the same one.
count = 20000
shared = builder_for("VarnoltTestShared", "Regular", 500)
header = struct.pack(">HHHHH", 1, 0, 10, 12, 14) + struct.pack(">HH", 0, 0)
list_at = 14
lookup_at = list_at + 2 + 2 * 1
sub_at = lookup_at + 6 + 2 * count
coverage_at = sub_at + 10 + 2 * count
set_at = coverage_at + 4
data = bytearray(header)
data += struct.pack(">H", 1) + struct.pack(">H", lookup_at - list_at)
data += struct.pack(">HHH", 2, 0, count) + struct.pack(">%dH" % count, *([sub_at - lookup_at] * count))
data += struct.pack(">HHHHH", 1, coverage_at - sub_at, 4, 0, count)
data += struct.pack(">%dH" % count, *([set_at - sub_at] * count))
data += struct.pack(">HH", 1, 0)
data += struct.pack(">H", count) + b"".join(struct.pack(">Hh", 1, 10) for _ in range(count))
table = DefaultTable("GPOS")
table.data = bytes(data)
shared.font["GPOS"] = table
shared.save(folder + "/shared.ttf")
