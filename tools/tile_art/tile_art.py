#!/usr/bin/env python3
"""Paints every tile image the client's tile set registers: the dungeon
tileset, the world tiles, stairs and portal, the underwater and biome
themes, the editor autotile categories, the outdoor set with its water
frames, walls, bridges, counters and decor sheets, the animated surface and
faction strips, the weapon sheets, the gear atlases and the currency strips.

The theme, autotile and animated-tile file names are read from the tile
vocabularies in dungeon/ (the C++ tables are the one list of them), so a
name added there is painted here on the next run.

  tools/tile_art/tile_art.py           write the images under assets/images/
  tools/tile_art/tile_art.py --check   fail when a committed image differs

The check compares decoded pixels, not file bytes, so another zlib that
packs the same pixels differently still passes.
"""
import argparse
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import art  # noqa: E402
from art import BLOB, T, blob_sheet, paint_ground, sprite, wall_sheet, wall_tile  # noqa: E402
from pixels import Image, blend, decode_png, encode_png, hexc, mix, name_seed, shade, unit  # noqa: E402
import town  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
IMAGES = ROOT / "assets" / "images"


# ------------------------------------------------------------ vocabularies

def read_themes():
    """(theme id, floor gid, alt gid, wall gid, walk, block, ground, overlay,
    [(gid, path)]) from dungeon/biome_tiles.cpp, in its order."""
    src = (ROOT / "dungeon" / "biome_tiles.cpp").read_text()
    themes = []
    for m in re.finditer(r'make\("([a-z_]+)",\s*(\d+),\s*(none|\d+),\s*(\d+),\s*\{([^}]*)\},\s*\{([^}]*)\},\s*'
                         r'\{([^}]*)\},\s*\{([^}]*)\},\s*\{(.*?)\}\)\);', src, re.S):
        tid = m.group(1)

        def ints(text):
            return [int(v) for v in re.findall(r"\d+", text)]

        files = []
        for g, f in re.findall(r'\{(\d+),\s*"([^"]+)"\}', m.group(9)):
            files.append((int(g), f if "/" in f else f"tileset/{tid}/{f}"))
        themes.append({
            "id": tid, "floor": int(m.group(2)), "alt": None if m.group(3) == "none" else int(m.group(3)),
            "wall": int(m.group(4)), "walk": ints(m.group(5)), "block": ints(m.group(6)),
            "ground": ints(m.group(7)), "overlay": ints(m.group(8)), "files": files})
    north = re.search(r"northSeaAssets\(\)\s*\{(.*?)\n\}", src, re.S)
    sea = [(int(g), f if "/" in f else "tileset/underwater/" + f)
           for g, f in re.findall(r'\{(\d+),\s*"([^"]+)"\}', north.group(1))] if north else []
    if len(themes) < 20:
        raise SystemExit("tile_art: could not read the biome themes from dungeon/biome_tiles.cpp")
    return themes, sea


def read_animated():
    src = (ROOT / "dungeon" / "outdoor_tiles.cpp").read_text()
    return [(int(g), p, float(s)) for g, p, s in re.findall(r'\{(\d+),\s*"([^"]+\.png)",\s*([\d.]+),', src)]


def pascal(text):
    return "".join(part[:1].upper() + part[1:] for part in text.split("_") if part)


# ---------------------------------------------------------------- the set

class Output:
    def __init__(self):
        self.files = {}

    def put(self, path, img):
        if path in self.files:
            return
        self.files[path] = img


def ground_cell(material, variant=0):
    img = Image(T, T)
    paint_ground(img, 0, 0, material, variant)
    return img


# A theme file's look, from the words of its name.
GROUND_WORDS = [("crystal", "crystal_floor"), ("flagstone", "flagstone"), ("scorched", "scorched"),
                ("grass_leaves", "grass_lush"), ("dead_grass", "grass_dead"), ("grass", "grass"),
                ("ice", "ice"), ("basalt", "basalt"), ("snow", "snow"), ("ashen", "ashen"), ("stone", "stone"),
                ("mud", "mud"), ("sand", "sand"), ("moss", "moss"), ("dirt", "dirt"), ("ash", "ash"),
                ("marble", "marble"), ("plank", "planks"), ("cobble", "cobble"), ("earth", "dirt")]
WALL_WORDS = [("crystal", "crystal_floor"), ("ice", "ice"), ("snow", "snow"), ("lava", "basalt"), ("bone", "marble"),
              ("tree", "hedge"), ("bark", "dark_planks"), ("iron", "stone"), ("root", "mud"), ("scale", "ashen"),
              ("grave", "stone"), ("citadel", "castle"), ("shrine", "marble"), ("sand", "sandstone")]


def pick(words, name, default):
    for w, m in words:
        if w in name:
            return m
    return default


def paint_themes(out, themes, sea):
    for t in themes:
        for gid, path in t["files"]:
            name = path.rsplit("/", 1)[1][:-4]
            if gid in (t["floor"], t["alt"]):
                out.put(path, ground_cell(pick(GROUND_WORDS, name, "stone"), 1 if gid == t["alt"] else 0))
            elif gid == t["wall"]:
                top = pick(WALL_WORDS, name, "stone")
                out.put(path, wall_tile(top, "castle" if top in ("stone", "castle") else top))
            else:
                out.put(path, sprite(name, path))
    for gid, path in sea:
        name = path.rsplit("/", 1)[1][:-4]
        if "sand" in name:
            out.put(path, ground_cell("seabed"))
        elif "wall" in name:
            out.put(path, wall_tile("cave", "cave"))
        else:
            out.put(path, sprite(name, path))


