#!/usr/bin/env python3
"""Writes the kill-burst colour table of the content pack's creatures.

Each creature of assets/import/creatures.json bursts, when it dies, into
sixteen colours taken from its own sprite strip: the first frame of the
strip, bucketed, merged and shared out by weight exactly as the client's
sampler does it, so a creature's first burst is already in its own colours.
The output depends on the catalog and the strips alone; running it twice
gives the same bytes.

  tools/burst_palettes/burst_palettes.py           write the table
  tools/burst_palettes/burst_palettes.py --check   fail when the committed table differs
"""
import argparse
import json
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
IMAGES = ROOT / "assets" / "images"
CATALOG = ROOT / "assets" / "import" / "creatures.json"
OUT = ROOT / "components" / "game" / "ambient" / "kill_burst_table.inc"


def read_png(data):
    """Straight RGBA bytes and the width of an 8-bit PNG (grey, RGB, RGBA)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        (size,) = struct.unpack(">I", data[at:at + 4])
        tag, body = data[at + 4:at + 8], data[at + 8:at + 8 + size]
        at += 12 + size
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (0, 2, 4, 6) or interlace != 0:
                raise ValueError(f"unsupported PNG: depth {depth}, colour type {kind}, interlace {interlace}")
        elif tag == b"IDAT":
            idat += body
        elif tag == b"IEND":
            break
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[kind]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind_of_filter, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind_of_filter == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind_of_filter == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind_of_filter == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    out = bytearray()
    for line in rows:
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if channels == 1:
                out += bytes((px[0], px[0], px[0], 255))
            elif channels == 2:
                out += bytes((px[0], px[0], px[0], px[1]))
            elif channels == 3:
                out += bytes((px[0], px[1], px[2], 255))
            else:
                out += bytes(px)
    return bytes(out), width


def dist2(a, b):
    return sum((((a >> s) & 0xFF) - ((b >> s) & 0xFF)) ** 2 for s in (16, 8, 0))


def nearest(colours, rgb):
    for i, c in enumerate(colours):
        if dist2(c, rgb) < 576:
            return i
    return -1


def allocate(colours, weights):
    n = min(len(colours), 8)
    order = sorted(range(n), key=lambda i: -weights[i])
    total = sum(max(0.0, weights[i]) for i in range(n))
    spare = 16 - n
    slots, remainder, given = [1] * n, [0.0] * n, 0
    for k in range(n):
        share = max(0.0, weights[order[k]]) / total * spare if total > 0 else 0.0
        whole = int(share // 1)
        slots[k] += whole
        remainder[k] = share - whole
        given += whole
    by_remainder = sorted(range(n), key=lambda k: -remainder[k])
    left, i = spare - given, 0
    while left > 0:
        slots[by_remainder[i % n]] += 1
        left, i = left - 1, i + 1
    out = []
    for k in range(n):
        out += [colours[order[k]] | 0xFF000000] * slots[k]
    return out[:16]


def palette(pixels, width, rect):
    """Sixteen colours of the rectangle, as the client's sampler gives them."""
    height = len(pixels) // (4 * width) if width > 0 else 0
    rx, ry, rw, rh = rect
    x0, x1 = min(max(rx, 0), width), min(max(rx + rw, 0), width)
    y0, y1 = min(max(ry, 0), height), min(max(ry + rh, 0), height)
    buckets = {}
    for y in range(y0, y1):
        for x in range(x0, x1):
            i = (y * width + x) * 4
            r, g, b, a = pixels[i:i + 4]
            if a < 128:
                continue
            key = (r // 8) << 10 | (g // 8) << 5 | (b // 8)
            bucket = buckets.setdefault(key, [0.0, {}])
            bucket[0] += 1.0 if (299 * r + 587 * g + 114 * b) // 1000 > 49 else 0.25
            rgb = r << 16 | g << 8 | b
            bucket[1][rgb] = bucket[1].get(rgb, 0) + 1
    if not buckets:
        return None
    colours, weights = [], []
    for key in sorted(buckets, key=lambda k: (-buckets[k][0], k)):
        weight, counts = buckets[key]
        rgb = min(counts, key=lambda c: (-counts[c], c))
        near = nearest(colours, rgb)
        if near >= 0:
            weights[near] += weight
        elif len(colours) < 8:
            colours.append(rgb)
            weights.append(weight)
    return allocate(colours, weights)


def table():
    catalog = json.loads(CATALOG.read_text())
    lines = [
        "// Written by tools/burst_palettes/burst_palettes.py from the creatures'",
        "// own sprite strips; do not edit by hand, run the tool.",
    ]
    for c in sorted(catalog["creatures"], key=lambda c: c["id"]):
        meta = c.get("animation_metadata") or {}
        path = IMAGES / (meta.get("asset") or f"animations/{c['class_name']}_animation.png")
        if not path.is_file():
            continue
        pixels, width = read_png(path.read_bytes())
        colours = palette(pixels, width, (0, 0, int(meta.get("width", 16)), int(meta.get("height", 16))))
        if colours is None:
            continue
        body = ", ".join(f"0x{v:08X}" for v in colours)
        lines.append(f"{{{c['id']}, {{{body}}}}},  // {c['display_name']}")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="fail when the committed table differs")
    args = parser.parse_args()
    text = table()
    if args.check:
        if not OUT.is_file() or OUT.read_text() != text:
            print(f"{OUT.relative_to(ROOT)} is not what the strips give: run tools/burst_palettes/burst_palettes.py",
                  file=sys.stderr)
            return 1
        return 0
    OUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
