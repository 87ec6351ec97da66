#!/usr/bin/env python3
"""Draws the character, creature and item sprites of the content pack.

Everything is drawn from the small tables below with our own pixel routines,
so the output depends on this file alone and running it twice gives the same
bytes. Written under assets/images/:

  animations/pieces/<id>/<id>_{hair_back,face,body,hair_front}_animation.png
      the four piece sheets of every customisable look
  animations/outfits/<folder>/<file>_outfit_animation.png (+ _regions.png)
      the full-outfit sheets, and the region masks of the colourisable ones
  animations/<class_name>_animation.png   one strip per creature of the catalog
  animations/npcs/<npc id>_animation.png  the NPCs who are no humans (Ratatosk the squirrel)
  weapons/icons/{bow,dagger,arrow_projectile}.png
  items/<class id>.png                    a 16 x 16 icon for every item and look of the pack
  animations/layers/items/<slot>_<subclass>_<tier>.png and items.json
      worn armour pieces over the ragdoll body, and their table
  animations/layers/chest/<template>.png and chest_layers.json
      chest garments for full outfits, with palettes and anchors

Character sheets are 9 frames of 16 x 32 (frame 0 standing, 1-8 the walk
cycle). Row 0 is the side view facing right (mirrored for a left heading);
rows 1 and 2, below it, are the same cycle seen from the front (walking
down) and from the back (walking up). A reader that knows only the first
row reads the side view.

  tools/sprites/sprites.py           write the files
  tools/sprites/sprites.py --check   fail when a committed file differs
"""
import argparse
import json
import math
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
IMAGES = ROOT / "assets" / "images"

FRAMES = 9
FW, FH = 16, 32

# ---------------------------------------------------------------- PNG output


def png_bytes(width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a)."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def write_or_check(files, out, check, what):
    """Writes each (name, bytes) into `out`, or with `check` says which differ
    from what is there; returns the exit status."""
    stale = []
    if not check:
        out.mkdir(parents=True, exist_ok=True)
    for name, data in files:
        path = out / name
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(name)
        else:
            path.write_bytes(data)
    if stale:
        print("stale " + what + ": " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


class Image:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x]

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                c = other.px[y][x]
                if c[3]:
                    self.put(ox + x, oy + y, c)

    def encode(self):
        return png_bytes(self.w, self.h, self.px)


# ---------------------------------------------------------------- colours


def rgb(v):
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)


def tone(base, t):
    """Shades a base colour: -2 deep shadow .. +1 highlight."""
    r, g, b = rgb(base) if isinstance(base, int) else base
    k = {-2: 0.52, -1: 0.74, 0: 1.0, 1: 1.22}[t]
    add = 14 if t == 1 else 0
    return tuple(max(0, min(255, int(round(ch * k)) + add)) for ch in (r, g, b)) + (255,)


OUTLINE = (26, 20, 18, 255)

# The region mask colours the recolouring reads.
REGION_MASK = {
    "hair": (255, 0, 0, 255),
    "skin": (0, 255, 0, 255),
    "decal": (0, 0, 255, 255),
    "robe": (255, 255, 0, 255),
    "eyes": (0, 255, 255, 255),
    "shoes": (255, 0, 255, 255),
}

# ---------------------------------------------------------------- the figure
#
# A figure is drawn into "cells": (layer, x, y) -> (region, tone, fixed colour).
# Layers are the four piece sheets; an outfit flattens them into one sheet.
# Regions name the six recolourable parts; fixed colours (metal, outline,
# accents that must not recolour) carry region None.


class Figure:
    def __init__(self):
        self.cells = {}

    def put(self, x, y, layer, region, t=0, fixed=None):
        if 0 <= x < FW and 0 <= y < FH:
            self.cells[(layer, x, y)] = (region, t, fixed)

    def rect(self, x0, y0, x1, y1, layer, region, t=0, fixed=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, layer, region, t, fixed)


def walk_phase(frame):
    """Leg swing in -2..2 and the body bob of a frame."""
    if frame == 0:
        return 0, 0
    a = (frame - 1) / 8.0 * 2 * math.pi
    return int(round(2 * math.sin(a))), [0, 1, 0, 1][frame & 3]