AUTOTILE_LOOK = {
    # category -> (fill material, wall top)
    "crystal": ("crystal_floor", "crystal_floor"), "dark_citadel": ("flagstone", "castle"),
    "dragon_wasteland": ("scorched", "ashen"), "elvish_forest": ("grass_lush", "hedge"),
    "graveyard": ("grass_dead", "stone"), "ice": ("ice", "ice"), "lava": ("basalt", "basalt"),
    "snow": ("snow", "snow"), "underworld_necromancer": ("ashen", "marble"), "cave": ("cave", "stone"),
    "whispering_pines": ("grass", "hedge"), "rustroot_mines": ("stone", "stone"),
    "petalsfall_shrine": ("flagstone", "marble"), "scalefen_bog": ("mud", "mud"), "north_sea": ("seabed", "cave"),
    # Rock for the floors below ground, so each theme's halls are cut in a
    # stone of their own: timber, brick, sandstone and whitewash.
    "coilvine_jungle": ("moss", "dark_planks"), "gearhall_depths": ("cobble", "brick"),
    "gilded_throne_vault": ("sandstone", "sandstone"), "quillperch_crater": ("plaza", "plaster"),
}


# The categories whose walls are living rock, below ground or in the cliffs:
# their tops are drawn stone by stone. Built walls (brick, timber, plaster,
# marble) keep their even face.
ROCKY_WALLS = {"cave", "crystal", "dragon_wasteland", "egyptian_ruins", "gilded_throne_vault", "ice",
               "north_sea", "rustroot_mines", "starlit_sanctum", "thunderhead_cliffs", "underworld_necromancer",
               "whispering_pines"}

# Autotile categories whose three files are the outdoor set's own.
OUTDOOR_SETS = {"lava"}


def autotile_look(cid):
    if cid in AUTOTILE_LOOK:
        return AUTOTILE_LOOK[cid]
    for w, m in GROUND_WORDS:
        if w in cid:
            return m, m
    # Themes without a word of their own get a steady pick of ground.
    choices = ["stone", "dirt", "grass_dry", "sand", "flagstone", "moss", "ash", "cave"]
    m = choices[name_seed(cid) % len(choices)]
    return m, m


def paint_autotiles(out, themes):
    ids = sorted(t["id"] for t in themes if t["id"] not in ("hadal_trench", "warped_forest", "occultist"))
    ids.append("north_sea")
    for cid in ids:
        if cid in OUTDOOR_SETS:
            # The outdoor set paints these files as what they are (molten
            # lava on basalt); painted here first, lava would come out as
            # plain basalt.
            continue
        fill, top = autotile_look(cid)
        base = f"tileset/outdoors/{cid}/{pascal(cid)}"
        out.put(base + "Fill.png", ground_cell(fill))
        out.put(base + "Tile.png", blob_sheet(fill, "dirt" if fill != "dirt" else "stone"))
        out.put(base + "Wall.png", wall_sheet(top, top if top not in ("hedge",) else "dark_planks",
                                              rocky=cid in ROCKY_WALLS))


def strip(frames, painter):
    img = Image(T * frames, T)
    for f in range(frames):
        painter(img, f * T, f)
    return img


def torch_strip(side):
    def paint(img, ox, f):
        # A bracket on the wall with a flame that flickers over four frames.
        bx = ox + (4 if side == "left" else 11 if side == "right" else 7)
        img.rect(bx, 8, 2, 6, hexc("5a4028"))
        img.rect(bx - 1, 7, 4, 1, hexc("3a3a40"))
        hgt = (4, 5, 3, 5)[f]
        for y in range(7 - hgt, 7):
            w = 1 if y < 7 - hgt + 2 else 2
            for x in range(bx - w + 1, bx + w + 1):
                c = hexc("fff0a0") if y > 4 and w == 2 and x in (bx, bx + 1) else hexc("ff9a30")
                img.set(x + (f % 2 if y < 4 else 0), y, c)
        art.outline(img, ox, 0)
    return strip(4, paint)


def door_image(opened):
    img = Image(T, T)
    frame = hexc("4a3a30")
    img.rect(1, 0, 14, 16, frame)
    if opened:
        img.rect(3, 2, 10, 14, hexc("16100c"))
        img.rect(3, 2, 2, 14, hexc("7a5230"))
    else:
        for x in range(3, 13):
            for y in range(2, 16):
                img.set(x, y, art.plank_pixel([hexc(c) for c in ("4a2e1a", "6d4728", "7d5430", "8c6139")], 5, y, x))
        img.rect(10, 9, 2, 2, hexc("d8b040"))
    img.rect(1, 0, 14, 1, shade(frame, 1.3))
    return img


def sign_image(facing):
    img = Image(T, T)
    post = hexc("5a4028")
    board = hexc("9a7040")
    if facing in ("front", "back"):
        img.rect(7, 9, 2, 6, post)
        img.rect(2, 3, 12, 7, board)
        img.rect(2, 3, 12, 1, shade(board, 1.2))
        if facing == "front":
            for y in (5, 7):
                img.rect(4, y, 8, 1, hexc("3a2818"))
    else:
        img.rect(7, 4, 2, 11, post)
        x0 = 2 if facing == "left" else 8
        img.rect(x0, 4, 6, 5, board)
        tip = x0 - 1 if facing == "left" else x0 + 6
        img.rect(tip, 5, 1, 3, board)
    art.outline(img, 0, 0)
    return img


def stash_image():
    img = Image(T, T)
    wood = hexc("7a4a22")
    img.rect(2, 5, 12, 9, wood)
    img.rect(2, 5, 12, 3, shade(wood, 1.2))
    img.rect(2, 8, 12, 1, hexc("c8a040"))
    img.rect(7, 8, 2, 3, hexc("e8c860"))
    for x in (2, 13):
        img.rect(x, 5, 1, 9, hexc("4a4a52"))
    art.outline(img, 0, 0)
    return img


