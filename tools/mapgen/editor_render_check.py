#!/usr/bin/env python3
"""Renders every floor of the content pack with the tile-map editor's own
rasteriser (tmxrasterizer, from Debian's tiled) and fails when a picture is
empty: a map the editor cannot read, or whose tilesets point at images that
are not there, renders blank. (A floor may leave some ground open where the floor below shows through.) So a content author can open any floor in the
editor and see it as the game draws it.

  tools/mapgen/editor_render_check.py [--keep DIR]
"""
import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "tile_art"))

from pixels import decode_png  # noqa: E402

SIZE = 400


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--keep", help="a folder to keep the pictures in")
    args = parser.parse_args()
    tool = shutil.which("tmxrasterizer")
    if tool is None:
        print("editor_render_check: tmxrasterizer is missing (scripts/install-deps installs tiled)", file=sys.stderr)
        return 1
    floors = json.loads((ROOT / "assets/import/dungeon_floors.json").read_text())["floors"]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        out_dir = pathlib.Path(args.keep) if args.keep else pathlib.Path(tmp)
        out_dir.mkdir(parents=True, exist_ok=True)
        for f in floors:
            out = out_dir / f"floor_{f['id']}.png"
            run = subprocess.run([tool, "--size", str(SIZE), str(ROOT / f["map"]), str(out)], env=env,
                                 capture_output=True, text=True, timeout=120)
            decoded = decode_png(out.read_bytes()) if run.returncode == 0 and out.exists() else None
            if decoded is None:
                print(f"floor {f['id']} ({f['map']}): the rasteriser gave no picture: {run.stderr.strip()[:300]}",
                      file=sys.stderr)
                failed += 1
                continue
            w, h, px = decoded
            opaque = sum(1 for i in range(3, len(px), 4) if px[i] > 0)
            colours = len({px[i:i + 3] for i in range(0, len(px), 16)})
            if opaque < 0.6 * w * h or colours < 4:
                print(f"floor {f['id']} ({f['map']}): the editor's picture is empty or flat "
                      f"({opaque} of {w * h} pixels drawn, {colours} colours)", file=sys.stderr)
                failed += 1
    print(f"editor_render_check: {len(floors) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
