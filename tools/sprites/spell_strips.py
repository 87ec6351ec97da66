#!/usr/bin/env python3
"""Draws the frame strips of the ground spells, one row of frames each.

Written under assets/images/spells/:

  spell_scorched_earth_animation.png  6 x 112x112  ember cracks on burnt ground
  spell_mana_drain_effect.png         6 x 112x112  a violet whirl turning inward
  spell_frozen_ground_animation.png   6 x 224x224  rime with glinting ice veins
  spell_magic_wall_animation.png      6 x 16x16    a block of humming force
  spell_fire_pillar_burst.png         6 x 64x96    a flame column that rises and breaks

Every picture comes from the small noise and palettes below, so the files
are the same on every run.

  tools/sprites/spell_strips.py           write the files
  tools/sprites/spell_strips.py --check   fail when a committed file differs
"""
import argparse
import math
import pathlib
import sys

from sprites import png_bytes, write_or_check  # the one PNG writer of the sprite tools

OUT = pathlib.Path(__file__).resolve().parents[2] / "assets" / "images" / "spells"
FRAMES = 6
CLEAR = (0, 0, 0, 0)


def hash2(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def noise(x, y, seed):
    """Smooth value noise on a unit lattice."""
    x0, y0 = math.floor(x), math.floor(y)
    fx, fy = x - x0, y - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a, b = hash2(x0, y0, seed), hash2(x0 + 1, y0, seed)
    c, d = hash2(x0, y0 + 1, seed), hash2(x0 + 1, y0 + 1, seed)
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy


def fbm(x, y, seed, octaves=3):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += noise(x, y, seed + o * 17) * amp
        norm += amp
        x, y, amp = x * 2.03, y * 2.03, amp * 0.5
    return total / norm


def rgb(v, a=255):
    return ((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, a)


def pick(palette, t):
    t = min(max(t, 0.0), 0.999)
    return palette[int(t * len(palette))]


def strip(w, h, frame_fn):
    px = [[CLEAR] * (w * FRAMES) for _ in range(h)]
    for f in range(FRAMES):
        for y in range(h):
            for x in range(w):
                px[y][f * w + x] = frame_fn(f, x, y)
    return w * FRAMES, h, px


def edge_keep(x, y, w, h, seed, margin):
    """Whether a pixel stands inside the ragged square edge (a checker dither near it)."""
    d = min(x, y, w - 1 - x, h - 1 - y) / margin
    if d >= 1:
        return True
    wobble = fbm(x / 9.0, y / 9.0, seed) * 0.6
    if d + wobble < 0.55:
        return False
    return d + wobble >= 0.8 or (x + y) % 2 == 0


# Burnt ground, ember cracks that pulse, and sparks that hop between frames.
SCORCH_GROUND = [rgb(0x1A0E0A), rgb(0x2A1510), rgb(0x3A1C12), rgb(0x4A2414)]
SCORCH_HOT = [rgb(0x8C1A14), rgb(0xD7281C), rgb(0xF06A20), rgb(0xFFB040), rgb(0xFFE890)]


def scorched(f, x, y):
    w = 112
    if not edge_keep(x, y, w, w, 11, 14):
        return CLEAR
    phase = f / FRAMES * 2 * math.pi
    ground = fbm(x / 14.0, y / 14.0, 3)
    crack = abs(fbm(x / 22.0, y / 22.0, 5, 4) - 0.5)
    heat = 0.5 + 0.5 * math.sin(phase + fbm(x / 30.0, y / 30.0, 9) * 6.0)
    if crack < 0.035:
        return pick(SCORCH_HOT, 0.35 + 0.65 * heat * (1 - crack / 0.035))
    if crack < 0.06 and heat > 0.55:
        return SCORCH_HOT[0]
    if hash2(x // 2, y // 2, 40 + f) > 0.994:
        return SCORCH_HOT[4]
    return pick(SCORCH_GROUND, ground)


# A violet whirl: arms that turn one sixth of a turn per frame toward the heart.
DRAIN = [rgb(0x1E0A2A, 170), rgb(0x3A1450, 200), rgb(0x5A1E78, 220), rgb(0x7828B4), rgb(0xB070E0), rgb(0xE8C8FF)]


def mana_drain(f, x, y):
    c = 55.5
    dx, dy = x - c, y - c
    r = math.hypot(dx, dy)
    if r > 54 or (r > 48 and (x + y) % 2):
        return CLEAR
    ang = math.atan2(dy, dx)
    turn = f / FRAMES * 2 * math.pi / 4
    arms = math.sin(4 * (ang + r / 14.0 + turn))
    mist = fbm(x / 12.0, y / 12.0, 21)
    t = 0.25 + 0.35 * arms + 0.3 * mist + 0.25 * max(0.0, 1 - r / 18.0)
    if abs(r - (44 - f * 6) % 40 - 8) < 1.0:
        t = 0.92  # a ring drawn in toward the heart
    if hash2(x, y, 70 + f) > 0.995:
        return DRAIN[5]
    if t < 0.12:
        return CLEAR
    return pick(DRAIN, t)


# Rime over the ground, ice veins, and glints that wander from frame to frame.
FROST = [rgb(0x3A6A9A, 190), rgb(0x5A92C8, 210), rgb(0x8CC4F0), rgb(0xB8E0FF), rgb(0xE8F8FF)]


def frozen(f, x, y):
    w = 224
    if not edge_keep(x, y, w, w, 31, 24):
        return CLEAR
    rime = fbm(x / 18.0, y / 18.0, 33)
    vein = abs(fbm(x / 34.0, y / 34.0, 37, 4) - 0.5)
    if vein < 0.02:
        return FROST[4]
    if vein < 0.04:
        return FROST[3]
    g = (x * 3 + y * 5 + f * 37) % 97
    if g == 0 and hash2(x, y, 80) > 0.6:
        return rgb(0xFFFFFF)
    return pick(FROST[:3], rime)


# A block of force: a bright rim, a dark core and runes that pulse down it.
WALL = [rgb(0x1E2A5A), rgb(0x2E4A9A), rgb(0x4A7CFF), rgb(0x9AB8FF), rgb(0xE0ECFF)]
WALL_RUNES = [
    "................",
    "................",
    "....x......x....",
    "....xx....xx....",
    ".....x....x.....",
    "......xxxx......",
    "................",
    "......x..x......",
    ".....xx..xx.....",
    "................",
    "......xxxx......",
    ".....x....x.....",
    "....xx....xx....",
    "....x......x....",
    "................",
    "................",
]


def magic_wall(f, x, y):
    if x in (0, 15) or y in (0, 15):
        return WALL[3] if (x + y + f) % 3 else WALL[4]
    if x in (1, 14) or y in (1, 14):
        return WALL[2]
    band = (y + 16 - f * 16 // FRAMES) % 16
    lit = 1.0 - abs(band - 8) / 8.0
    if WALL_RUNES[y][x] == "x":
        return pick(WALL[2:], 0.3 + 0.7 * lit)
    return pick(WALL[:3], 0.2 + 0.5 * lit * fbm(x / 3.0, y / 3.0, 50 + f))


# The pillar: a flame column from its foot that grows, flares and breaks apart.
FLAME = [rgb(0x8C1A14, 200), rgb(0xD7281C), rgb(0xFF6A1E), rgb(0xFF9A30), rgb(0xFFD27A), rgb(0xFFF4C0)]
PILLAR_HEIGHT = [0.35, 0.7, 1.0, 1.0, 0.85, 0.6]
PILLAR_FILL = [1.0, 1.0, 1.0, 0.85, 0.6, 0.35]


def fire_pillar(f, x, y):
    w, h = 64, 96
    up = (h - 1 - y) / (h - 1)  # 0 at the foot, 1 at the top
    top = PILLAR_HEIGHT[f]
    if up > top:
        return CLEAR
    rise = up / max(top, 0.01)
    width = (0.5 * (1 - 0.55 * rise) + 0.08 * math.sin(up * 9 + f * 1.3)) * (1 - rise ** 3)
    side = abs(x - (w - 1) / 2) / (w / 2)
    lick = fbm(x / 6.0, (y + f * 14) / 6.0, 61)
    if side > width + 0.15 * (lick - 0.5):
        return CLEAR
    heat = (1 - side / max(width, 0.01)) * 0.7 + (1 - up / max(top, 0.01)) * 0.3
    if f >= 3 and lick > 1 - 0.25 * (f - 2) * PILLAR_FILL[f]:
        return CLEAR  # the column breaks into tongues as it dies
    if f >= 4 and hash2(x // 2, y // 2, 90 + f) < 0.5 - PILLAR_FILL[f]:
        return CLEAR
    return pick(FLAME, heat * 0.85 + lick * 0.25)


STRIPS = {
    "spell_scorched_earth_animation.png": (112, 112, scorched),
    "spell_mana_drain_effect.png": (112, 112, mana_drain),
    "spell_frozen_ground_animation.png": (224, 224, frozen),
    "spell_magic_wall_animation.png": (16, 16, magic_wall),
    "spell_fire_pillar_burst.png": (64, 96, fire_pillar),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    return write_or_check(((name, png_bytes(*strip(w, h, fn))) for name, (w, h, fn) in STRIPS.items()), OUT,
                          args.check, "spell strips")

if __name__ == "__main__":
    sys.exit(main())
