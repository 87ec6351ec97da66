#!/usr/bin/env python3
"""Draws the sprite sheets of the ambient critters from the pixel rows below.

Each sheet is one row of cells per look variant and one column per frame;
every critter faces right (a left-facing one is mirrored as it is drawn).
Written under assets/images/critters/:

  frog.png        8 x 7, squatting, crouching, in the air
  bird.png        13 x 8, wings up, level, down
  fox.png         14 x 10, four trotting frames and sitting
  salamander.png  14 x 8, four scurrying frames (seen from above)
  butterfly.png   5 x 5, wings open, half, closed; three colourings
  cat.png         14 x 9, four walking frames and sitting

  tools/sprites/critters.py           write the files
  tools/sprites/critters.py --check   fail when a committed file differs
"""
import argparse
import pathlib
import sys

from sprites import png_bytes, write_or_check  # the one PNG writer of the sprite tools

OUT = pathlib.Path(__file__).resolve().parents[2] / "assets" / "images" / "critters"


def rgba(v):
    return ((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 0xFF)


def sheet(w, h, rows_of_frames, palettes):
    """rows_of_frames: list of frames (each h strings of w chars); one sheet row per palette."""
    width = w * len(rows_of_frames)
    height = h * len(palettes)
    px = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for v, palette in enumerate(palettes):
        for f, frame in enumerate(rows_of_frames):
            assert len(frame) == h, (f, len(frame))
            for y, line in enumerate(frame):
                assert len(line) == w, (f, y, line)
                for x, ch in enumerate(line):
                    if ch != ".":
                        px[v * h + y][f * w + x] = rgba(palette[ch])
    return width, height, px


FROG = [
    ["........", "....wk..", "..gggggg", ".gggggyy", "ggggggy.", "dg.dd.d.", "dd.dd..."],
    ["........", "........", "....wk..", "..gggggg", ".ggggggy", "gggggyy.", "dd.ddd.."],
    ["....wk..", "..gggggg", ".gggggyy", "gggggyy.", "d.....d.", "d......d", "........"],
]
BIRD = [
    ["....w........", "....ww.......", ".....ww......", ".....www.....",
     "..bbbbbbbbk..", "bbb.bbbbbbby.", ".............", "............."],
    [".............", ".............", ".............", ".............",
     "..bbbbbbbbk..", "bwwwwwwbbbby.", "....wwww.....", "............."],
    [".............", ".............", ".............", ".............",
     "..bbbbbbbbk..", "bbb.bbbbbbby.", ".....www.....", "......ww....."],
]
FOX_TOP = ["...........o.o", "..........oooo", "oo.......oookd", "ooo.....ooooc.",
           ".oooooooooocc.", "..ccooooooo...", "...oooooooo..."]
FOX = [
    FOX_TOP + ["...o..o..o..o.", "...o..o..o..o.", "...d..d..d..d."],
    FOX_TOP + ["...o.o....oo..", "..o..o...o..o.", "..d...d.d....d"],
    FOX_TOP + ["....oo...o.o..", "....oo....oo..", "....dd....dd.."],
    FOX_TOP + ["...o.o....oo..", "....o.o..o.o..", "....d..d.d..d."],
    ["..............", "...........o.o", "..........oooo", ".........oookd", "........ooooc.",
     "oo.....oooocc.", "ooooooooooocc.", ".ccoooooooo...", "..oooooooooo..", "..dd....d.d..."],
]
SALAMANDER = [
    ["..............", "...d.....d....", "....d.....d...", "rrrryrrrryrrk.",
     "..rrrrrrrrrrrr", "....d.....d...", "...d.....d....", ".............."],
    ["..............", "....d.....d...", "....d.....d...", "rrrryrrrryrrk.",
     "..rrrrrrrrrrrr", "...d.....d....", "..d.....d.....", ".............."],
    ["..............", "..d.....d.....", "...d.....d....", "rrrryrrrryrrk.",
     "..rrrrrrrrrrrr", "....d.....d...", ".....d.....d..", ".............."],
    ["..............", "...d.....d....", "...d.....d....", "rrrryrrrryrrk.",
     "..rrrrrrrrrrrr", "....d.....d...", "....d.....d...", ".............."],
]
BUTTERFLY = [
    ["w...w", "ww.ww", "wwbww", ".wbw.", "w...w"],
    [".....", ".w.w.", ".wbw.", ".wbw.", "....."],
    [".....", "..ww.", "..b..", "..b..", "....."],
]
CAT_TOP = ["...........d.d", "g..........ggg", "g.........ggkg", ".g.......ggggw",
           "..ggggggggggg.", "..ggggggggggg."]
CAT = [
    CAT_TOP + ["..g.g....g.g..", "..g.g....g.g..", "..d.d....d.d.."],
    CAT_TOP + ["..g..g..g..g..", ".g...g..g...g.", ".d...d..d...d."],
    CAT_TOP + ["...gg....gg...", "...gg....gg...", "...dd....dd..."],
    CAT_TOP + ["..g..g..g..g..", "...g.g...g.g..", "...d.d...d.d.."],
    ["..............", "...........d.d", "...........ggg", "g.........ggkg", "g........ggggw",
     ".g.ggggggggg..", "..gggggggggg..", "..gggggggggg..", "..dd.....dd..."],
]

SHEETS = {
    "frog.png": (8, 7, FROG, [{"g": 0x4E8A3A, "d": 0x2E5A22, "y": 0xB8C870, "k": 0x101010, "w": 0xE8E8D0}]),
    "bird.png": (13, 8, BIRD, [{"b": 0x5A4A3A, "w": 0x7A6850, "y": 0xE0A030, "k": 0x101010}]),
    "fox.png": (14, 10, FOX, [{"o": 0xD06A28, "c": 0xF0E0C8, "d": 0x3A2418, "k": 0x101010}]),
    "salamander.png": (14, 8, SALAMANDER, [{"r": 0xE86A28, "y": 0xFFC040, "d": 0x6A2A10, "k": 0x101010}]),
    "butterfly.png": (5, 5, BUTTERFLY, [{"w": 0xF0D040, "b": 0x302020}, {"w": 0x60A0F0, "b": 0x302020},
                                        {"w": 0xF0B0D0, "b": 0x302020}]),
    "cat.png": (14, 9, CAT, [{"g": 0x8A8A90, "d": 0x4A4A50, "w": 0xE0E0E0, "k": 0x60C040}]),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    return write_or_check(((name, png_bytes(*sheet(w, h, frames, palettes)))
                           for name, (w, h, frames, palettes) in SHEETS.items()), OUT, args.check, "critter sheets")


if __name__ == "__main__":
    sys.exit(main())