def draw_figure(style, view, frame):
    """view: 0 side (facing right), 1 front, 2 back."""
    f = Figure()
    swing, bob = walk_phase(frame)
    build = style.get("build", 0)  # +1 broad, -1 slight
    garment = style.get("garment", "tunic")
    top = 10 + bob + style.get("short", 0)

    # Legs and shoes.
    if view == 0:
        for leg, dx in (("back", -swing), ("front", swing)):
            t = -1 if leg == "back" else 0
            x = 7 + (dx // 2 if abs(dx) < 2 else (1 if dx > 0 else -1))
            lift = 1 if (frame and abs(dx) == 2 and leg == "front") else 0
            f.rect(x, 26, x + 1, 29 - lift, "body", "robe" if garment == "robe" else "decal", t - 1)
            f.rect(x, 30 - lift, x + 2, 31 - lift, "body", "shoes", t)
    else:
        for side, x in ((-1, 5 - (1 if build > 0 else 0)), (1, 9 + (1 if build > 0 else 0))):
            lift = 1 if frame and (swing * side) >= 1 else 0
            f.rect(x, 26, x + 1, 29 - lift, "body", "decal", -2)
            f.rect(x, 30 - lift, x + 1, 31 - lift, "body", "shoes", 0 if view == 1 else -1)

    # Torso and garment.
    x0, x1 = (5, 10) if view == 0 else (4 - (1 if build > 0 else 0), 11 + (1 if build > 0 else 0))
    if build < 0:
        x0, x1 = x0 + 1, x1 - (1 if view else 0)
    f.rect(x0, top + 8, x1, top + 15, "body", "robe", 0)
    f.rect(x0, top + 8, x0, top + 15, "body", "robe", -1)
    f.rect(x1, top + 8, x1, top + 15, "body", "robe", 1 if view == 1 else -1)
    f.rect(x0, top + 14, x1, top + 14, "body", "decal", 0)  # belt
    if garment in ("robe", "dress"):
        hem = 30 if garment == "robe" else 28
        for y in range(top + 15, hem + 1):
            spread = (y - top - 15) // 3
            f.rect(x0 - spread, y, x1 + spread, y, "body", "robe", -1 if y == hem else 0)
        f.rect((x0 + x1) // 2, top + 9, (x0 + x1) // 2, hem - 1, "body", "decal", 0)
    elif garment == "armor":
        f.rect(x0, top + 9, x1, top + 10, "body", None, 1, style.get("metal", 0xA8B0B8))
        f.rect(x0 + 1, top + 11, x1 - 1, top + 12, "body", None, 0, style.get("metal", 0xA8B0B8))
    if style.get("cape") and view != 1:
        cape = style["cape"]
        cx0, cx1 = (3, 5) if view == 0 else (x0, x1)
        for y in range(top + 8, 29):
            f.rect(cx0, y, cx1, y, "hair_back" if view else "body", None, -1 if y > 25 else 0, cape)

    # Arms with hands at rows 24-26.
    hand_y = 24 + bob
    if view == 0:
        arm_dx = -swing
        ax = 8 + (arm_dx // 2)
        f.rect(ax, top + 9, ax + 1, hand_y - 1, "body", "robe", -1)
        f.rect(ax, hand_y, ax + 1, hand_y + 1, "body", "skin", 0)
    else:
        for side, ax in ((-1, x0 - 2), (1, x1 + 1)):
            ay = hand_y + (1 if frame and swing * side > 0 else 0) - (1 if frame and swing * side < 0 else 0)
            f.rect(ax, top + 9, ax + 1, ay - 1, "body", "robe", -1)
            f.rect(ax, ay, ax + 1, ay + 1, "body", "skin", 0)

    # Head.
    hx0, hx1 = (4, 11)
    f.rect(hx0, top, hx1, top + 7, "body", "skin", 0)
    f.rect(hx0, top + 7, hx1, top + 7, "body", "skin", -1)
    if view == 0:
        f.rect(hx0, top, hx0 + 1, top + 7, "body", "skin", -1)
        f.put(hx1 + 1, top + 4, "body", "skin", 0)  # nose
    if style.get("ears") == "pointed":
        if view == 0:
            f.put(hx0 + 2, top + 2, "body", "skin", 1)
            f.put(hx0 + 2, top + 1, "body", "skin", 0)
        else:
            for x in (hx0 - 1, hx1 + 1):
                f.put(x, top + 3, "body", "skin", 0)
                f.put(x, top + 2, "body", "skin", 1)

    # Face: eyes and mouth (the back view has none).
    if view == 0:
        f.put(10, top + 3, "face", "eyes", 0)
        f.put(10, top + 6, "face", None, 0, 0x7A3A30)
    elif view == 1:
        for x in (6, 9):
            f.put(x, top + 3, "face", "eyes", 0)
        f.rect(7, top + 6, 8, top + 6, "face", None, 0, 0x7A3A30)
    if style.get("beard") and view != 2:
        bx0 = 7 if view == 0 else 5
        f.rect(bx0, top + 6, hx1, top + 8, "face", "hair", -1)
    if style.get("mask") and view != 2:
        f.rect(hx0 if view else 6, top + 4, hx1, top + 7, "face", "decal", -1)

    # Hair.
    hair = style.get("hair", "short")
    if hair != "bald":
        f.rect(hx0 - 1, top - 1, hx1 + 1, top, "hair_front", "hair", 0)
        f.rect(hx0, top - 2, hx1, top - 2, "hair_front", "hair", 1)
        if view == 0:
            f.rect(hx0 - 1, top, hx0 + 1, top + 5, "hair_front", "hair", -1)
        elif view == 1:
            f.rect(hx0 - 1, top + 1, hx0 - 1, top + 3, "hair_front", "hair", -1)
            f.rect(hx1 + 1, top + 1, hx1 + 1, top + 3, "hair_front", "hair", -1)
            f.rect(hx0, top + 1, hx0 + 2, top + 1, "hair_front", "hair", 0)
        else:
            f.rect(hx0 - 1, top - 1, hx1 + 1, top + 6, "hair_front", "hair", 0)
            f.rect(hx0, top + 6, hx1, top + 6, "hair_front", "hair", -1)
    if hair in ("long", "ponytail"):
        length = 22 if hair == "long" else 18
        if view == 0:
            f.rect(hx0 - 1, top + 2, hx0 + 1, top + length - 10, "hair_back", "hair", -1)
            if hair == "ponytail":
                f.rect(hx0 - 2, top + 2, hx0 - 1, top + 9, "hair_back", "hair", 0)
        else:
            f.rect(hx0 - 1, top + 2, hx1 + 1, top + length - 10, "hair_back", "hair", -1 if view == 1 else 0)
    if hair == "spiky":
        for i, x in enumerate(range(hx0 - 1, hx1 + 2, 2)):
            f.put(x, top - 3 - (i & 1), "hair_front", "hair", 1)

    # Headgear and extras.
    hat = style.get("hat")
    if hat == "hood":
        f.rect(hx0 - 1, top - 2, hx1 + 1, top + 1, "hair_front", "robe", -1)
        f.rect(hx0 - 1, top + 2, hx0 - 1, top + 8, "hair_front", "robe", -1)
        f.rect(hx1 + 1, top + 2, hx1 + 1, top + 8, "hair_front", "robe", -1)
        if view == 2:
            f.rect(hx0 - 1, top - 2, hx1 + 1, top + 8, "hair_front", "robe", -1)
    elif hat == "wizard":
        f.rect(hx0 - 2, top - 1, hx1 + 2, top, "hair_front", "decal", 0)
        for i in range(6):
            f.rect(hx0 + i // 2, top - 2 - i, hx1 - i // 2 - (1 if view == 0 else 0), top - 2 - i, "hair_front",
                   "decal", 0 if i < 4 else 1)
    elif hat == "helmet":
        metal = style.get("metal", 0xA8B0B8)
        f.rect(hx0 - 1, top - 2, hx1 + 1, top + 2, "hair_front", None, 0, metal)
        f.rect(hx0 - 1, top - 2, hx1 + 1, top - 2, "hair_front", None, 1, metal)
        if view != 2:
            f.rect(hx0 + 1 if view else 8, top + 2, hx1 if view else hx1, top + 2, "hair_front", None, -2, metal)
        if style.get("plume"):
            f.rect(7, top - 5, 8, top - 3, "hair_front", "decal", 1)
    elif hat == "band":
        f.rect(hx0 - 1, top, hx1 + 1, top, "hair_front", "decal", 0)
    if style.get("horns"):
        for x, d in ((hx0, -1), (hx1, 1)):
            if view == 0 and d < 0:
                continue
            f.put(x, top - 2, "hair_front", None, 0, style["horns"])
            f.put(x + d, top - 3, "hair_front", None, 1, style["horns"])
    if style.get("halo"):
        for x in range(hx0, hx1 + 1):
            f.put(x, top - 5, "hair_front", None, 1, 0xF6E27A)
    if style.get("wings"):
        wc = style["wings"]
        flap = 1 if frame & 2 else 0
        if view == 0:
            f.rect(1, top + 7 - flap, 4, top + 13, "hair_back", None, 0, wc)
            f.rect(0, top + 5 - flap, 2, top + 9, "hair_back", None, 1, wc)
        else:
            f.rect(0, top + 6 - flap, x0 - 1, top + 13, "hair_back", None, 0, wc)
            f.rect(x1 + 1, top + 6 - flap, 15, top + 13, "hair_back", None, 0, wc)
    if style.get("tail"):
        tc = style["tail"]
        if view == 0:
            f.rect(2, top + 14, 4, top + 14, "hair_back", None, 0, tc)
            f.put(1, top + 13, "hair_back", None, 0, tc)
        elif view == 2:
            f.rect(7, top + 15, 8, top + 18, "body", None, 0, tc)
    if style.get("pallor") and view != 2:
        f.put(10 if view == 0 else 7, top + 7, "face", None, 0, 0xF2F2F2)  # a fang
    return f


def outline(img, x0, y0, w, h):
    """A one-pixel dark rim around whatever the frame holds."""
    solid = {(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w) if img.get(x, y)[3]}
    for (x, y) in list(solid):
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if x0 <= nx < x0 + w and y0 <= ny < y0 + h and (nx, ny) not in solid:
                img.put(nx, ny, OUTLINE)


def colour_of(style, region, t, fixed):
    if fixed is not None:
        return tone(fixed, t)
    return tone(style["colours"][region], t)


def render_sheet(style, layers, with_mask=False):
    """Draws the given layers of a style into one 9 x 3 frame sheet."""
    img = Image(FW * FRAMES, FH * 3)
    mask = Image(FW * FRAMES, FH * 3) if with_mask else None
    order = ("hair_back", "body", "face", "hair_front")
    for view in range(3):
        for frame in range(FRAMES):
            fig = draw_figure(style, view, frame)
            ox, oy = frame * FW, view * FH
            for layer in order:
                if layer not in layers:
                    continue
                for (lay, x, y), (region, t, fixed) in sorted(fig.cells.items()):
                    if lay != layer:
                        continue
                    img.put(ox + x, oy + y, colour_of(style, region, t, fixed))
                    if mask is not None:
                        mask.put(ox + x, oy + y, REGION_MASK[region] if region else (0, 0, 0, 0))
            if len(layers) == 4 or layers == ("body",):
                outline(img, ox, oy, FW, FH)
    return img, mask


# ---------------------------------------------------------------- the looks

SKIN = {"fair": 0xF0C8A0, "tan": 0xC89068, "dark": 0x8A5A3C, "pale": 0xD8D8E0, "green": 0x7CA860, "grey": 0x9A9CA8,
        "red": 0xC0483C, "rot": 0x8CA080, "gold": 0xF2D6A8}


def look(skin, hair_colour, robe, decal, shoes=0x5A3C28, eyes=0x2A4C8C, **extra):
    s = {"colours": {"skin": SKIN.get(skin, skin) if isinstance(skin, str) else skin, "hair": hair_colour, "robe": robe,
                     "decal": decal, "shoes": shoes, "eyes": eyes}}
    s.update(extra)
    return s


CUSTOMIZABLE = {
    "boy": look("fair", 0x6B4226, 0x4C7AB8, 0x7A5A3A),
    "lady": look("fair", 0xC8A040, 0xB0506C, 0xE8D0A0, garment="dress", hair="long", build=-1),
    "vampire": look("pale", 0x1C1C24, 0x3A1C2C, 0xA01828, eyes=0xC02020, cape=0x7A1020, pallor=True),
    "female_vampire": look("pale", 0x241420, 0x5A1A30, 0xA01828, eyes=0xC02020, garment="dress", hair="long",
                           build=-1, pallor=True),
    "elf": look("gold", 0xE8D890, 0x4A8A48, 0xA8C870, ears="pointed", hair="long", build=-1),
    "ogre": look("green", 0x3A3020, 0x7A6040, 0x5A4A30, hair="bald", build=1, short=-1),
    "zombie": look("rot", 0x3C3A2C, 0x5A6048, 0x6A5040, eyes=0xC8C040, hair="short"),
    "faun": look("tan", 0x7A4A28, 0x8A6A40, 0x5A8A3C, horns=0xD8C8A8, tail=0x7A4A28),
    "dwarf": look("tan", 0xB0502C, 0x6A5A8C, 0xC8A040, beard=True, build=1, short=2),
    "fairy": look("fair", 0xF0A0D0, 0x90D0E8, 0xF8F0A0, wings=0xD8F0FF, garment="dress", hair="ponytail",
                  build=-1, short=1),
    "devil": look("red", 0x201010, 0x402020, 0xD8A040, horns=0x2A2020, tail=0x8A2018, eyes=0xF0D040),
    "angel": look("fair", 0xF0E0A0, 0xF0F0F0, 0xD8B848, wings=0xFFFFFF, halo=True, garment="robe"),
    "mage": look("fair", 0x8A8A9A, 0x3C4CA8, 0xD8C060, hat="wizard", garment="robe", beard=True),
    "necromancer": look("pale", 0x202028, 0x2A2A30, 0x60C080, hat="hood", garment="robe", eyes=0x60F0A0),
    "barbarian": look("tan", 0xC0602C, 0x8A5A38, 0x4A3A2A, hair="long", build=1, hat="band"),
    "rogue": look("fair", 0x3A2A1C, 0x3A4A3A, 0x8A7A5A, hat="hood"),
    "stalker": look("tan", 0x1C1C1C, 0x2C2C34, 0x8A2A2A, mask=True, hair="short"),
    "ninja": look("fair", 0x101010, 0x1C1C28, 0xB02020, mask=True, hat="band"),
    "samurai": look("fair", 0x101010, 0x8A2020, 0xD8B040, hat="helmet", metal=0x5A5A6A, garment="armor",
                    metal_trim=True),
}

# Outfits: folder, file stem, look.
OUTFITS = [
    ("warrior", "warrior", "warrior", look("fair", 0x6B4226, 0x8A3A2A, 0xC8A040, garment="armor")),
    ("female_warrior", "female_warrior", "female_warrior",
     look("fair", 0xB05A2C, 0x8A3A2A, 0xC8A040, garment="armor", hair="ponytail", build=-1)),
    ("necromancer_epic", "necromancer_epic", "necromancer_epic",
     look("pale", 0x181820, 0x1C1424, 0x6AE0A0, hat="hood", garment="robe", eyes=0x6AF0B0, cape=0x301C40)),
    ("mage_outfit", "mage", "mage", look("fair", 0x9A9AAA, 0x2C4CB0, 0xE0C050, hat="wizard", garment="robe")),
    ("elf_outfit", "elf", "elf", look("gold", 0xF0E090, 0x3C7A3C, 0xC0D880, ears="pointed", hair="long", build=-1)),
    ("wizard_outfit", "wizard_outfit", "wizard_outfit",
     look("fair", 0xD8D8D8, 0x6A2C9A, 0xE8D060, hat="wizard", garment="robe", beard=True)),
    ("ranger_outfit", "ranger_outfit", "ranger_outfit",
     look("tan", 0x5A3A20, 0x4A6A30, 0x8A6A40, hat="hood", cape=0x3A5028)),
    ("vampire_outfit", "vampire_outfit", "vampire_outfit",
     look("pale", 0x141418, 0x2A1420, 0xB01830, eyes=0xD02020, cape=0x801428, pallor=True)),
    ("female_vampire_outfit", "female_vampire_outfit", "female_vampire_outfit",
     look("pale", 0x281020, 0x4A1028, 0xB01830, eyes=0xD02020, garment="dress", hair="long", build=-1, pallor=True)),
    ("knight_outfit", "knight_outfit", "knight_outfit",
     look("fair", 0x6B4226, 0x3A5A9A, 0xD8D8E0, hat="helmet", plume=True, garment="armor", metal=0xB8C0C8)),
    ("blue_swordsman_outfit", "blue_swordsman_outfit", "blue_swordsman_outfit",
     look("fair", 0x4A2C1C, 0x2C5AB0, 0xE8E0C8, hair="spiky", cape=0x1C3C80)),
    ("red_mage_outfit", "red_mage_outfit", "red_mage_outfit",
     look("fair", 0xE0B060, 0xB02C2C, 0xF0D8A0, garment="robe", hair="long", build=-1)),
    ("lamplit_outfit", "hallowmere", "lamplit_outfit",
     look("fair", 0x5A4030, 0x4A3A28, 0xF0B040, hat="band", cape=0x2C241C)),
    ("female_lamplit_outfit", "hallowmere", "female_lamplit_outfit",
     look("fair", 0x8A5030, 0x5A4030, 0xF0B040, garment="dress", hair="ponytail", build=-1)),
    ("dwarf_outfit", "dwarf_outfit", "dwarf_outfit",
     look("tan", 0xC06030, 0x7A5A3A, 0xA8B0B8, beard=True, build=1, short=2, hat="helmet", garment="armor")),
    ("dragonsworn_outfit", "legendary", "dragonsworn_outfit",
     look("tan", 0x2A1A14, 0x9A2A1C, 0xE8A030, hat="helmet", horns=0xE8D0A0, garment="armor", metal=0x7A3020,
          cape=0x601410)),
    ("female_dragonsworn_outfit", "legendary", "female_dragonsworn_outfit",
     look("tan", 0x5A1A14, 0x9A2A1C, 0xE8A030, horns=0xE8D0A0, garment="armor", metal=0x7A3020, hair="long",
          build=-1)),
    ("archmage_outfit", "legendary", "archmage_outfit",
     look("fair", 0xE8E8F0, 0x1C2C6A, 0x70D0F0, hat="wizard", garment="robe", beard=True, cape=0x101C48)),
    ("female_archmage_outfit", "legendary", "female_archmage_outfit",
     look("fair", 0xE0E0F0, 0x1C2C6A, 0x70D0F0, garment="robe", hair="long", build=-1, halo=True)),
    ("hollow_grin_outfit", "legendary", "hollow_grin_outfit",
     look("grey", 0x202020, 0x2A2A2A, 0xE87820, hat="hood", garment="robe", eyes=0xF09020, pallor=True)),
    ("female_hollow_grin_outfit", "legendary", "female_hollow_grin_outfit",
     look("grey", 0x202020, 0x3A2A2A, 0xE87820, garment="dress", hair="long", eyes=0xF09020, build=-1)),
    ("hallow_brannoc", "hallowmere", "hallow_brannoc",
     look("tan", 0x8A8A8A, 0x5A4A30, 0xF0C040, beard=True, hat="band", cape=0x3A2C1C)),
    ("hallow_ysolde", "hallowmere", "hallow_ysolde",
     look("fair", 0xE8E0D0, 0x6A8AB0, 0xF0F0F8, garment="dress", hair="long", build=-1)),
    ("hallow_ysolde_hollow", "hallowmere", "hallow_ysolde_hollow",
     look("grey", 0xB8B8C0, 0x303848, 0x90A0C0, garment="dress", hair="long", build=-1, eyes=0xA0E0F0)),
    ("hallow_captain", "hallowmere", "hallow_captain",
     look("tan", 0x3A2A1C, 0x1C2C4A, 0xE0C060, beard=True, hat="band", cape=0x14203A)),
    ("ragdoll", "ragdoll", "ragdoll", look("fair", 0x6B4226, 0xB8A890, 0x8A7A60, hair="short")),
    ("ragdoll_female", "ragdoll_female", "ragdoll_female",
     look("fair", 0xB05A2C, 0xB8A890, 0x8A7A60, hair="long", build=-1)),
]

COLOURISABLE = {
    "ragdoll", "ragdoll_female", "elf_outfit", "red_mage_outfit", "warrior", "female_warrior", "ranger_outfit",
    "vampire_outfit", "female_vampire_outfit", "wizard_outfit", "knight_outfit", "mage_outfit", "necromancer_epic",
    "blue_swordsman_outfit", "lamplit_outfit", "female_lamplit_outfit", "dwarf_outfit", "dragonsworn_outfit",
    "female_dragonsworn_outfit", "archmage_outfit", "female_archmage_outfit", "hollow_grin_outfit",
    "female_hollow_grin_outfit",
}

# ---------------------------------------------------------------- creatures
#
# A creature strip is one row of frames facing right; the client mirrors it.


class Sprite:
    def __init__(self, w, h):
        self.img = Image(w, h)

    def rect(self, x0, y0, x1, y1, c, t=0):
        col = tone(c, t)
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.img.put(x, y, col)

    def dot(self, x, y, c, t=0):
        self.img.put(x, y, tone(c, t))

    def disc(self, cx, cy, r, c, t=0):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.img.put(x, y, tone(c, t))


def quadruped(s, i, n, body, belly, long=False, ears=True, tail=True, flame=None, size=0):
    step = int(round(math.sin(i / n * 2 * math.pi)))
    y = 8 - size
    x0, x1 = (2, 12) if long else (4, 11)
    s.rect(x0, y, x1, y + 3, body)
    s.rect(x0 + 1, y + 3, x1 - 1, y + 4, belly)
    s.rect(x1 - 1, y - 2, x1 + 2, y + 1, body, 1)  # head
    s.dot(x1 + 1, y - 1, 0x101010)
    s.dot(x1 + 3, y, body, -1)
    if ears:
        s.dot(x1, y - 3, body, -1)
    if tail:
        s.rect(x0 - 2, y - 1 - (i & 1), x0 - 1, y, body, -1)
    for lx, d in ((x0 + 1, step), (x0 + 3, -step), (x1 - 3, -step), (x1 - 1, step)):
        s.rect(lx + d, y + 5, lx + d, 14, body, -1)
    if flame:
        for k in range(3):
            s.dot(x0 + 2 + 3 * k, y - 1 - ((i + k) % 2), flame, 1)


def beetle(s, i, n, shell, legs, spider=False):
    step = i % 2
    s.disc(8, 9, 5, shell)
    s.rect(3, 9, 13, 9, shell, -1)
    s.disc(13, 9, 2, legs)
    s.dot(14, 8, 0xE0E020 if spider else 0x101010)
    if spider:
        s.dot(14, 10, 0xE0E020)
    count = 4 if spider else 3
    for k in range(count):
        x = 4 + k * 3
        off = step if k % 2 else 1 - step
        s.rect(x - off, 13, x - off, 15, legs, -1)
        if spider:
            s.rect(x + off, 3, x + off, 4, legs, -1)
    s.dot(6, 7, shell, 1)


def flyer(s, i, n, body, wing):
    up = i % 2 == 0
    s.disc(8, 8, 3, body)
    s.dot(9, 7, 0xF0E040)
    s.dot(7, 7, 0xF0E040)
    if up:
        s.rect(1, 4, 5, 6, wing)
        s.rect(11, 4, 15, 6, wing)
    else:
        s.rect(1, 9, 5, 10, wing)
        s.rect(11, 9, 15, 10, wing)
    s.dot(6, 4, body, -1)
    s.dot(10, 4, body, -1)


def floater(s, i, n, core, glow, lantern=False):
    bob = [0, -1, 0, 1][i % 4]
    if lantern:
        s.rect(6, 4 + bob, 10, 4 + bob, 0x3A3A3A)
        s.rect(5, 5 + bob, 11, 11 + bob, 0x5A4A2A)
        s.rect(6, 6 + bob, 10, 10 + bob, glow, 1)
        s.rect(7, 7 + bob, 9, 9 + bob, core, 1)
        s.dot(8, 12 + bob, 0x3A3A3A)
        s.dot(8, 13 + bob, glow, -1 if i % 2 else 0)
    else:
        s.disc(8, 8 + bob, 4.5, glow, -1)
        s.disc(8, 8 + bob, 3, glow)
        s.disc(8, 8 + bob, 1.6, core, 1)
        s.dot(8 - (i % 2) * 2 + 1, 14 + bob, glow, -1)


def biped(s, i, n, skin, cloth, tall=0, weapon=None, horns=None, hood=None, shield=None, bones=False, eyes=0x101010):
    step = int(round(math.sin(i / n * 2 * math.pi)))
    top = 3 - tall
    s.rect(5, top, 10, top + 4, skin)
    s.dot(9, top + 2, eyes)
    if bones:
        s.dot(7, top + 2, eyes)
        s.rect(7, top + 4, 9, top + 4, skin, -1)
    if hood is not None:
        s.rect(4, top - 1, 10, top, hood)
        s.rect(4, top, 5, top + 4, hood)
    if horns is not None:
        s.dot(5, top - 1, horns)
        s.dot(10, top - 1, horns)
        s.dot(4, top - 2, horns, 1)
        s.dot(11, top - 2, horns, 1)
    s.rect(5, top + 5, 10, 11, cloth)
    s.rect(5, top + 5, 5, 11, cloth, -1)
    if bones:
        for y in range(top + 6, 11, 2):
            s.rect(6, y, 9, y, skin, -1)
    s.rect(6 + step, 12, 7 + step, 15, cloth if not bones else skin, -1)
    s.rect(8 - step, 12, 9 - step, 15, cloth if not bones else skin, -2)
    s.rect(11, top + 6 + (i % 2), 11, top + 9 + (i % 2), skin)
    if weapon == "sword":
        s.rect(12, top + 2, 12, top + 8, 0xC8C8D0, 1)
        s.rect(11, top + 8, 13, top + 8, 0x7A5A2A)
    elif weapon == "bow":
        for y in range(top + 2, top + 11):
            s.dot(13 if top + 4 <= y <= top + 8 else 12, y, 0x8A5A2A)
        s.rect(12, top + 2, 12, top + 10, 0xE0E0E0, -1)
    elif weapon == "staff":
        s.rect(12, top, 12, 14, 0x6A4A2A)
        s.disc(12, top, 1.5, 0x70E0A0, 1)
    elif weapon == "club":
        s.rect(12, top + 4, 13, top + 9, 0x7A5A3A)
    if shield is not None:
        s.rect(2, top + 6, 4, top + 11, shield)
        s.dot(3, top + 8, shield, 1)


def doll(s, i, n):
    wobble = i % 2
    s.rect(7, 2, 8, 15, 0x8A6A3A, -1)
    s.rect(3, 6 + wobble, 12, 7 + wobble, 0xD8C078)
    s.disc(8, 4, 2.5, 0xE0C880)
    s.rect(5, 8, 10, 12, 0xD8C078, -1)
    s.dot(7, 4, 0x3A2A1A)
    s.dot(9, 4, 0x3A2A1A)
    s.rect(6, 10, 9, 10, 0xB03030)


def squirrel(s, i, n, fur, belly):
    """A red squirrel sitting up, facing right, its bushy tail curled over
    its back; the tail sways and the body bobs as it chatters."""
    bob = (0, 0, 1, 0)[i % 4]
    sway = (0, 1, 1, 0)[i % 4]
    # The tail: a thick plume rising behind the body and curling forward.
    for y, x0, x1 in ((2, 3, 6), (3, 1, 6), (4, 1, 5), (5, 1, 4), (6, 1, 4), (7, 1, 4), (8, 2, 5), (9, 2, 5),
                      (10, 3, 5), (11, 4, 5)):
        s.rect(x0 - sway * (y < 6), y + bob, x1 - sway * (y < 6), y + bob, fur, 1 if x0 <= 1 else 0)
    s.dot(6 - sway, 1 + bob, fur, 1)
    # Body and haunch.
    s.disc(8.5, 10.5 + bob, 3.2, fur)
    s.rect(7, 9 + bob, 10, 12 + bob, belly)
    # Head with an ear tuft and a dark eye.
    s.disc(10.5, 6 + bob, 2.4, fur)
    s.dot(10, 3 + bob, fur, -1)
    s.dot(10, 2 + bob, fur, -1)
    s.dot(11, 5 + bob, 0x101010)
    s.dot(13, 7 + bob, 0x3A2010)
    # Forepaws held up, hind feet on the ground.
    s.dot(11, 9 + bob, fur, -1)
    s.dot(12, 9 + bob, fur, -1)
    s.rect(7, 14, 10, 14, fur, -1)
    s.rect(9, 15, 11, 15, fur, -1)


# NPCs who are no humans, each drawn from a strip of its own:
# animations/npcs/<npc id>_animation.png, frames of 16 x 16.
NPC_ART = {
    "ratatosk": (4, lambda s, i, n: squirrel(s, i, n, 0xC0602A, 0xE8C8A0)),
}


def npc_strip(npc_id):
    frames, draw = NPC_ART[npc_id]
    strip = Image(16 * frames, 16)
    for i in range(frames):
        s = Sprite(16, 16)
        draw(s, i, frames)
        outline(s.img, 0, 0, 16, 16)
        strip.blit(s.img, i * 16, 0)
    return strip


def thorn_queen(s, i, n):
    sway = [0, 1, 0, -1, 0, 1][i % 6]
    s.rect(3, 12, 12, 15, 0x2C5A24)
    for k, x in enumerate((3, 6, 9, 12)):
        s.rect(x + (sway if k % 2 else 0), 6 + (k % 2) * 2, x + (sway if k % 2 else 0), 12, 0x3C7A2C)
        s.dot(x + 1, 8 + (k % 2), 0xC8D070)
    s.disc(8 + sway, 5, 3, 0xC83C78)
    s.disc(8 + sway, 5, 1.4, 0xF8E060, 1)
    s.dot(7 + sway, 9, 0x101010)
    s.dot(9 + sway, 9, 0x101010)


CREATURE_ART = {
    "character": lambda s, i, n: biped(s, i, n, 0xF0C8A0, 0x8A6A4A),
    "watch_guard": lambda s, i, n: biped(s, i, n, 0xE0B890, 0x3A5A8A, weapon="sword", hood=0xA8B0B8,
                                         shield=0x3A5A8A),
    "moss_rat": lambda s, i, n: quadruped(s, i, n, 0x6A7A4A, 0x9AA070, size=-2),
    "burrow_beetle": lambda s, i, n: beetle(s, i, n, 0x8A5A2A, 0x3A2A1A),
    "thistle_wolf": lambda s, i, n: quadruped(s, i, n, 0x8A8A9A, 0xC8C8D0, long=True),
    "marsh_wisp": lambda s, i, n: floater(s, i, n, 0xF0FFE0, 0x70D0A0),
    "training_doll": doll,
    # The first prey of the river and fjord towns: small, quick to read apart.
    "reed_skink": lambda s, i, n: quadruped(s, i, n, 0x7A9A4A, 0xC8B878, long=True, ears=False, size=-2),
    "silt_roller": lambda s, i, n: beetle(s, i, n, 0x5A4A7A, 0x2A2434),
    "papyrus_moth": lambda s, i, n: flyer(s, i, n, 0xB89A6A, 0xE8DCB0),
    "rime_vole": lambda s, i, n: quadruped(s, i, n, 0xA8B8C8, 0xE8F0F8, size=-2),
    "skerry_crab": lambda s, i, n: beetle(s, i, n, 0xC05030, 0x6A2418),
    "snow_moth": lambda s, i, n: flyer(s, i, n, 0xD8E8F0, 0x90B8E0),
    "goblin_fighter": lambda s, i, n: biped(s, i, n, 0x7AA050, 0x6A4A2A, tall=-2, weapon="club"),
    "goblin_occultist": lambda s, i, n: biped(s, i, n, 0x7AA050, 0x5A2A6A, tall=-2, weapon="staff", hood=0x3A1A4A),
    "lantern_drifter": lambda s, i, n: floater(s, i, n, 0xFFF0C0, 0xF0A030, lantern=True),
    "thornqueen": thorn_queen,
    "crypt_rattler": lambda s, i, n: biped(s, i, n, 0xE0DCC8, 0xE0DCC8, bones=True, weapon="sword", eyes=0xE02020),
    "grave_bat": lambda s, i, n: flyer(s, i, n, 0x4A3A4A, 0x2A1C2A),
    "ember_imp": lambda s, i, n: biped(s, i, n, 0xD0482C, 0x802018, tall=-1, horns=0x2A1A1A, eyes=0xF8E040),
    "cinder_hound": lambda s, i, n: quadruped(s, i, n, 0x3A2A24, 0x6A3A24, long=True, flame=0xF07820),
    "crypt_archer": lambda s, i, n: biped(s, i, n, 0xD8D4C0, 0xD8D4C0, bones=True, weapon="bow", eyes=0x60A0F0),
    "cave_matriarch": lambda s, i, n: beetle(s, i, n, 0x4A3A5A, 0x2A1C34, spider=True),
    "crypt_warden": lambda s, i, n: biped(s, i, n, 0xC8C4B0, 0x5A5A6A, bones=True, tall=1, weapon="sword",
                                          shield=0x6A6A7A, hood=0x7A7A8A, eyes=0x70F0A0),
    # The bodies of the NPCs who are not townsfolk; the client tints some of them.
    "greedy_goblin": lambda s, i, n: biped(s, i, n, 0x7AA050, 0x8A6A3A, tall=-2, hood=0xC8A040, shield=0x9A7A4A),
    "silvermere_commander": lambda s, i, n: biped(s, i, n, 0xF0DCC0, 0x4A7A5A, tall=1, weapon="sword",
                                                  shield=0xC8D0D8, horns=0xE8E8F0),
    "silvermere_envoy": lambda s, i, n: biped(s, i, n, 0xF0DCC0, 0x5A9A6A, weapon="staff", hood=0x3A6A4A,
                                              horns=0xE8E8F0),
    "merfolk_turncoat": lambda s, i, n: biped(s, i, n, 0x8AC8B0, 0x2A6A7A, weapon="staff", hood=0x3A8A8A),
    "outcast_jackal": lambda s, i, n: biped(s, i, n, 0x3A3A4A, 0xC8A860, tall=1, horns=0x2A2A3A, eyes=0xF0C040,
                                            weapon="staff"),
    "night_falcon": lambda s, i, n: flyer(s, i, n, 0x3A4A8A, 0xC8D0F0),
    "root_squirrel": lambda s, i, n: quadruped(s, i, n, 0xB0683A, 0xE8C8A0, size=-2),
    "draugr_shieldmaiden": lambda s, i, n: biped(s, i, n, 0xC8D0D8, 0x4A5A7A, bones=True, weapon="sword",
                                                 shield=0x6A7A9A, eyes=0x70C0F0),
    "bridge_warden": lambda s, i, n: biped(s, i, n, 0xD8C8A0, 0x8A7A4A, tall=2, weapon="staff", hood=0xC8A040,
                                           eyes=0xF0E080),
    "sporewarden": lambda s, i, n: biped(s, i, n, 0xE0D0A0, 0x6A8A3A, tall=-1, hood=0xB03A2A, eyes=0x2A2A1A),
    "lost_lantern_wisp": lambda s, i, n: floater(s, i, n, 0xFFF8E0, 0xF0C060, lantern=True),
    "legion_quartermaster": lambda s, i, n: biped(s, i, n, 0xE0DCC8, 0x8A5A3A, bones=True, weapon="club",
                                                  hood=0x7A5A3A, eyes=0xF0C060),
    "lich_adept": lambda s, i, n: biped(s, i, n, 0xD8D8E8, 0x4A3A6A, bones=True, tall=1, weapon="staff",
                                        hood=0x2A1A4A, eyes=0x90F0FF),
    "ember_tyrant": lambda s, i, n: biped(s, i, n, 0xB0301C, 0x401010, tall=2, horns=0xF0D080, weapon="club",
                                          eyes=0xFFE040),
}


def serpent(s, i, n, body, belly, fins=None):
    for k in range(12):
        x = 2 + k
        y = 10 + int(round(2 * math.sin((k + i * 2) / 12 * 2 * math.pi)))
        s.rect(x, y, x, y + 2, body)
        s.dot(x, y + 2, belly)
    head_y = 10 + int(round(2 * math.sin((11 + i * 2) / 12 * 2 * math.pi)))
    s.rect(13, head_y - 2, 15, head_y + 1, body, 1)
    s.dot(14, head_y - 1, 0xF0E040)
    if fins is not None:
        for k in (4, 8):
            s.dot(k, 8 + int(round(2 * math.sin((k + i * 2) / 12 * 2 * math.pi))), fins, 1)


def hue_colour(seed, s, v):
    """A colour of the given saturation and value at a hue taken from a seed."""
    h = (seed % 360) / 60.0
    c = v * s
    x = c * (1 - abs(h % 2 - 1))
    m = v - c
    r, g, b = [(c, x, 0), (x, c, 0), (0, c, x), (0, x, c), (x, 0, c), (c, 0, x)][int(h) % 6]
    return (int((r + m) * 255) << 16) | (int((g + m) * 255) << 8) | int((b + m) * 255)


# Names say what a creature is; the first matching word picks its shape. The
# colour comes from words of its land or nature, else from a hash of its name,
# so two creatures of one shape still differ.
SHAPE_WORDS = [
    (("scarab", "beetle"), "beetle"), (("spider", "matriarch"), "spider"),
    (("bat", "gallows_crow", "harrier", "moth"), "flyer"),
    (("fairy", "wisp", "spirit", "nun", "spectre", "wraith", "wight", "herald"), "floater"),
    (("serpent", "crocodile", "apep", "nidhoggr", "leviathan", "worm", "angler", "kelp", "maw", "hafgufa", "sobek",
      "wyrm", "leech", "newt"), "serpent"),
    (("jackal", "wolf", "hound", "boar", "beast", "fenris", "ammit", "mouse", "dragon", "rider", "wepwawet",
      "grimbristle", "ulf", "lynx", "stag", "drake", "frog", "toad", "salamander"), "quadruped"),
    (("troll", "colossus", "draugr", "giant", "loki", "hrolf", "osiris", "golem", "ogre", "brute", "tyrant",
      "abomination"), "brute"),
]
COLOUR_WORDS = [
    (("frost", "glacier", "winter", "fjord", "nifl"), (0xB8D8F0, 0x6A8AB0)),
    (("plague",), (0x8AA040, 0x4A5A20)), (("emerald",), (0x40B060, 0x206A3A)),
    (("death", "hel", "grave"), (0x6A4A8A, 0x2A1C3A)), (("sand", "dune", "kemet", "tomb", "set"), (0xD8B870, 0x8A6A3A)),
    (("brine", "kelp", "trench", "tide", "hadal"), (0x3A8A8A, 0x1C4A5A)), (("marsh", "croc", "sobek"), (0x5A7A3A, 0x3A4A24)),
    (("bandaged",), (0xE0D8C0, 0x8A806A)),
    (("cinder", "slag", "ash_moth"), (0xC8582A, 0x5A2A1A)), (("rime", "snowdrift", "ice_cellar", "frostlight"),
                                                           (0xD8ECF8, 0x7A9AC0)),
    (("moonless", "eclipse", "night_reaver", "long_night"), (0x3A3A6A, 0x14142A)),
    (("bog", "fen", "reed_frog", "peat"), (0x6A7A3A, 0x3A4220)), (("tallow", "lampeater"), (0xE8D8A0, 0x8A7A4A)),
    (("rust", "anvil"), (0xA0603A, 0x4A3024)),
]


def auto_art(name):
    low = name.lower()
    shape = next((sh for words, sh in SHAPE_WORDS if any(w in low for w in words)), "biped")
    seed = zlib.crc32(low.encode())
    body, dark = next((c for words, c in COLOUR_WORDS if any(w in low for w in words)),
                      (hue_colour(seed, 0.45, 0.75), hue_colour(seed + 40, 0.55, 0.45)))
    if shape == "beetle":
        return lambda s, i, n: beetle(s, i, n, body, dark)
    if shape == "spider":
        return lambda s, i, n: beetle(s, i, n, body, dark, spider=True)
    if shape == "flyer":
        return lambda s, i, n: flyer(s, i, n, body, dark)
    if shape == "floater":
        return lambda s, i, n: floater(s, i, n, 0xFFFFFF, body)
    if shape == "serpent":
        return lambda s, i, n: serpent(s, i, n, body, dark, fins=hue_colour(seed + 180, 0.6, 0.9))
    if shape == "quadruped":
        return lambda s, i, n: quadruped(s, i, n, body, dark, long=seed % 2 == 0,
                                         flame=0x50E070 if "dragon" in low else None)
    tall = 2 if shape == "brute" else seed % 2
    weapon = ("sword", "club", "staff", "bow", None)[seed % 5]
    return lambda s, i, n: biped(s, i, n, body, dark, tall=tall, weapon=weapon,
                                 hood=hue_colour(seed + 90, 0.5, 0.6) if seed % 3 == 0 else None,
                                 horns=0xE8E0C8 if seed % 4 == 1 else None, bones="draugr" in low)


def creature_strip(name, meta):
    w, h, n = meta.get("width", 16), meta.get("height", 16), max(1, meta.get("frames", 1))
    strip = Image(w * n, h)
    draw = CREATURE_ART.get(name) or auto_art(name)
    for i in range(n):
        s = Sprite(w, h)
        draw(s, i, n)
        outline(s.img, 0, 0, w, h)
        strip.blit(s.img, i * w, 0)
    return strip


# ---------------------------------------------------------------- item icons

ELEMENT_COLOURS = {"fire": 0xF06A20, "frost": 0x70C8F0, "ice": 0x70C8F0, "storm": 0xE8E050, "lightning": 0xE8E050,
                   "stone": 0x9A7A4A, "earth": 0x9A7A4A, "blood": 0xB01C2C, "grave": 0x7A50A0, "death": 0x7A50A0,
                   "wall": 0xA0A0A8}
METALS = {"gold": 0xF0C840, "platinum": 0xD8E0E8, "crystal": 0x90E8F0}


def blade(s, length, width, hilt=0x7A5A2A, steel=0xC8CCD8):
    for k in range(length):
        x, y = 3 + k, 12 - k
        for w in range(width):
            s.dot(x + w, y, steel, 1 if w == 0 else 0)
    s.rect(2, 12, 4, 12, hilt, 1)
    s.rect(3, 11, 3, 13, hilt)
    s.dot(2, 14, hilt, -1)
    s.dot(1, 15, hilt, -1)


def item_icon(item):
    s = Sprite(16, 16)
    kind, fam, name = item.get("kind"), item.get("weaponFamily"), item.get("name", "").lower()
    element = next((e for e in ELEMENT_COLOURS if e in name or e == item.get("attackElement")), None)
    if kind == "weapon":
        if fam == "dagger":
            blade(s, 6, 1)
        elif fam == "sword":
            blade(s, 9, 1)
        elif fam == "sword2h":
            blade(s, 11, 2)
        elif fam in ("axe", "axe2h"):
            s.rect(3, 13, 3, 13, 0x7A5A2A)
            for k in range(10):
                s.dot(3 + k, 13 - k, 0x7A5A2A)
            s.rect(9, 2, 13, 6 + (2 if fam == "axe2h" else 0), ELEMENT_COLOURS.get(element, 0xB8BCC8))
            s.rect(13, 2, 13, 6 + (2 if fam == "axe2h" else 0), 0xE8ECF0, 1)
        elif fam == "club":
            for k in range(9):
                s.dot(3 + k, 13 - k, 0x8A6A3A)
            s.disc(11.5, 4.5, 2.6, 0x6A5038 if "cudgel" in name else 0x9A9AA8)
        elif fam == "wand":
            for k in range(9):
                s.dot(4 + k, 13 - k, 0x6A4A2A)
            s.disc(12.5, 3.5, 1.8, 0xF0A040 if "novice" in name else 0x90A0F0, 1)
        elif fam == "staff":
            for k in range(12):
                s.dot(2 + k, 14 - k, 0x6A4A2A)
            s.disc(13, 3, 2, 0x40A0E0, 1)
        elif fam == "distance":
            # Held across the cell from corner to corner, as the other weapons
            # are: stood upright the bow was a thin sliver in a square cell.
            for step in range(45):
                t = step / 44
                bend = 4 * math.sin(t * math.pi)
                s.dot(int(round(2 + 11 * t + bend * 0.7)), int(round(13 - 11 * t + bend * 0.7)), 0x8A5A2A)
            for k in range(12):
                s.dot(2 + k, 13 - k, 0xE8E8E8, -1)
        else:
            blade(s, 8, 1)
    elif kind == "ammo":
        for k in range(3):
            for j in range(10):
                s.dot(3 + j + k * 2, 12 - j + k, 0x9A7A4A)
            s.dot(12 + k * 2, 3 + k, 0xC8C8D0, 1)
            s.rect(3 + k * 2, 12 + k, 4 + k * 2, 13 + k, 0xE8E0D0 if "barbed" not in name else 0xB03030)
    elif kind == "healing":
        liquid = 0xD02C2C if item.get("healHp") or item.get("healHpPercentOfMax") else 0x2C5AD0
        big = 1 if "greater" in name else 2 if "grand" in name else 0
        s.rect(7, 2, 8, 4, 0xC8B090)
        s.disc(7.5, 10, 3.5 + big * 0.6, 0xD0E0E8, 1)
        s.disc(7.5, 10.5, 2.8 + big * 0.6, liquid)
        s.dot(6, 8, 0xFFFFFF)
    elif kind == "gold":
        metal = next((METALS[m] for m in METALS if m in name), METALS["gold"])
        count = 1 if "few" in name else 2 if "some" in name else 4 if "pile" in name else 3
        for k in range(count):
            s.disc(5 + (k % 2) * 5, 11 - (k // 2) * 4, 3, metal)
            s.dot(4 + (k % 2) * 5, 10 - (k // 2) * 4, metal, 1)
    elif kind == "rune":
        s.rect(3, 3, 12, 13, 0x7A7A84)
        s.rect(3, 3, 12, 3, 0x9A9AA4, 1)
        glyph = ELEMENT_COLOURS.get(element, 0xA0A0A8)
        s.rect(7, 5, 8, 11, glyph, 1)
        s.rect(5, 7, 10, 8, glyph, 1)
    elif kind in ("helmet", "armor", "trousers", "boots"):
        sub = item.get("armorSubclass", "light")
        c = {"light": 0x8A6A44, "armor": 0x8A8A98, "heavy": 0xB8C0CC}.get(sub, 0x8A8A98)
        if kind == "helmet":
            s.disc(8, 9, 5, c)
            s.rect(3, 10, 12, 12, c, -1)
            for y in range(13, 16):
                for x in range(16):
                    s.img.put(x, y, (0, 0, 0, 0))
        elif kind == "armor":
            s.rect(3, 3, 12, 13, c)
            s.rect(1, 3, 3, 7, c, -1)
            s.rect(12, 3, 14, 7, c, -1)
            s.rect(6, 3, 9, 3, c, -2)
        elif kind == "trousers":
            s.rect(4, 2, 11, 5, c)
            s.rect(4, 6, 7, 14, c, -1)
            s.rect(9, 6, 11, 14, c, -1)
        else:
            s.rect(3, 4, 6, 12, c)
            s.rect(9, 4, 12, 12, c)
            s.rect(3, 12, 8, 14, c, -1)
            s.rect(9, 12, 14, 14, c, -1)
    elif kind == "ring":
        s.disc(8, 9, 4, 0xE0B840)
        for y in range(8, 11):
            for x in range(7, 10):
                s.img.put(x, y, (0, 0, 0, 0))
        s.disc(8, 4, 1.8, 0xC03060 if "vigor" in name else 0x3060C0, 1)
    elif kind == "necklace":
        for k in range(9):
            s.dot(3 + k, 3 + abs(4 - k), 0xC8B060)
        s.disc(8, 11, 2.5, 0xE09030 if "amber" in name else 0xB87040, 1)
    elif kind == "scroll" and item.get("godEnhance"):
        # A faceted jewel with a bright spark at its heart.
        for y in range(3, 14):
            half = 5 - abs(y - 7) if y <= 7 else max(0, 5 - (y - 7))
            s.rect(8 - half, y, 8 + half - 1, y, 0xF0D050, 1 if y < 7 else 0 if y < 10 else -1)
        s.rect(7, 7, 8, 8, 0xFFFFF0, 1)
        s.dot(5, 5, 0xFFFFFF)
    elif kind == "scroll":
        s.rect(4, 3, 11, 12, 0xE8D8B0)
        s.rect(3, 2, 12, 3, 0xC8B080, -1)
        s.rect(3, 12, 12, 13, 0xC8B080, -1)
        for y in (5, 7, 9):
            s.rect(5, y, 10, y, 0x6A5A4A)
        if item.get("opensInstance"):
            # A dungeon scroll carries a door of the dungeon's colour; one
            # that leads to the boss has a red seal under it.
            door = 0x6A5A4A if "cave" in name else 0x3A6A3A if "crypt" in name else 0xC0501C
            s.rect(6, 5, 9, 10, door)
            s.rect(7, 6, 8, 10, 0x1A1410)
            if item.get("opensAtBoss"):
                s.disc(10.5, 11, 1.6, 0xC02020, 1)
        else:
            s.dot(10, 10, 0xC02020 if "rite" in name else 0x3050A0)
    elif kind == "chest":
        s.rect(2, 5, 13, 13, 0x8A5A2A)
        s.rect(2, 5, 13, 7, 0xA06A34, 1)
        s.rect(2, 8, 13, 8, 0xD8B040)
        s.rect(7, 8, 8, 10, 0xE8C850, 1)
    else:
        # Generic goods: crystals, ores, essences, gems, trophies.
        if "cluster" in name:
            # Three crystals grown out of one stone.
            c = ELEMENT_COLOURS.get(element, 0xF0F0A0)
            size = 1 if "chipped" in name else 3 if "radiant" in name else 2
            s.rect(3, 12, 12, 13, 0x6A6058)
            for cx, top in ((5, 7 - size), (8, 4 - size), (11, 6 - size)):
                for y in range(max(top, 0), 12):
                    s.rect(cx - 1, y, cx + 1 if y > top else cx, y, c, 1 if cx == 8 else 0)
        elif "crystal" in name or "shard" in name or "gem" in name:
            c = ELEMENT_COLOURS.get(element, 0xC070E0 if "soul" in name else 0xF0F0A0)
            size = 2 if "chipped" in name else 4 if "radiant" in name else 3
            for y in range(8 - size, 9 + size):
                half = size - abs(y - 8)
                s.rect(8 - half, y, 8 + half, y, c, 1 if y < 8 else 0)
        elif "ore" in name:
            c = 0x8A9AB0 if "watch" in name else 0xD09060 if "sun" in name else 0xB0D8E8
            s.disc(8, 9, 4.5, 0x6A6058)
            s.dot(6, 8, c, 1)
            s.dot(9, 10, c, 1)
            s.dot(10, 7, c)
        elif "essence" in name:
            c = 0x8A9AB0 if "watch" in name else 0xD09060 if "sun" in name else 0xB0D8E8
            s.disc(8, 9, 4, c, -1)
            s.disc(8, 9, 2.5, c, 1)
        elif "chart" in name:
            # A scorched sea chart: parchment eaten black along one edge, an island drawn in soot.
            s.rect(2, 3, 13, 12, 0xD8C898)
            for y, w in ((3, 3), (4, 2), (5, 2), (6, 1), (9, 1), (10, 2), (11, 2), (12, 3)):
                s.rect(14 - w, y, 13, y, 0x2A1E16)
            s.rect(2, 3, 10, 3, 0xB89868)
            island = ((5, 6), (6, 5), (7, 5), (8, 6), (9, 6), (10, 7), (9, 8), (9, 9), (8, 10), (6, 10), (5, 9), (4, 8), (4, 7))
            for x, y in island:
                s.dot(x, y, 0x4A3A2C)
            s.rect(6, 7, 8, 8, 0x8A7A50)
            s.dot(7, 7, 0xB04020, 1)
        elif "candle" in name:
            s.rect(6, 6, 9, 13, 0xE8E4D0)
            s.rect(6, 6, 6, 13, 0xE8E4D0, 1)
            s.dot(7, 5, 0x3A3A3A)
            s.disc(7.5, 3, 1.6, 0x90F0C0, 1)
            s.rect(5, 13, 10, 14, 0xB8B0A0, -1)
        elif "hollow" in name and "lantern" in name:
            # A carved gourd lantern; the face tells the three apart.
            s.disc(8, 9, 5.5, 0xE07A20)
            s.rect(7, 2, 8, 4, 0x4A7A2A)
            glow = 0xFFE070
            s.dot(5, 8, glow, 1)
            s.dot(10, 8, glow, 1)
            if "weeping" in name:
                s.dot(5, 10, glow)
                s.dot(10, 10, glow)
                s.rect(6, 12, 9, 12, glow)
            else:
                s.rect(5, 11, 10, 11, glow, 1)
                s.rect(6, 12, 9, 12, glow)
            if "king" in name:
                s.rect(4, 1, 11, 3, 0xF0C840, 1)
                s.dot(4, 0, 0xF0C840, 1)
                s.dot(8, 0, 0xF0C840, 1)
                s.dot(11, 0, 0xF0C840, 1)
        elif "jar" in name:
            s.rect(5, 5, 10, 13, 0xC8A070)
            s.rect(4, 7, 11, 11, 0xC8A070)
            s.rect(6, 2, 9, 4, 0x5A8AA0, 1)
            s.rect(5, 8, 10, 8, 0x2A5A8A)
        elif "feather" in name:
            for k in range(11):
                s.dot(int(4 + k * 0.7), 13 - k, 0xB8B0A0, -1)
                s.rect(int(5 + k * 0.7), 13 - k, int(7 + k * 0.7), 13 - k, 0xF4F4F0, 1 if k % 2 else 0)
        elif "pillar" in name:
            s.rect(6, 4, 9, 14, 0x3A7AC8)
            for y in (2, 4, 6):
                s.rect(4, y, 11, y, 0x3A7AC8, 1)
        elif "amulet" in name:
            s.disc(8, 4.5, 2.8, 0x3AA060)
            for x, y in ((7, 4), (8, 4), (7, 5), (8, 5)):
                s.img.put(x, y, (0, 0, 0, 0))
            s.rect(7, 6, 8, 14, 0x3AA060)
            s.rect(3, 8, 12, 9, 0x3AA060, 1)
        elif "lure" in name:
            for k in range(8):
                s.dot(4 + k, 13 - k, 0x6A8A3A)
                s.dot(5 + k, 13 - k, 0x8AA050, 1)
            s.rect(3, 12, 6, 14, 0xC8A060)
            for y in range(0, 5):
                s.dot(11 + (y % 2), 4 - y, 0xB8B8C0, 1)
        elif "pattern" in name or "sigil" in name:
            s.rect(3, 3, 12, 12, 0xD8C898)
            s.disc(8, 8, 3, 0xB04020 if "ember" in name else 0x3A5A8A)
        else:
            palette = {"rat": 0xB08A7A, "beetle": 0x6A4A2A, "pelt": 0x9A9AA8, "wisp": 0x90F0C0, "dust": 0xC8C0B0,
                       "fang": 0xF0E8D8, "trinket": 0xC8A040, "glass": 0xF0C060}
            c = next((v for k, v in palette.items() if k in name), 0xA0A0A0)
            if "tail" in name:
                for k in range(10):
                    s.dot(3 + k, 8 + int(round(2 * math.sin(k / 2))), c)
            else:
                s.disc(8, 9, 4, c)
                s.dot(7, 7, c, 1)
    outline(s.img, 0, 0, 16, 16)
    return s.img


# ---------------------------------------------------------------- worn armour
#
# Armour pieces are sheets of the ragdoll body's size holding only what a
# piece covers, cut from the ragdoll figure itself so they sit on its pixels
# in every frame and view. The client paints them over the recoloured
# ragdoll in the order legs, chest, boots, helmet. Chest garments for full
# outfits are drawn in three palette colours the client swaps per tier, and
# shifted per outfit by the anchors of the chest table.

RAGDOLL_STYLE = next(style for set_id, _, _, style in OUTFITS if set_id == "ragdoll")
ARMOR_SLOTS = ("legs", "chest", "boots", "helmet")
# One colour per material tier (the table clamps higher tiers to the last).
ARMOR_TIERS = {
    "light": (0x8A6A44, 0x6A4A2C, 0x4C5A3A, 0x7A2C24),
    "armor": (0x8A8C90, 0x9A7A4A, 0x5A6A8A, 0xC8A040),
    "heavy": (0xA8B0B8, 0x6A7078, 0xD8DCE8, 0xE8C050),
}


def armor_cells(slot, subclass, view, frame):
    """(x, y, tone) of what a piece covers in one frame of the ragdoll."""
    fig = draw_figure(RAGDOLL_STYLE, view, frame)
    _, bob = walk_phase(frame)
    top = 10 + bob
    out = {}
    for (layer, x, y), (region, t, _) in fig.cells.items():
        if layer != "body":
            continue
        if slot == "legs" and region in ("decal", "robe") and 26 <= y <= 29:
            out[(x, y)] = t
        elif slot == "chest" and region == "robe" and top + 8 <= y <= top + 15:
            out[(x, y)] = t
        elif slot == "chest" and region == "decal" and y == top + 14:
            out[(x, y)] = -1  # the belt line stays darker
        elif slot == "boots" and region == "shoes":
            out[(x, y)] = t
    if slot == "chest" and subclass != "light":
        # Pauldrons over the shoulders.
        for x in ((4, 11) if view else (6, 9)):
            out[(x, top + 8)] = 1
    if slot == "helmet":
        for x in range(3, 13):
            out[(x, top - 1)] = 0
        for x in range(4, 12):
            out[(x, top - 2)] = 1
        for y in range(top, top + (3 if subclass == "light" else 5)):
            out[(3, y)] = -1
            out[(12, y)] = -1
            if view == 2 or subclass == "heavy" and view == 0 and y > top:
                for x in range(4, 12) if view == 2 else (4, 5):
                    out[(x, y)] = -1
        if subclass == "heavy" and view != 2:
            out[(7 if view else 10, top + 1)] = -2  # the visor slit
    return out


def armor_sheet(slot, subclass, colour):
    img = Image(FW * FRAMES, FH * 3)
    for view in range(3):
        for frame in range(FRAMES):
            for (x, y), t in sorted(armor_cells(slot, subclass, view, frame).items()):
                c = tone(colour, max(-2, min(1, t)))
                if subclass == "armor" and slot != "helmet" and (x + y) % 2 and t > -2:
                    c = tone(colour, t - 1)  # mail rings
                img.put(frame * FW + x, view * FH + y, c)
    return img


# Chest garments: the three colours of the sheet, then one list per tier.
CHEST_TEMPLATES = {"jerkin": "light", "cuirass": "armor", "plate": "heavy"}
CHEST_BASE = [(40, 40, 40), (80, 80, 80), (120, 120, 120)]


def chest_palette(subclass):
    lists = [CHEST_BASE]
    for colour in ARMOR_TIERS[subclass]:
        lists.append([list(tone(colour, t)[:3]) for t in (-1, 0, 1)])
    return [[list(c) for c in lst] for lst in lists]


def chest_sheet(subclass):
    img = Image(FW * FRAMES, FH * 3)
    shades = {-2: 0, -1: 0, 0: 1, 1: 2}
    for view in range(3):
        for frame in range(FRAMES):
            for (x, y), t in sorted(armor_cells("chest", subclass, view, frame).items()):
                img.put(frame * FW + x, view * FH + y, CHEST_BASE[shades[max(-2, min(1, t))]] + (255,))
    return img


def armor_layer_files():
    files = {}
    table = {"frameWidth": FW, "frameHeight": FH, "pieces": {}}
    for slot in ARMOR_SLOTS:
        table["pieces"][slot] = {}
        for subclass, colours in ARMOR_TIERS.items():
            layers = []
            for tier, colour in enumerate(colours):
                name = f"{slot}_{subclass}_{tier}.png"
                files[f"animations/layers/items/{name}"] = armor_sheet(slot, subclass, colour).encode()
                layers.append(name)
            table["pieces"][slot][subclass] = {"name": f"{subclass} {slot}", "item": 0, "layers": layers}
    files["animations/layers/items/items.json"] = (json.dumps(table, indent=1) + "\n").encode()
    chest = {"frameWidth": FW, "frameHeight": FH, "templates": {}, "palettes": {}, "anchors": {}}
    for template, subclass in CHEST_TEMPLATES.items():
        files[f"animations/layers/chest/{template}.png"] = chest_sheet(subclass).encode()
        chest["templates"][template] = {"sheet": f"{template}.png", "palette": subclass}
        chest["palettes"][subclass] = chest_palette(subclass)
    for set_id, _, _, style in OUTFITS:
        if set_id.startswith("ragdoll"):
            continue
        # A shorter figure carries its torso lower.
        chest["anchors"][set_id] = [[0, style.get("short", 0)]]
    files["animations/layers/chest/chest_layers.json"] = (json.dumps(chest, indent=1) + "\n").encode()
    return files


# ---------------------------------------------------------------- the pack


def outputs():
    files = {}
    for set_id, style in CUSTOMIZABLE.items():
        for layer in ("hair_back", "face", "body", "hair_front"):
            img, _ = render_sheet(style, (layer,))
            files[f"animations/pieces/{set_id}/{set_id}_{layer}_animation.png"] = img.encode()
    for set_id, stem, _, style in OUTFITS:
        img, mask = render_sheet(style, ("hair_back", "body", "face", "hair_front"), with_mask=True)
        # Outfit files are named after the set id with "_outfit" once.
        file = set_id if set_id.endswith("_outfit") else set_id + "_outfit"
        base = f"animations/outfits/{stem}/{file}"
        files[base + "_animation.png"] = img.encode()
        if set_id in COLOURISABLE:
            files[base + "_regions.png"] = mask.encode()
    catalog = json.loads((ROOT / "assets/import/creatures.json").read_text())
    for c in catalog["creatures"]:
        meta = c.get("animation_metadata") or {}
        path = meta.get("asset") or f"animations/{c['class_name']}_animation.png"
        files[path] = creature_strip(c["class_name"], meta).encode()
    for npc_id in NPC_ART:
        files[f"animations/npcs/{npc_id}_animation.png"] = npc_strip(npc_id).encode()
    items = json.loads((ROOT / "assets/import/items.json").read_text())["items"]
    items += json.loads((ROOT / "assets/import/armor_items.json").read_text())["items"]
    # A crafted item can wear one of these looks: each needs a picture too.
    items += json.loads((ROOT / "assets/import/item_looks.json").read_text())["looks"]
    for item in items:
        files[f"items/{item['id']}.png"] = item_icon(item).encode()
    files.update(armor_layer_files())
    files["weapons/icons/bow.png"] = item_icon({"kind": "weapon", "weaponFamily": "distance"}).encode()
    files["weapons/icons/dagger.png"] = item_icon({"kind": "weapon", "weaponFamily": "dagger"}).encode()
    files["weapons/icons/arrow_projectile.png"] = item_icon({"kind": "ammo", "name": "arrow"}).encode()
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="fail when a committed file differs")
    args = parser.parse_args()
    files = outputs()
    stale = []
    for rel, data in sorted(files.items()):
        path = IMAGES / rel
        if args.check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(str(path.relative_to(ROOT)))
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        if not path.exists() or path.read_bytes() != data:
            path.write_bytes(data)
    if stale:
        print("sprites: out of date (run tools/sprites/sprites.py):\n  " + "\n  ".join(stale), file=sys.stderr)
        return 1
    print(f"sprites: {len(files)} images {'current' if args.check else 'written'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