def altar_image(kind):
    img = Image(T, T)
    st = hexc("8a8690") if kind == "offer" else hexc("5a4a6a")
    img.rect(2, 8, 12, 6, st)
    img.rect(1, 6, 14, 2, shade(st, 1.25))
    img.rect(4, 14, 8, 1, shade(st, 0.7))
    glow = hexc("f0d060") if kind == "offer" else hexc("c060f0")
    img.rect(6, 3, 4, 3, glow)
    img.set(7, 2, shade(glow, 1.2))
    art.outline(img, 0, 0)
    return img


def stairs_image(down, facing):
    """Steps seen from above: down is a dark well of steps, up rises toward
    the facing side with lit treads."""
    img = Image(T, T)
    stone = hexc("8a8680")
    img.rect(0, 0, 16, 16, shade(stone, 0.7))
    for i in range(5):
        k = (0.95 - i * 0.15) if down else (0.7 + i * 0.09)
        tread = shade(stone, k)
        if facing in ("north", "south", None):
            y = i * 3 if (facing != "south") else 15 - i * 3 - 2
            img.rect(1, y, 14, 3, tread)
            img.rect(1, y + (2 if facing != "south" else 0), 14, 1, shade(tread, 0.7))
        else:
            x = i * 3 if facing == "east" else 15 - i * 3 - 2
            img.rect(x, 1, 3, 14, tread)
            img.rect(x + 2, 1, 1, 14, shade(tread, 0.7))
    img.rect(0, 0, 16, 1, hexc("3a3632"))
    img.rect(0, 15, 16, 1, hexc("3a3632"))
    img.rect(0, 0, 1, 16, hexc("3a3632"))
    img.rect(15, 0, 1, 16, hexc("3a3632"))
    if down:
        img.rect(6, 6, 4, 4, hexc("14100c"))
    return img


def portal_image():
    img = Image(T, T)
    for y in range(T):
        for x in range(T):
            dx, dy = x - 7.5, y - 7.5
            r = (dx * dx + dy * dy) ** 0.5
            if r < 7.5:
                t = r / 7.5
                c = blend(hexc("e0f0ff"), hexc("4a3ac0"), t)
                if int(r * 2 + (x * 0.3)) % 3 == 0:
                    c = shade(c, 1.2)
                img.set(x, y, c if r < 6.5 else hexc("2a2050"))
    return img


def non_pvp_image():
    """A marker laid over whole districts: a faint warm glint in one corner,
    so a safe street is not covered in a pattern."""
    img = Image(T, T)
    img.set(1, 1, (255, 240, 190, 28))
    return img


def paint_world(out):
    out.put("world/wall_torch.png", torch_strip("middle"))
    out.put("world/wall_torch_left.png", torch_strip("left"))
    out.put("world/wall_torch_right.png", torch_strip("right"))
    out.put("world/doors_closed.png", door_image(False))
    out.put("world/doors_open.png", door_image(True))
    for facing in ("front", "back", "left", "right"):
        out.put(f"world/wooden_sign_{facing}.png", sign_image(facing))
    out.put("world/stash.png", stash_image())
    out.put("world/offer_altair.png", altar_image("offer"))
    out.put("world/summon_altair.png", altar_image("summon"))
    out.put("world/vine_wand.png", sprite("vine_wand_fern"))
    out.put("world/non_pvp_ground.png", non_pvp_image())
    out.put("world/stairs_down.png", stairs_image(True, None))
    out.put("world/stairs_up.png", stairs_image(False, None))
    for facing in ("north", "east", "south"):
        out.put(f"world/stairs_up_{facing}.png", stairs_image(False, facing))
        out.put(f"world/stairs_down_{facing}.png", stairs_image(True, facing))
    out.put("world/portal.png", portal_image())
    corpse = Image(T, T)
    corpse.rect(3, 9, 10, 4, hexc("6a5a4a"))
    art.disc(corpse, 4, 10, 2.5, hexc("d8b890"))
    art.outline(corpse, 0, 0)
    out.put("world/player_corpse.png", corpse)


UNDERWATER = [(3200, "beach_sand"), (3201, "boulder_wall_c"), (3210, "seaweed_kelp"), (3211, "seaweed_kelp_2"),
              (3212, "seaweed_wavy"), (3213, "seaweed_cluster"), (3214, "sea_grass"), (3215, "anemone"),
              (3220, "coral_fan"), (3221, "coral_fan_purple"), (3222, "coral_brain"), (3223, "coral_staghorn"),
              (3224, "coral_tube"), (3225, "coral_table"), (3226, "coral_pillar"), (3227, "coral_rubble")]


def paint_underwater(out):
    for gid, name in UNDERWATER:
        path = f"tileset/underwater/{name}.png"
        if name == "beach_sand":
            out.put(path, ground_cell("seabed"))
        elif name == "boulder_wall_c":
            out.put(path, wall_tile("cave", "cave"))
        else:
            out.put(path, sprite(name, path))


def sheet_of(cols, rows, painter, first_row_blank=False):
    img = Image(cols * T, (rows + (1 if first_row_blank else 0)) * T)
    oy = T if first_row_blank else 0
    for r in range(rows):
        for c in range(cols):
            painter(img, c * T, oy + r * T, c, r)
    return img


