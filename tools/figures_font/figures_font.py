#!/usr/bin/env python3
"""Makes the interface's face of figures from a face of EB Garamond.

EB Garamond draws old-style figures by default, which rise and dip like
letters ("Level 1", "0/500" read unevenly). Qt 6.4 cannot switch a face's
lining-figure feature on, so this tool makes a face of its own that holds
only EB Garamond's lining digits under the digits' code points (and its
ellipsis, which the toolkit cuts labels with), under the
family name "Quillmoor Figures". The interface lists it before "Ancient":
digits come from it and everything else falls through to EB Garamond.

Its vertical metrics are EB Garamond's own, so lines keep their height.
The face is made at build time from the installed Debian font (fonts are
never committed) and keeps the source's licence entries (SIL OFL).

Usage: figures_font.py SOURCE.otf OUTPUT.otf STYLE   (STYLE: Regular, Italic)
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Quillmoor Figures"
DIGITS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]


def make(source, output, style):
    font = TTFont(source, recalcBBoxes=False, recalcTimestamp=False)
    order = set(font.getGlyphOrder())
    lining = [name + ".lnum" for name in DIGITS]
    missing = [name for name in lining if name not in order]
    if missing:
        raise SystemExit("figures_font: %s has no lining figures (%s)" % (source, ", ".join(missing)))
    for table in font["cmap"].tables:
        if table.isUnicode():
            for i, name in enumerate(lining):
                table.cmap[0x30 + i] = name
    options = subset.Options()
    options.layout_features = []
    options.name_IDs = ["*"]
    options.name_legacy = True
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_bounds = False
    options.recalc_average_width = False
    options.prune_unicode_ranges = False
    options.hinting = True
    subsetter = subset.Subsetter(options)
    # The ellipsis too: the toolkit cuts a long label with the first face's
    # ellipsis, and without one in it falls back to three full stops.
    subsetter.populate(unicodes=[0x30 + i for i in range(10)] + [0x2026])
    subsetter.subset(font)

    postscript = FAMILY.replace(" ", "") + "-" + style
    full = FAMILY + ("" if style == "Regular" else " " + style)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17, 18, 21, 22):
            names.removeNames(nameID=record.nameID)
    for name_id, value in ((1, FAMILY), (2, style), (3, postscript), (4, full), (6, postscript)):
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        top.FamilyName = FAMILY
        top.FullName = full
    font.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[3] not in ("Regular", "Italic"):
        raise SystemExit(__doc__)
    make(sys.argv[1], sys.argv[2], sys.argv[3])
