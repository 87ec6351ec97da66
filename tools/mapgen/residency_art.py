#!/usr/bin/env python3
"""Draws the pictures of the residency cards: each starting town seen from
above around the tile where its newcomers arrive, from the town's own map
and tile images, so a card shows the place the player will stand in.

  tools/mapgen/residency_art.py           write assets/images/residency/<land>_area.png
  tools/mapgen/residency_art.py --check   fail when a committed picture differs

Layers are laid ground, obstacles, items, then the overlay (tree crowns and
roofs) as the game draws a still scene; the safe-ground marker of the
overlay is a rule, not a thing to see, and is left out. The check compares
decoded pixels, so another zlib that packs the same pixels still passes.
"""
import argparse
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "tile_art"))

from pixels import Image, decode_png, encode_png  # noqa: E402

# land id, map, the tile the picture is centred on (the land's arrival tile)
TOWNS = [
    ("niflheim", "assets/maps/kaldvik.json", (104, 103)),
    ("kemet", "assets/maps/waset.json", (100, 100)),
    ("mainland", "assets/maps/upper_ward.json", (101, 107)),
]
# 30 x 19 tiles of 16 pixels, the card's 1.6 aspect at twice its size.
COLS, ROWS = 30, 19
WIDTH, HEIGHT = 480, 300
LAYERS = ("ground", "obstacles", "items", "overlay")
SAFE_GROUND_GID = 6110


class Tiles:
    """Cuts 16-pixel cells out of a map's tilesets, by gid."""

    def __init__(self, map_path, doc):
        self.base = (ROOT / map_path).parent
        self.sets = sorted(doc["tilesets"], key=lambda t: t["firstgid"])
        self.images = {}
        self.cells = {}

    def image(self, rel):
        if rel not in self.images:
            path = (self.base / rel).resolve()
            decoded = decode_png(path.read_bytes()) if path.exists() else None
            if decoded is None:
                raise SystemExit(f"residency_art: cannot read {path}")
            w, h, raw = decoded
            img = Image(w, h)
            img.px[:] = raw
            self.images[rel] = img
        return self.images[rel]

    def cell(self, gid):
        if gid in self.cells:
            return self.cells[gid]
        found = None
        for t in self.sets:
            if t["firstgid"] > gid:
                break
            local = gid - t["firstgid"]
            if t.get("columns"):
                if local < t.get("tilecount", 0):
                    found = (t["image"], (local % t["columns"]) * 16, (local // t["columns"]) * 16)
                else:
                    found = None
            else:
                found = next(((tile["image"], 0, 0) for tile in t.get("tiles", []) if tile["id"] == local), found)
        self.cells[gid] = found
        return found


def picture(map_path, centre):
    doc = json.loads((ROOT / map_path).read_text())
    tiles = Tiles(map_path, doc)
    layers = {layer["name"]: layer for layer in doc["layers"] if layer.get("type") == "tilelayer"}
    width = doc["width"]
    x0 = min(max(0, centre[0] - COLS // 2), doc["width"] - COLS)
    y0 = min(max(0, centre[1] - ROWS // 2), doc["height"] - ROWS)
    canvas = Image(COLS * 16, ROWS * 16)
    canvas.rect(0, 0, canvas.w, canvas.h, (0x18, 0x13, 0x10, 255))
    for name in LAYERS:
        layer = layers.get(name)
        if layer is None:
            continue
        data = layer["data"]
        for ty in range(ROWS):
            for tx in range(COLS):
                gid = data[(y0 + ty) * width + x0 + tx] & 0x1FFFFFFF
                if gid == 0 or gid == SAFE_GROUND_GID:
                    continue
                cell = tiles.cell(gid)
                if cell is None:
                    continue
                rel, sx, sy = cell
                src = tiles.image(rel)
                canvas.blit(src, tx * 16, ty * 16, sx, sy, min(16, src.w - sx), min(16, src.h - sy))
    return canvas.crop(0, (canvas.h - HEIGHT) // 2, WIDTH, HEIGHT)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="fail when a committed picture differs")
    args = parser.parse_args()
    stale = []
    for land, map_path, centre in TOWNS:
        img = picture(map_path, centre)
        path = ROOT / "assets" / "images" / "residency" / f"{land}_area.png"
        if args.check:
            decoded = decode_png(path.read_bytes()) if path.exists() else None
            if decoded != (img.w, img.h, img.raw()):
                stale.append(str(path.relative_to(ROOT)))
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(encode_png(img))
    if stale:
        print("residency_art: out of date (run tools/mapgen/residency_art.py):\n  " + "\n  ".join(stale),
              file=sys.stderr)
        return 1
    print(f"residency_art: {len(TOWNS)} pictures {'current' if args.check else 'written'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
