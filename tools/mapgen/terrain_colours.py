#!/usr/bin/env python3
"""Writes the colour each tile shows on the minimap and the world map: the
mean of its opaque pixels, for every tile of every tile sheet the floor maps
name, so a map shows sand as sand, snow as snow and cobbles as cobbles.

  tools/mapgen/terrain_colours.py           write assets/maps/terrain_colours.json
  tools/mapgen/terrain_colours.py --check   fail when the committed table differs

Every floor map lays its sheets out at the same first gids, so one table by
gid serves them all; a map that put a sheet elsewhere would be an error here.
"""
import argparse
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "tile_art"))
sys.path.insert(0, str(ROOT / "tools" / "mapgen"))

from residency_art import Tiles  # noqa: E402

OUT = ROOT / "assets" / "maps" / "terrain_colours.json"


def mean_colour(img, sx, sy):
    r = g = b = n = 0
    for y in range(sy, min(sy + 16, img.h)):
        for x in range(sx, min(sx + 16, img.w)):
            i = (y * img.w + x) * 4
            pr, pg, pb, pa = img.px[i:i + 4]
            if pa < 128:
                continue
            r, g, b, n = r + pr, g + pg, b + pb, n + 1
    # A tile mostly clear (a torch, a sign's post) has no ground colour.
    if n < 64:
        return None
    return "#%02X%02X%02X" % (round(r / n), round(g / n), round(b / n))


def table():
    colours = {}
    sheets = {}
    for path in sorted((ROOT / "assets" / "maps").glob("*.json")):
        doc = json.loads(path.read_text())
        if "tilesets" not in doc or "layers" not in doc:
            continue
        rel = path.relative_to(ROOT).as_posix()
        tiles = Tiles(rel, doc)
        for sheet in doc["tilesets"]:
            key = sheet.get("image") or json.dumps(sheet.get("tiles", []), sort_keys=True)
            first = sheets.setdefault(key, sheet["firstgid"])
            if first != sheet["firstgid"]:
                raise SystemExit(f"terrain_colours: {rel} puts {key} at gid {sheet['firstgid']}, not {first}")
            count = sheet.get("tilecount", 0) if sheet.get("columns") else len(sheet.get("tiles", []))
            locals_ = range(count) if sheet.get("columns") else [t["id"] for t in sheet.get("tiles", [])]
            for local in locals_:
                gid = sheet["firstgid"] + local
                if gid in colours:
                    continue
                cell = tiles.cell(gid)
                if cell is None:
                    continue
                image, sx, sy = cell
                try:
                    colour = mean_colour(tiles.image(image), sx, sy)
                except SystemExit:
                    colour = None
                if colour is not None:
                    colours[gid] = colour
    return {str(gid): colours[gid] for gid in sorted(colours)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="fail when the committed table differs")
    args = parser.parse_args()
    text = json.dumps({"tileColours": table()}, indent=0, separators=(",", ": ")) + "\n"
    if args.check:
        if not OUT.exists() or OUT.read_text() != text:
            print(f"terrain_colours: out of date (run tools/mapgen/terrain_colours.py): {OUT.relative_to(ROOT)}",
                  file=sys.stderr)
            return 1
        print("terrain_colours: current")
        return 0
    OUT.write_text(text)
    print(f"terrain_colours: {text.count(':') - 1} tiles written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
