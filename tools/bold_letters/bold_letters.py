#!/usr/bin/env python3
"""Makes the accented letters EB Garamond's bold face lacks, in a face of their own.

Debian's EB Garamond Bold holds ASCII and the signs of U+00A0-00BF only, so
a bold heading ("Jäger", "Général", "Łucznik") drew its accented letters
from a sans face. This tool makes, for every letter of Latin-1, Latin
Extended-A/B and Latin Extended Additional, and the typographic signs
(dashes, quotes, the ellipsis, the multiplication sign), that the Regular
face has and the Bold lacks, a bold glyph:

- a letter the Regular face builds from a base letter and separate marks
  gets the Bold face's own base letter, and the marks where the Regular
  face sets them over (or under) its own base, moved and spread to the
  Bold base's wider shape. Acute, grave and dieresis are the Bold face's
  own accents; the other marks are the Regular's, drawn heavier;
- a letter whose cedilla or ogonek the Regular face joins to its base gets
  the Bold base with the mark set where the Regular face's joined one hangs;
- anything else (ß, æ, œ, ł, the dashes and quotes...) is the Regular
  glyph drawn heavier and wider by the difference of the two faces' stems.

"Heavier" is the outline drawn eight times around a circle as wide as the
two faces' stems differ (the l's, measured halfway up): the copies overlap
into one shape under the non-zero rule, as a broader pen would draw it.

The face holds only those glyphs, under the family name "Quillmoor Bold
Letters" and the Bold style; the interface lists it after EB Garamond, so
the toolkit reaches it only for a character the Bold face lacks, and every
letter EB Garamond Bold has stays as it was (the Regular face holds all of
the new characters, so text of normal weight never reaches this face). Its
vertical metrics are the Bold's. The face is made at build time from the
installed Debian fonts (fonts are never committed) and keeps the Bold's
licence entries (SIL OFL).

Usage: bold_letters.py REGULAR.otf BOLD.otf OUTPUT.otf
"""
import math
import sys
import unicodedata

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.basePen import BasePen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont

FAMILY = "Quillmoor Bold Letters"
STYLE = "Bold"
# The copies a heavier outline is drawn with.
PEN_STEPS = 8

# The code points a bold glyph is made for when the Regular face has one.
RANGES = [(0x00C0, 0x024F), (0x1E00, 0x1EFF), (0x2010, 0x2027), (0x2030, 0x203A), (0x00D7, 0x00D7),
          (0x00F7, 0x00F7)]
# Combining marks whose spacing form the Bold face draws itself (its name in
# both faces).
OWN_ACCENTS = {0x0300: "grave", 0x0301: "acute", 0x0308: "dieresis"}
# Marks hung under a base that the Regular face joins to it, and the glyph
# the mark is drawn from: the Bold face's own, or the Regular's drawn heavier.
JOINED_BELOW = {0x0327: ("bold", "cedilla"), 0x0328: ("regular", "ogonek")}


class Face:
    def __init__(self, path):
        self.path = path
        self.font = TTFont(path, recalcBBoxes=False, recalcTimestamp=False)
        self.cmap = self.font.getBestCmap()
        self.glyphs = self.font.getGlyphSet()

    def contours(self, name):
        pen = RecordingPen()
        self.glyphs[name].draw(pen)
        out, current = [], []
        for op, args in pen.value:
            current.append((op, tuple(args)))
            if op in ("closePath", "endPath"):
                out.append(current)
                current = []
        return out

    def width(self, name):
        return self.glyphs[name].width

    def glyph_of(self, code):
        return self.cmap.get(code)


def bounds(contours):
    xs, ys = [], []
    for contour in contours:
        for _, args in contour:
            for x, y in args:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def moved(contours, dx, dy, scale=1.0):
    return [[(op, tuple((x * scale + dx, y * scale + dy) for x, y in args)) for op, args in contour]
            for contour in contours]


def shape_key(contour):
    ops = tuple(op for op, _ in contour)
    points = [p for _, args in contour for p in args]
    if not points:
        return ops, ()
    x0, y0 = points[0]
    return ops, tuple((round(x - x0, 2), round(y - y0, 2)) for x, y in points)


def first_point(contour):
    for _, args in contour:
        if args:
            return args[0]
    return (0, 0)


def split_base(composite, base):
    """The composite's contours less the base's, and the base's offset in
    it; None when the base's contours are not all there as they stand."""
    if not base:
        return None
    key = shape_key(base[0])
    for candidate in composite:
        if shape_key(candidate) != key:
            continue
        bx, by = first_point(candidate)
        ox, oy = first_point(base[0])
        offset = (bx - ox, by - oy)
        rest = list(composite)
        whole = True
        for contour in moved(base, *offset):
            match = next((c for c in rest if shape_key(c) == shape_key(contour) and
                          all(abs(a - b) < 0.01 for a, b in zip(first_point(c), first_point(contour)))), None)
            if match is None:
                whole = False
                break
            rest.remove(match)
        if whole:
            return rest, offset
    return None