def paint_outdoor(out):
    put = out.put
    put("tileset/outdoors/dirt/DirtTile.png", ground_cell("dirt"))
    put("tileset/outdoors/mud/MudFill.png", ground_cell("mud"))
    put("tileset/outdoors/volcano_ash/VolcanoAshFill.png", ground_cell("ash"))
    put("tileset/outdoors/grass/GrassTile.png", blob_sheet("grass", "dirt"))
    put("tileset/outdoors/mud/MudTile.png", blob_sheet("mud", "dirt"))
    put("tileset/outdoors/volcano_ash/VolcanoAshTile.png", blob_sheet("ash", "basalt"))
    # Water blobs lie in sand: the shore is part of the water tile.
    put("tileset/outdoors/water/WaterTile.png", blob_sheet("water", "beach", margin=3, edge=hexc("a8d0e8")))
    for f in (1, 2, 3):
        put(f"tileset/outdoors/water/WaterTile_f{f}.png",
            blob_sheet("water", "beach", margin=3, edge=hexc("a8d0e8") if f != 2 else hexc("c8e4f4"), frame=f))
    put("tileset/outdoors/water/RedWaterTile.png", blob_sheet("red_water", "ash", margin=3))
    put("tileset/outdoors/grass/GrassWall.png", wall_sheet("hedge", "dark_planks"))
    put("tileset/outdoors/walls/RockWall.png", wall_sheet("stone", "castle"))
    put("tileset/outdoors/mud/MudWall.png", wall_sheet("mud", "mud"))
    put("tileset/outdoors/volcano_ash/VolcanoAshWall.png", wall_sheet("ash", "basalt"))
    for folder, tile, fill in (("fairy_land", "fairy", "fairy"), ("warped_forest", "warped", "warped"),
                               ("occultist", "occult", "occult")):
        p = pascal(folder)
        put(f"tileset/outdoors/{folder}/{p}Tile.png", blob_sheet(tile, "dirt"))
        put(f"tileset/outdoors/{folder}/{p}Fill.png", ground_cell(fill))
        put(f"tileset/outdoors/{folder}/{p}Wall.png", wall_sheet(tile, "castle"))
    put("tileset/outdoors/deep_sea/DeepSeaFill.png", ground_cell("deep_sea"))
    put("tileset/outdoors/deep_sea/DeepSeaTile.png", blob_sheet("deep_sea", "water", margin=3))
    put("tileset/outdoors/deep_sea/DeepSeaWall.png", wall_sheet("cave", "cave"))
    put("tileset/outdoors/lava/LavaFill.png", ground_cell("lava"))
    put("tileset/outdoors/lava/LavaTile.png", blob_sheet("lava", "basalt", margin=3, edge=hexc("ffd060")))
    put("tileset/outdoors/lava/LavaWall.png", wall_sheet("basalt", "basalt", rocky=True))
    put("tileset/outdoors/bridge/wooden_bridge.png", bridge("vertical"))
    put("tileset/outdoors/bridge/jungle_hanging_bridge.png", bridge("vertical", rope=True))
    put("tileset/outdoors/bridge/jungle_hanging_bridge_horizontal.png", bridge("horizontal", rope=True))
    put("tileset/outdoors/bridge/wooden_bridge_rope_barrier_horizontal.png", bridge("horizontal", barrier=True))
    put("tileset/outdoors/egyptian_ruins/SandstonePlaza.png", ground_cell("sandstone"))
    put("tileset/outdoors/egyptian_ruins/DesertPalm.png", sprite("desert_palm"))
    for part in ("vertical", "horizontal", "edge_left", "edge_right", "edge_top", "edge_bottom", "corner_nw",
                 "corner_ne", "corner_sw", "corner_se"):
        put(f"tileset/outdoors/wooden_counter/wooden_counter_{part}.png", counter(part))
    put("tileset/epic_holy_forge_64.png", holy_forge())
    put("tileset/DungeonWall.png", wall_strip("stone", "castle"))
    put("tileset/CastleWall.png", wall_strip("castle", "castle"))
    put("tileset/EgyptianWall.png", wall_strip("sandstone", "sandstone"))
    put("tileset/outdoors/decor/RockCliff.png", sheet_of(3, 6, rock_cliff))
    put("tileset/outdoors/decor/fence.png", sheet_of(4, 5, fence))
    put("tileset/outdoors/decor/FlowerAndGrass.png", sheet_of(9, 6, flower_and_grass))
    put("tileset/outdoors/decor/stone and bush.png", sheet_of(37, 26, stone_and_bush))
    put("tileset/outdoors/decor/Giant_Tree.png", sheet_of(26, 23, giant_tree, first_row_blank=True))
    put("tileset/outdoors/decor/Ship.png", sheet_of(27, 23, ship))