def heavier(contours, stroke):
    # Copies around a stroke-wide circle, centred on the outline: their
    # union is the outline drawn with a broader round pen.
    half = stroke / 2.0
    out = []
    for step in range(PEN_STEPS):
        angle = 2 * math.pi * step / PEN_STEPS
        out.extend(moved(contours, half * math.cos(angle), half * math.sin(angle)))
    return out


def stem(face, name, height):
    """The breadth of the glyph's first stem at a height, from its outline."""
    pen = CrossingPen(face.glyphs, height)
    face.glyphs[name].draw(pen)
    crossings = sorted(pen.crossings)
    if len(crossings) < 2:
        raise SystemExit("bold_letters: %s has no stem at %d" % (name, height))
    return crossings[1] - crossings[0]


class CrossingPen(BasePen):
    """Where an outline crosses a horizontal line, its curves taken as
    short straight pieces."""

    def __init__(self, glyphs, height):
        super().__init__(glyphs)
        self.height = height
        self.crossings = []

    def _cross(self, a, b):
        if (a[1] - self.height) * (b[1] - self.height) < 0:
            self.crossings.append(a[0] + (self.height - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))

    def _moveTo(self, point):
        self.start = point

    def _lineTo(self, point):
        self._cross(self._getCurrentPoint(), point)

    def _curveToOne(self, a, b, c):
        p0 = self._getCurrentPoint()
        last = p0
        for i in range(1, 17):
            t = i / 16.0
            u = 1 - t
            point = (u ** 3 * p0[0] + 3 * u * u * t * a[0] + 3 * u * t * t * b[0] + t ** 3 * c[0],
                     u ** 3 * p0[1] + 3 * u * u * t * a[1] + 3 * u * t * t * b[1] + t ** 3 * c[1])
            self._cross(last, point)
            last = point

    def _closePath(self):
        current = self._getCurrentPoint()
        if current != self.start:
            self._cross(current, self.start)


def base_chain(code):
    """The base letter and the combining marks a character decomposes into."""
    marks = []
    while True:
        parts = unicodedata.decomposition(chr(code)).split()
        if not parts or parts[0].startswith("<"):
            return code, marks
        code = int(parts[0], 16)
        marks = [int(p, 16) for p in parts[1:]] + marks


def dotless(face, contours):
    # The i or j without its dot: the dot is the contour that starts highest.
    if len(contours) < 2:
        return contours
    top = max(contours, key=lambda c: bounds([c])[1])
    return [c for c in contours if c is not top]


def build(regular, bold):
    # How much broader the Bold's stems are: the l's, halfway up.
    stroke = stem(bold, "l", 350) - stem(regular, "l", 350)
    if stroke <= 0:
        raise SystemExit("bold_letters: %s is no heavier than %s" % (bold.path, regular.path))
    glyphs = {}
    for low, high in RANGES:
        for code in range(low, high + 1):
            name = regular.glyph_of(code)
            if name is None or code in bold.cmap:
                continue
            glyphs[code] = compose(regular, bold, code, name, stroke)
    return glyphs


def compose(regular, bold, code, name, stroke):
    composite = regular.contours(name)
    base_code, marks = base_chain(code)
    bold_base_name = bold.glyph_of(base_code)
    if marks and bold_base_name and base_code != code:
        regular_base = regular.contours(regular.glyph_of(base_code))
        bold_base = bold.contours(bold_base_name)
        split = split_base(composite, regular_base)
        if split is None and chr(base_code) in "ij":
            regular_base = dotless(regular, regular_base)
            bold_base = dotless(bold, bold_base)
            split = split_base(composite, regular_base)
        extra = regular.width(name) - regular.width(regular.glyph_of(base_code))
        width = bold.width(bold_base_name) + extra
        if split is not None and split[0]:
            rest, offset = split
            return width, bold_base + place_marks(regular, bold, rest, moved(regular_base, *offset), bold_base,
                                                  marks, stroke)
        if split is None and len(marks) == 1 and marks[0] in JOINED_BELOW:
            return width, bold_base + joined_below(regular, bold, composite, regular_base, bold_base, marks[0],
                                                   stroke)
    # Drawn heavier and wider by the stems' difference.
    return regular.width(name) + stroke, heavier(moved(composite, stroke / 2.0, 0), stroke)