def bridge(direction, rope=False, barrier=False):
    img = Image(T, T)
    cols = [hexc(c) for c in ("4a2e1a", "6d4728", "7d5430", "8c6139")]
    for y in range(T):
        for x in range(T):
            a, b = (x, y) if direction == "vertical" else (y, x)
            c = cols[0] if b % 4 == 3 else cols[1 + (b // 4) % 3]
            if a in (0, 15):
                c = hexc("3a2414") if not rope else hexc("b89a60")
            img.set(x, y, c)
    if barrier:
        img.rect(0, 2, 16, 1, hexc("b89a60"))
        img.rect(0, 13, 16, 1, hexc("b89a60"))
        for x in (1, 7, 14):
            img.rect(x, 1, 1, 3, hexc("4a2e1a"))
            img.rect(x, 12, 1, 3, hexc("4a2e1a"))
    return img


def counter(part):
    img = Image(T, T)
    top = hexc("9a6a3a")
    front = hexc("6a4426")
    edges = {"vertical": "we", "horizontal": "ns", "edge_left": "nsw", "edge_right": "nse", "edge_top": "wen",
             "edge_bottom": "wes", "corner_nw": "nw", "corner_ne": "ne", "corner_sw": "sw", "corner_se": "se"}[part]
    x0 = 2 if "w" in edges and part != "horizontal" else 0
    x1 = 14 if "e" in edges and part != "horizontal" else 16
    y0 = 2 if "n" in edges and part != "vertical" else 0
    y1 = 11 if "s" in edges and part != "vertical" else 13
    if part == "vertical":
        x0, x1, y0, y1 = 3, 13, 0, 16
    if part == "horizontal":
        x0, x1, y0, y1 = 0, 16, 3, 11
    img.rect(x0, y0, x1 - x0, y1 - y0, top)
    img.rect(x0, y0, x1 - x0, 1, shade(top, 1.2))
    if y1 < 16:
        img.rect(x0, y1, x1 - x0, min(4, 16 - y1), front)
    for x in range(x0, x1, 4):
        img.set(x, (y0 + y1) // 2, shade(top, 0.85))
    art.outline(img, 0, 0)
    return img


def holy_forge():
    img = Image(64, 64)
    st = hexc("6a6a74")
    img.rect(2, 6, 60, 56, st)
    img.rect(2, 6, 60, 4, shade(st, 1.3))
    img.rect(8, 14, 48, 30, hexc("2a2a30"))
    for y in range(18, 42):
        for x in range(12, 52):
            t = unit(9, x, y)
            img.set(x, y, hexc("ff9a30") if t > 0.5 else hexc("ffd060") if t > 0.25 else hexc("c04010"))
    img.rect(20, 48, 24, 8, hexc("3a3a44"))
    img.rect(16, 46, 32, 3, hexc("8a8a96"))
    for x in range(2, 62, 6):
        img.rect(x, 58, 4, 4, shade(st, 0.7))
    art.outline(img, 0, 0, 64, 64)
    return img


def wall_strip(top, face):
    """13 pieces of a building wall: plain, windows, door frame, corners,
    pillar, ends, a banner and a crack."""
    img = Image(13 * T, T)
    topc, _ = art.palette(top)
    facec, _ = art.palette(face)
    for i in range(13):
        ox = i * T
        for y in range(T):
            for x in range(T):
                c = art.brick_pixel(facec, 3, x, y)
                if y < 3:
                    c = shade(topc[3], 1.1) if y == 0 else topc[2]
                img.set(ox + x, y, c)
        if i in (1, 2):
            img.rect(ox + 5, 5, 6, 7, hexc("1a2030"))
            img.rect(ox + 5, 5, 6, 1, hexc("d0d8e8") if i == 1 else hexc("e8c860"))
            img.rect(ox + 7, 5, 1, 7, shade(facec[0], 0.8))
        elif i == 3:
            img.rect(ox + 3, 4, 10, 12, hexc("16100c"))
        elif i in (4, 5):
            side = 0 if i == 4 else 13
            img.rect(ox + side, 0, 3, 16, shade(facec[3], 1.1))
        elif i == 6:
            img.rect(ox + 5, 0, 6, 16, shade(facec[2], 1.15))
        elif i == 9:
            img.rect(ox + 5, 4, 6, 9, hexc("8a2a2a"))
            img.set(ox + 7, 7, hexc("e8c040"))
        elif i == 10:
            for k in range(6):
                img.set(ox + 4 + k, 5 + k + (k % 2), shade(facec[0], 0.6))
        elif i in (11, 12):
            img.rect(ox, 14, 16, 2, shade(facec[0], 0.7))
    return img


def rock_cliff(img, ox, oy, c, r):
    rock = art.palette("stone")[0]
    for y in range(T):
        for x in range(T):
            k = art.periodic_noise(77, x + c * 16, y + r * 16, period=48, cell=8)
            col = rock[3] if k > 0.7 else rock[2] if k > 0.45 else rock[1] if k > 0.2 else rock[0]
            if r == 5 and y > 11:
                col = shade(rock[0], 0.7)
            if c == 0 and x < 2 or c == 2 and x > 13:
                col = CLEAR
            if col != CLEAR:
                img.set(ox + x, oy + y, col)


CLEAR = (0, 0, 0, 0)


def fence(img, ox, oy, c, r):
    wood = hexc("8a6038")
    # Row 0: horizontal runs; row 1: posts; rows 2-4: corners and gates.
    if r == 0 or r == 2:
        img.rect(ox, oy + 6, 16, 2, wood)
        img.rect(ox, oy + 10, 16, 2, wood)
        for px in ((2, 13) if c % 2 == 0 else (7,)):
            img.rect(ox + px, oy + 4, 2, 10, shade(wood, 0.8))
    elif r == 1 or r == 3:
        img.rect(ox + 7, oy, 2, 16, shade(wood, 0.8))
        img.rect(ox + 6, oy + 4 + c, 4, 1, wood)
    else:
        img.rect(ox + 7, oy + 4, 2, 10, shade(wood, 0.8))
        if c in (0, 2):
            img.rect(ox + 8, oy + 6, 8, 2, wood)
        if c in (1, 2):
            img.rect(ox, oy + 6, 8, 2, wood)
    art.outline(img, ox, oy)


def flower_and_grass(img, ox, oy, c, r):
    """Grass ground with tufts and flowers: 54 cells that can stand in for
    plain grass so a meadow does not repeat."""
    paint_ground(img, ox, oy, "grass", c + r * 9)
    s = mix(4130, c, r)
    colours = [hexc("e8d040"), hexc("e05a7a"), hexc("8a9af0"), hexc("f4f4f4"), hexc("f09a30")]
    count = (r % 3) + 1 + (c % 3)
    for i in range(count):
        x = 2 + int(unit(s, i, 1) * 12)
        y = 3 + int(unit(s, i, 2) * 11)
        if r < 3:
            col = colours[(c + i) % len(colours)]
            img.set(ox + x, oy + y, col)
            img.set(ox + x + 1, oy + y, shade(col, 0.8))
            img.set(ox + x, oy + y + 1, hexc("2f5a26"))
        else:
            for k in range(3):
                img.set(ox + x + k - 1, oy + y - (1 if k == 1 else 0), hexc("5aa04a"))
                img.set(ox + x + k - 1, oy + y + 1, hexc("2f5a26"))


def stone_and_bush(img, ox, oy, c, r):
    """A big decor sheet: boulders, bushes, hedges and stumps, with the
    teleport stones at columns 12 and 13 of rows 15 and 16 (top and bottom
    halves; 12 inactive, 13 active)."""
    if c in (12, 13) and r in (15, 16):
        st = hexc("7a7a86")
        glow = hexc("60d0ff") if c == 13 else hexc("405060")
        if r == 15:
            img.rect(ox + 4, oy + 3, 8, 13, st)
            img.rect(ox + 5, oy + 2, 6, 1, st)
            img.rect(ox + 4, oy + 3, 1, 13, shade(st, 1.2))
            for (x, y) in ((7, 6), (8, 7), (7, 9), (8, 10), (7, 12)):
                img.set(ox + x, oy + y, glow)
        else:
            img.rect(ox + 3, oy, 10, 10, st)
            img.rect(ox + 2, oy + 10, 12, 3, shade(st, 0.75))
            img.set(ox + 8, oy + 3, glow)
        art.outline(img, ox, oy)
        return
    kinds = ["boulder", "rock", "pebbles", "bush", "berry_bush", "shrub", "stump", "mossy_rock", "fern", "reeds"]
    kind = kinds[(c * 7 + r * 3) % len(kinds)]
    cell = sprite(kind, f"stone_and_bush_{c}_{r}")
    img.blit(cell, ox, oy)


def giant_tree(img, ox, oy, c, r):
    """Trees of 3 x 3 cells: tree k starts at column 3 * (k % 8), row
    3 * (k // 8) of the cut sheet, a round crown over the upper cells and its
    trunk in the bottom middle cell. The maps put the trunk in the obstacles
    (it blocks) and the other eight cells in the overlay, so a walker passes
    under the crown."""
    if c >= 24 or r >= 21:
        return
    tx, ty = c % 3, r % 3
    k = (c // 3) + 8 * (r // 3)
    leaf = [hexc("2f6a2c"), hexc("3a7a34"), hexc("2a5a3a"), hexc("4a7a2a"), hexc("5a6a28"), hexc("336e3e")][k % 6]
    cx, cy = 24, 18 + (k % 3)
    rad = 15 + (k % 4)
    bark = hexc("5a3a22")
    for y in range(T):
        for x in range(T):
            gx, gy = tx * 16 + x, ty * 16 + y
            dx, dy = gx + 0.5 - cx, gy + 0.5 - cy
            lobes = 1 + 0.1 * ((mix(k, int((dx + 48) // 6), int((dy + 48) // 6)) % 3) - 1)
            if dx * dx + dy * dy * 1.15 <= (rad * lobes) ** 2 and gy < 40:
                n = art.periodic_noise(k + 11, gx, gy, period=48, cell=4)
                light = -dx - dy
                col = shade(leaf, 1.3) if light > 10 and n > 0.45 else shade(leaf, 0.72) if light < -12 else \
                    shade(leaf, 0.88 + n * 0.3)
                img.set(ox + x, oy + y, col)
            elif 20 <= gx <= 27 and cy <= gy < 46:
                # The trunk grows from inside the crown: none of it shows above.
                img.set(ox + x, oy + y, shade(bark, 1.25 if gx < 23 else 0.8))
            elif 42 <= gy <= 47 and abs(gx - 24) < 13:
                img.set(ox + x, oy + y, (0, 0, 0, 60))


def ship(img, ox, oy, c, r):
    """One ship drawn over the whole 27 x 23 sheet, seen from above."""
    W, H = 27 * 16, 23 * 16
    for y in range(T):
        for x in range(T):
            gx, gy = c * 16 + x, r * 16 + y
            u = (gx - W / 2) / (W * 0.22)
            v = (gy - H * 0.5) / (H * 0.46)
            if u * u + v ** 4 <= 1:
                edge = u * u + v ** 4 > 0.86
                col = hexc("4a2e1a") if edge else art.plank_pixel(
                    [hexc(s) for s in ("4a2e1a", "7d5430", "8c6139", "9a6a40")], 3, gy % 16, gx % 16)
                if abs(gx - W / 2) < 4 and H * 0.2 < gy < H * 0.8:
                    col = hexc("3a2414")
                img.set(ox + x, oy + y, col)
            u2 = (gx - W / 2) / (W * 0.4)
            if abs(gy - H * 0.35) < 10 and abs(u2) < 1 or abs(gy - H * 0.62) < 9 and abs(u2) < 0.85:
                img.set(ox + x, oy + y, hexc("e8e0cc") if (gx // 4) % 6 else hexc("c8c0ac"))


def anim_strip(path, frames=4):
    name = path.rsplit("/", 1)[1].lower()

    def paint(img, ox, f):
        glow = [hexc("ffd060"), hexc("ff9a30"), hexc("ffe890"), hexc("ffb040")][f % 4]
        if "fountain" in name:
            paint_ground(img, ox, 0, "marble", f)
            for y in range(T):
                for x in range(T):
                    if (x + f * 3 + y) % 7 < 2:
                        img.set(ox + x, y, hexc("9ad0f0"))
            return
        if "window" in name:
            img.rect(ox + 3, 3, 10, 10, hexc("3a2a20"))
            img.rect(ox + 4, 4, 8, 8, shade(glow, 0.85 + 0.1 * (f % 2)))
            img.rect(ox + 7, 4, 1, 8, hexc("3a2a20"))
            return
        if "lantern" in name or "lamp" in name:
            img.rect(ox + 7, 9, 2, 7, hexc("3a3a40"))
            img.rect(ox + 5, 3, 6, 6, hexc("3a3a40"))
            img.rect(ox + 6, 4, 4, 4, glow)
        elif "cauldron" in name:
            art.disc(img, ox + 8, 10, 5, hexc("2a2a30"))
            img.rect(ox + 4, 6, 8, 2, hexc("5ae68c"))
            img.set(ox + 6 + f, 4, hexc("8af0b0"))
        elif "candle" in name:
            for x in (5, 8, 11):
                img.rect(ox + x, 9, 2, 6, hexc("e8dcc0"))
                img.set(ox + x + (f % 2), 8 - (f % 2), glow)
        else:
            # Lanterns, braziers, bonfires and spits: a fire that changes shape.
            img.rect(ox + 4, 12, 8, 3, hexc("5a4028"))
            hgt = (6, 8, 5, 7)[f % 4]
            for y in range(12 - hgt, 12):
                w = 1 + (y - (12 - hgt)) * 3 // hgt
                for x in range(8 - w, 8 + w):
                    img.set(ox + x + ((f + y) % 2 if y < 8 else 0), y, glow if y > 12 - hgt + 2 else hexc("fff0a0"))
        if "jack" in name:
            art.disc(img, ox + 8, 10, 5, hexc("e07a20"))
            img.rect(ox + 6, 8, 1, 1, glow)
            img.rect(ox + 9, 8, 1, 1, glow)
            img.rect(ox + 6, 12, 4 + (1 if "grin" in name else 0), 1, glow)
        art.outline(img, ox, 0)

    return strip(frames, paint)


# The haunted land's graves (13043 to 13046), its bog water (13185, a blob
# sheet) and the brazier a soul fire burns in (13354).
HAUNTED = "tileset/vozavuzovo/surface/"


def grave(img, ox, oy, c, r):
    stone, moss, earth = hexc("6e7068"), hexc("4e6a3a"), hexc("3a3024")
    art.shadow(img, ox, oy, 8, 14, 6, 2)
    if c == 0:
        # A rounded headstone over a low mound.
        img.rect(ox + 3, oy + 12, 10, 3, earth)
        img.rect(ox + 5, oy + 5, 6, 8, stone)
        img.rect(ox + 6, oy + 4, 4, 1, stone)
        img.rect(ox + 5, oy + 5, 1, 8, shade(stone, 1.2))
        img.rect(ox + 10, oy + 5, 1, 8, shade(stone, 0.75))
        img.rect(ox + 7, oy + 7, 2, 1, shade(stone, 0.6))
        img.set(ox + 5, oy + 11, moss)
    elif c == 1:
        # A leaning wooden cross.
        wood = hexc("5a4430")
        img.rect(ox + 4, oy + 13, 8, 2, earth)
        for y in range(3, 14):
            img.set(ox + 7 + (1 if y < 7 else 0), oy + y, wood)
            img.set(ox + 8 + (1 if y < 7 else 0), oy + y, shade(wood, 0.8))
        img.rect(ox + 5, oy + 6, 7, 2, wood)
    elif c == 2:
        # A tall tomb with a peaked top.
        img.rect(ox + 4, oy + 5, 8, 10, shade(stone, 0.9))
        for i in range(4):
            img.rect(ox + 4 + i, oy + 4 - i // 2, 8 - 2 * i, 1, stone)
        img.rect(ox + 4, oy + 5, 1, 10, shade(stone, 1.2))
        img.rect(ox + 11, oy + 5, 1, 10, shade(stone, 0.7))
        img.rect(ox + 6, oy + 9, 4, 3, shade(stone, 0.55))
        img.set(ox + 9, oy + 14, moss)
    else:
        # A sunken slab, cracked, with grass at its edge.
        img.rect(ox + 2, oy + 7, 12, 8, earth)
        img.rect(ox + 3, oy + 8, 10, 6, stone)
        img.rect(ox + 3, oy + 8, 10, 1, shade(stone, 1.2))
        for (x, y) in ((6, 9), (7, 10), (7, 11), (8, 12)):
            img.set(ox + x, oy + y, shade(stone, 0.5))
        img.set(ox + 2, oy + 14, moss)
        img.set(ox + 13, oy + 7, moss)
    art.outline(img, ox, oy)


def soul_brazier():
    img = Image(T, T)
    art.shadow(img, 0, 0, 8, 14, 5, 2)
    iron = hexc("34343c")
    img.rect(5, 12, 6, 3, iron)
    img.rect(4, 9, 8, 3, shade(iron, 1.2))
    img.rect(7, 12, 2, 3, shade(iron, 0.8))
    # The pale soul fire, blue at its heart and green at its tips.
    for y, half in ((8, 3), (7, 3), (6, 2), (5, 2), (4, 1), (3, 1)):
        for x in range(8 - half, 8 + half):
            img.set(x, y, hexc("82befa") if abs(x - 7.5) < half - 1 else hexc("3cff9a"))
    img.set(7, 2, hexc("c8f0ff"))
    art.outline(img, 0, 0)
    return img


def paint_haunted(out):
    out.put(HAUNTED + "Graves.png", sheet_of(4, 1, grave))
    out.put(HAUNTED + "BogWaterTile.png", blob_sheet("bog_water", "mud", margin=3, edge=hexc("5a6a40")))
    out.put(HAUNTED + "SoulBrazier.png", soul_brazier())


# ------------------------------------------------------- items and coins

TIERS = [("wood", "8a6038"), ("rust-steel", "9a6a4a"), ("copper", "c07840"), ("steel", "b8bcc4"),
         ("gold", "e8c040"), ("royal-steel", "8aa0d8"), ("light-emerald", "7ae0a0"), ("emerald", "30a060")]
FAMILIES = ["sword", "sword2h", "dagger", "wand", "poleaxe", "axe2h", "club", "axe", "scythe", "club2h"]


def weapon_icon(img, ox, oy, family, metal, variant):
    grip = hexc("5a3a22")
    m = metal
    v = variant % 4
    if family in ("sword", "sword2h", "dagger"):
        length = {"dagger": 6, "sword": 9, "sword2h": 11}[family] + v % 2
        for i in range(length):
            img.set(ox + 4 + i, oy + 11 - i, shade(m, 1.2))
            img.set(ox + 5 + i, oy + 11 - i, m)
        for k in range(-2, 3):
            img.set(ox + 3 + k + 2, oy + 12 + k - 2 + 0, hexc("d8b040") if v == 3 else shade(m, 0.7))
        img.set(ox + 2, oy + 13, grip)
        img.set(ox + 3, oy + 12, grip)
    elif family == "wand":
        for i in range(10):
            img.set(ox + 3 + i, oy + 13 - i, grip)
        art.disc(img, ox + 13, oy + 3, 2, [hexc("e04040"), hexc("40a0e0"), hexc("60d060"), hexc("e0e060")][v])
    elif family in ("axe", "axe2h", "poleaxe", "scythe"):
        shaft = 12 if family != "axe" else 9
        for i in range(shaft):
            img.set(ox + 3 + i, oy + 14 - i, grip)
        hx, hy = ox + 3 + shaft - 3, oy + 14 - shaft + 2
        if family == "scythe":
            for i in range(7):
                img.set(hx - i, hy - 1 + i // 3, m)
        else:
            art.disc(img, hx + 1, hy + 1, 3 if family != "axe" else 2.5, m)
    else:
        for i in range(9 if family == "club" else 11):
            img.set(ox + 3 + i, oy + 13 - i, grip)
        art.disc(img, ox + 12, oy + 4, 3 if family == "club" else 3.5, shade(m, 0.9))
    art.outline(img, ox, oy)


def weapon_sheet(tier_index):
    metal = hexc(TIERS[tier_index][1])
    img = Image(24 * T, 20 * T)
    for r in range(20):
        for c in range(24):
            family = FAMILIES[(r // 2) % len(FAMILIES)]
            weapon_icon(img, c * T, r * T, family, shade(metal, 0.85 + 0.3 * ((c * 5 + r) % 7) / 6), c)
    return img


def gear_atlas(kind, rows):
    img = Image(30 * T, rows * T)
    bands = rows // 8
    for r in range(rows):
        tier = 7 - min(7, r // max(1, bands))
        metal = hexc(TIERS[tier][1])
        for c in range(30):
            heavy = c <= 6 or 14 <= c <= 18
            light = c >= 23
            col = shade(metal, 0.8 + 0.05 * (c % 5))
            if light:
                col = blend(hexc("7a5a3a"), metal, 0.3)
            ox, oy = c * T, r * T
            if kind == "breastplates":
                img.rect(ox + 4, oy + 3, 8, 10, col)
                img.rect(ox + 2, oy + 3, 2, 4, col)
                img.rect(ox + 12, oy + 3, 2, 4, col)
                img.rect(ox + 6, oy + 3, 4, 2, shade(col, 0.7))
            elif kind == "headgear":
                art.disc(img, ox + 8, oy + 9, 5, col)
                img.rect(ox + 3, oy + 10, 10, 4, CLEAR if light else shade(col, 0.8))
                if heavy:
                    img.rect(ox + 5, oy + 9, 6, 1, hexc("202020"))
            elif kind == "trousers":
                img.rect(ox + 4, oy + 2, 8, 4, col)
                img.rect(ox + 4, oy + 6, 3, 8, col)
                img.rect(ox + 9, oy + 6, 3, 8, col)
            else:
                img.rect(ox + 3, oy + 6, 4, 7, col)
                img.rect(ox + 9, oy + 6, 4, 7, col)
                img.rect(ox + 2, oy + 11, 5, 2, shade(col, 0.8))
                img.rect(ox + 8, oy + 11, 5, 2, shade(col, 0.8))
            art.outline(img, ox, oy)
    return img


def coin_strip(colour, frames=6):
    def paint(img, ox, f):
        w = [5, 4, 2, 1, 2, 4][f % 6] if frames == 6 else [5, 3, 1, 3][f % 4]
        c = hexc(colour)
        for y in range(3, 13):
            dy = (y - 7.5) / 5
            half = int(w * (1 - dy * dy) ** 0.5 + 0.5)
            for x in range(8 - half, 8 + half):
                img.set(ox + x, y, shade(c, 1.25 if x < 8 else 0.85))
        art.outline(img, ox, 0)
    return strip(frames, paint)


def paint_items(out):
    for i, (name, _) in enumerate(TIERS):
        out.put(f"weapons/sheets/{name}-weapons.png", weapon_sheet(i))
    for kind, rows in (("breastplates", 38), ("headgear", 48), ("trousers", 24), ("boots", 16)):
        out.put(f"atlases/{kind}.png", gear_atlas(kind, rows))
    out.put("animations/currency/gold.png", coin_strip("e8c040"))
    out.put("animations/currency/platinum.png", coin_strip("d8e0e8"))
    out.put("animations/currency/crystal.png", coin_strip("70d0f0"))
    out.put("animations/currency/quill_coin.png", coin_strip("c89a50", frames=4))


def build():
    out = Output()
    themes, sea = read_themes()
    out.put("tileset/dungeon_tileset.png", town.dungeon_tileset())
    paint_world(out)
    paint_underwater(out)
    paint_themes(out, themes, sea)
    paint_autotiles(out, themes)
    paint_outdoor(out)
    paint_haunted(out)
    for gid, path, _ in read_animated():
        out.put(path, anim_strip(path))
    paint_items(out)
    return out.files


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="fail when a committed image differs")
    args = parser.parse_args()
    files = build()
    bad = []
    for rel, img in sorted(files.items()):
        path = IMAGES / rel
        if args.check:
            decoded = decode_png(path.read_bytes()) if path.exists() else None
            if decoded != (img.w, img.h, img.raw()):
                bad.append(rel)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            data = encode_png(img)
            if not path.exists() or path.read_bytes() != data:
                path.write_bytes(data)
    if args.check:
        if bad:
            for rel in bad[:20]:
                print(f"tile_art: assets/images/{rel} is not what the generator paints", file=sys.stderr)
            print(f"tile_art: {len(bad)} of {len(files)} images differ; run tools/tile_art/tile_art.py",
                  file=sys.stderr)
            return 1
        print(f"tile_art: {len(files)} images current")
    else:
        print(f"tile_art: wrote {len(files)} images")
    return 0


if __name__ == "__main__":
    sys.exit(main())