def place_marks(regular, bold, rest, regular_base, bold_base, marks, stroke):
    left, bottom, right, top = bounds(rest)
    rb = bounds(regular_base)
    bb = bounds(bold_base)
    # Across: the marks keep their place along the base's breadth.
    centre = bb[0] + ((left + right) / 2.0 - rb[0]) * (bb[2] - bb[0]) / (rb[2] - rb[0])
    # Up: marks above keep their gap over the base's top, marks below their
    # depth under the line.
    lift = bb[3] - rb[3] if bottom >= rb[3] - 20 else 0
    if len(marks) == 1 and marks[0] in OWN_ACCENTS:
        accent = OWN_ACCENTS[marks[0]]
        own = bold.contours(accent)
        reg = bounds(regular.contours(accent))
        ob = bounds(own)
        # The Regular face flattens its marks over capitals: the Bold's
        # accent as much, measured against the Regular's own spacing accent.
        scale = (top - bottom) / (reg[3] - reg[1])
        shaped = moved(own, 0, 0, scale)
        sb = bounds(shaped)
        return moved(shaped, centre - (sb[0] + sb[2]) / 2.0, bottom + lift - sb[1])
    drawn = heavier(rest, stroke)
    return moved(drawn, centre - (left + right) / 2.0, lift)


def joined_below(regular, bold, composite, regular_base, bold_base, mark, stroke):
    # The part of the Regular letter under its base is the joined mark.
    rb = bounds(regular_base)
    under = [p for contour in composite for _, args in contour for p in args if p[1] < rb[1] - 5]
    if not under:
        return []
    left = min(x for x, _ in under)
    right = max(x for x, _ in under)
    depth = min(y for _, y in under)
    source, glyph = JOINED_BELOW[mark]
    shape = bold.contours(glyph) if source == "bold" else heavier(regular.contours(glyph), stroke)
    sb = bounds(shape)
    bb = bounds(bold_base)
    centre = bb[0] + ((left + right) / 2.0 - rb[0]) * (bb[2] - bb[0]) / (rb[2] - rb[0])
    return moved(shape, centre - (sb[0] + sb[2]) / 2.0, depth - sb[1])


def charstring(width, contours):
    pen = T2CharStringPen(width, None)
    for contour in contours:
        for op, args in contour:
            getattr(pen, op)(*args)
    return pen.getCharString()


def make(regular_path, bold_path, output):
    regular = Face(regular_path)
    bold = Face(bold_path)
    glyphs = build(regular, bold)
    if not glyphs:
        raise SystemExit("bold_letters: %s lacks nothing %s has" % (bold_path, regular_path))
    order = [".notdef"] + ["uni%04X" % code for code in sorted(glyphs)]
    charstrings = {".notdef": charstring(bold.width(".notdef"), bold.contours(".notdef"))}
    metrics = {".notdef": (bold.width(".notdef"), 0)}
    cmap = {}
    for code in sorted(glyphs):
        width, contours = glyphs[code]
        width = int(round(width))
        glyph = "uni%04X" % code
        charstrings[glyph] = charstring(width, contours)
        box = bounds(contours)
        metrics[glyph] = (width, int(round(box[0])) if box else 0)
        cmap[code] = glyph

    source = bold.font
    builder = FontBuilder(source["head"].unitsPerEm, isTTF=False)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(cmap)
    postscript = FAMILY.replace(" ", "") + "-" + STYLE
    builder.setupCFF(postscript, {"FullName": FAMILY + " " + STYLE, "FamilyName": FAMILY, "Weight": STYLE},
                     charstrings, {})
    builder.setupHorizontalMetrics(metrics)
    hhea = source["hhea"]
    builder.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent, lineGap=hhea.lineGap)
    os2 = source["OS/2"]
    builder.setupOS2(sTypoAscender=os2.sTypoAscender, sTypoDescender=os2.sTypoDescender,
                     sTypoLineGap=os2.sTypoLineGap, usWinAscent=os2.usWinAscent, usWinDescent=os2.usWinDescent,
                     usWeightClass=os2.usWeightClass, fsSelection=0x20, achVendID=os2.achVendID,
                     sxHeight=getattr(os2, "sxHeight", 0), sCapHeight=getattr(os2, "sCapHeight", 0))
    licence = {}
    for record in source["name"].names:
        if record.nameID in (0, 13, 14) and record.platformID == 3:
            licence[{0: "copyright", 13: "licenseDescription", 14: "licenseInfoURL"}[record.nameID]] = \
                record.toUnicode()
    builder.setupNameTable(dict(licence, familyName=FAMILY, styleName=STYLE, uniqueFontIdentifier=postscript,
                                fullName=FAMILY + " " + STYLE, psName=postscript))
    builder.setupPost()
    builder.font["head"].macStyle = 1
    builder.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    make(sys.argv[1], sys.argv[2], sys.argv[3])
