"""The dungeon tileset, 32 x 32 cells of 16 pixels (gid = cell + 1): the
dungeon floors and walls the generator's default palette names, the
see-through railings, the player's frames, the item cells the catalog
points at, and the town pieces the city maps are built of. TOWN names the
town gids; the map generator imports it, so a map and its art agree."""
import art
from art import T, paint_ground, sprite
from pixels import Image, hexc, mix, shade, unit

COLUMNS = 32
ROWS = 32

# Gids the program or the catalogs name, kept where they are.
RESERVED = {
    1: "dungeon_floor", 2: "railing_h", 3: "railing_v", 35: "dungeon_wall", 130: "default_floor",
    131: "default_floor_decor", 228: "railing_h", 230: "railing_v", 257: "balustrade_h", 258: "balustrade_v",
    323: "railing_corner", 324: "railing_post", 288: "flask_red", 289: "flask_blue", 290: "flask_red_big",
    291: "flask_blue_big", 292: "flask_red_grand", 293: "flask_blue_grand", 342: "axe", 435: "bow", 436: "arrows",
    523: "ring_red", 524: "ring_blue", 530: "pendant_amber", 531: "locket_copper", 854: "chest",
    # The flask cells the tile set registers as item art: (18, 22), (19, 22), (18, 21), (19, 21).
    22 * 32 + 18 + 1: "flask_red", 22 * 32 + 19 + 1: "flask_blue", 21 * 32 + 18 + 1: "flask_red_big",
    21 * 32 + 19 + 1: "flask_blue_big",
}
# The player's frames: columns 8 to 16 of rows 0 to 3 (16 x 32 frames).
PLAYER_CELLS = {r * 32 + c + 1 for r in range(4) for c in range(8, 17)}

TOWN_NAMES = [
    # ground
    "cobble_0", "cobble_1", "cobble_2", "cobble_3", "plaza_0", "plaza_1", "sand_0", "sand_1", "planks_0",
    "planks_1", "path_0", "path_1", "field_0", "field_1", "marble_0", "flagstone_0", "flagstone_1", "soil",
    "dark_planks", "quay_0",
    # roofs: three colours, five pieces
    "roof_red", "roof_red_ridge", "roof_red_eave", "roof_red_left", "roof_red_right",
    "roof_blue", "roof_blue_ridge", "roof_blue_eave", "roof_blue_left", "roof_blue_right",
    "roof_slate", "roof_slate_ridge", "roof_slate_eave", "roof_slate_left", "roof_slate_right",
    "roof_thatch", "roof_thatch_ridge", "roof_thatch_eave", "roof_thatch_left", "roof_thatch_right",
    "chimney",
    # house fronts
    "wall_plaster", "wall_plaster_window", "wall_brick", "wall_brick_window", "wall_timber", "wall_timber_window",
    "wall_stone", "wall_stone_window", "wall_shop_sign",
    # street furniture
    "well", "stall_red", "stall_blue", "stall_green", "crate", "barrel", "sack", "haybale", "lamp_post", "bench",
    "flowerbed", "hedge", "statue", "fountain_nw", "fountain_ne", "fountain_sw", "fountain_se", "anvil", "cart",
    "planter", "dock_post", "rope_coil", "fish_rack", "bush_round", "rock_small", "tree_small", "pine_small",
    "flowers_wild", "market_awning_red", "market_awning_blue", "garden_row", "pumpkin", "grave", "banner_pole",
    "signpost", "lantern_hanging", "net", "anchor", "sea_wall", "training_doll",
]


def _town_gids():
    out = {}
    gid = 161
    taken = set(RESERVED) | PLAYER_CELLS
    for name in TOWN_NAMES:
        while gid in taken:
            gid += 1
        out[name] = gid
        gid += 1
    return out


TOWN = _town_gids()
TOWN_GIDS = set(TOWN.values())


def _cell(img, gid):
    return ((gid - 1) % COLUMNS) * T, ((gid - 1) // COLUMNS) * T


def _ground(img, gid, material, variant=0):
    ox, oy = _cell(img, gid)
    paint_ground(img, ox, oy, material, variant)


def _put(img, gid, cell):
    ox, oy = _cell(img, gid)
    img.blit(cell, ox, oy)


def _roof(img, gid, material, piece):
    ox, oy = _cell(img, gid)
    paint_ground(img, ox, oy, material)
    dark = art.palette(material)[0][0]
    if piece == "ridge":
        img.rect(ox, oy, 16, 3, shade(dark, 0.8))
        img.rect(ox, oy + 3, 16, 1, shade(art.palette(material)[0][3], 1.2))
    elif piece == "eave":
        img.rect(ox, oy + 12, 16, 2, shade(dark, 0.7))
        img.rect(ox, oy + 14, 16, 2, (0, 0, 0, 110))
    elif piece == "left":
        img.rect(ox, oy, 2, 16, shade(dark, 0.7))
    elif piece == "right":
        img.rect(ox + 14, oy, 2, 16, shade(dark, 0.6))


def _front(img, gid, material, window=False, sign=False):
    ox, oy = _cell(img, gid)
    if material == "timber":
        paint_ground(img, ox, oy, "plaster")
        beam = hexc("4a3020")
        img.rect(ox, oy, 16, 2, beam)
        img.rect(ox, oy + 14, 16, 2, beam)
        img.rect(ox, oy, 2, 16, beam)
        img.rect(ox + 14, oy, 2, 16, beam)
        if not window:
            for k in range(12):
                img.set(ox + 2 + k, oy + 2 + k, beam)
    else:
        paint_ground(img, ox, oy, {"plaster": "plaster", "brick": "brick", "stone": "castle"}[material])
        img.rect(ox, oy, 16, 1, (0, 0, 0, 90))
    if window:
        img.rect(ox + 4, oy + 4, 8, 7, hexc("3a2a20"))
        img.rect(ox + 5, oy + 5, 6, 5, hexc("8ab0d0"))
        img.rect(ox + 7, oy + 5, 1, 5, hexc("3a2a20"))
        img.rect(ox + 5, oy + 7, 6, 1, hexc("3a2a20"))
        img.rect(ox + 5, oy + 5, 2, 1, hexc("d8e8f4"))
        img.rect(ox + 3, oy + 11, 10, 1, hexc("6a4a30"))
    if sign:
        img.rect(ox + 3, oy + 3, 10, 6, hexc("9a7040"))
        img.rect(ox + 5, oy + 5, 6, 2, hexc("e8c040"))
    # The foot of a front wall meets the street in a shadow line.
    img.rect(ox, oy + 15, 16, 1, (0, 0, 0, 120))


def _stall(img, gid, colour):
    cell = Image(T, T)
    c = hexc(colour)
    for x in range(16):
        cell.rect(x, 1, 1, 7, c if (x // 2) % 2 == 0 else hexc("f0e8d8"))
    cell.rect(0, 8, 16, 1, art.shade(c, 0.6))
    cell.rect(1, 9, 2, 6, hexc("5a3a22"))
    cell.rect(13, 9, 2, 6, hexc("5a3a22"))
    cell.rect(3, 11, 10, 3, hexc("8a6038"))
    for i in range(4):
        cell.set(4 + i * 2, 10, [hexc("e04040"), hexc("e0c040"), hexc("60c060"), hexc("f09030")][i])
    art.outline(cell, 0, 0)
    _put(img, gid, cell)


def _object(img, gid, name):
    cell = Image(T, T)
    if name == "well":
        art.disc(cell, 8, 9, 6, hexc("7a7a82"))
        art.disc(cell, 8, 9, 3.5, hexc("1a2a4a"), shade_dir=False)
        cell.rect(2, 2, 1, 6, hexc("5a3a22"))
        cell.rect(13, 2, 1, 6, hexc("5a3a22"))
        cell.rect(2, 2, 12, 1, hexc("5a3a22"))
    elif name in ("crate", "barrel", "sack", "haybale"):
        col = {"crate": "8a6038", "barrel": "7a4a28", "sack": "c8b088", "haybale": "d8b850"}[name]
        if name == "barrel":
            art.disc(cell, 8, 9, 5.5, hexc(col))
            cell.rect(3, 7, 11, 1, hexc("3a3a40"))
            cell.rect(3, 11, 11, 1, hexc("3a3a40"))
        elif name == "sack":
            art.disc(cell, 8, 10, 5, hexc(col))
            cell.rect(7, 3, 2, 3, hexc(col))
        else:
            cell.rect(2, 4, 12, 10, hexc(col))
            cell.rect(2, 4, 12, 2, shade(hexc(col), 1.2))
            for i in range(10):
                cell.set(3 + i, 5 + i * 8 // 10, shade(hexc(col), 0.7))
    elif name in ("lamp_post", "lantern_hanging"):
        cell.rect(7, 5, 2, 11, hexc("2a2a30"))
        cell.rect(5, 1, 6, 5, hexc("2a2a30"))
        cell.rect(6, 2, 4, 3, hexc("ffd870"))
    elif name == "bench":
        cell.rect(1, 7, 14, 3, hexc("8a6038"))
        cell.rect(2, 10, 2, 4, hexc("4a3020"))
        cell.rect(12, 10, 2, 4, hexc("4a3020"))
    elif name in ("flowerbed", "garden_row", "planter"):
        cell.rect(1, 4, 14, 10, hexc("4a3020"))
        cell.rect(2, 5, 12, 8, hexc("3a2418"))
        for i in range(8):
            x = 2 + int(unit(gid, i) * 11)
            y = 5 + int(unit(gid, i, 1) * 7)
            cell.set(x, y, [hexc("e05a7a"), hexc("e8d040"), hexc("8a9af0"), hexc("5aa04a")][i % 4])
            cell.set(x, y + 1, hexc("3a7a2a"))
    elif name == "statue":
        cell.rect(3, 11, 10, 4, hexc("8a8690"))
        cell.rect(6, 3, 4, 8, hexc("b8b4be"))
        art.disc(cell, 8, 3, 2, hexc("b8b4be"))
    elif name.startswith("fountain"):
        paint_ground(cell, 0, 0, "marble")
        cx = 16 if name.endswith("w") else 0
        cy = 16 if name.startswith("fountain_n") else 0
        for y in range(T):
            for x in range(T):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if d < 12:
                    cell.set(x, y, hexc("3a78b8") if d > 3 else hexc("d8ecf8"))
                elif d < 14:
                    cell.set(x, y, hexc("a8a4ae"))
    elif name == "anvil":
        cell.rect(3, 7, 10, 3, hexc("3a3a44"))
        cell.rect(6, 10, 4, 4, hexc("3a3a44"))
        cell.rect(1, 7, 2, 2, hexc("3a3a44"))
    elif name == "cart":
        cell.rect(2, 5, 12, 7, hexc("8a6038"))
        art.disc(cell, 4, 12, 2.5, hexc("3a2a20"))
        art.disc(cell, 12, 12, 2.5, hexc("3a2a20"))
    elif name in ("dock_post", "banner_pole", "signpost"):
        cell.rect(6, 3, 4, 12, hexc("5a3a22"))
        art.disc(cell, 8, 3, 2, hexc("6a4a2a"))
        if name == "banner_pole":
            cell.rect(10, 3, 5, 6, hexc("3a5aa8"))
        if name == "signpost":
            cell.rect(2, 4, 12, 4, hexc("9a7040"))
    elif name in ("rope_coil", "net"):
        art.disc(cell, 8, 9, 5, hexc("b89a60"))
        art.disc(cell, 8, 9, 2.5, hexc("8a7040"))
    elif name == "fish_rack":
        cell.rect(2, 4, 12, 1, hexc("5a3a22"))
        for x in (3, 7, 11):
            cell.rect(x, 5, 2, 6, hexc("9ab0c0"))
    elif name == "anchor":
        cell.rect(7, 2, 2, 11, hexc("4a4a52"))
        cell.rect(3, 11, 10, 2, hexc("4a4a52"))
        cell.rect(5, 3, 6, 1, hexc("4a4a52"))
    elif name == "pumpkin":
        art.disc(cell, 8, 10, 4.5, hexc("e07a20"))
        cell.rect(7, 4, 2, 2, hexc("3a6a2a"))
    elif name == "grave":
        cell.blit(sprite("tombstone", "town_grave"), 0, 0)
    elif name == "training_doll":
        cell.rect(7, 8, 2, 7, hexc("6a4426"))
        cell.rect(3, 7, 10, 2, hexc("6a4426"))
        art.disc(cell, 8, 5, 3, hexc("d8b870"))
        cell.rect(5, 9, 6, 4, hexc("c8a860"))
    elif name == "chimney":
        cell.rect(5, 2, 6, 12, hexc("6e3a2a"))
        cell.rect(4, 2, 8, 2, hexc("4a2a20"))
        cell.rect(6, 0, 4, 2, (200, 200, 210, 120))
    else:
        cell.blit(sprite(name.replace("_small", "").replace("_round", ""), f"town_{name}"), 0, 0)
    if name not in ("fountain_nw", "fountain_ne", "fountain_sw", "fountain_se"):
        art.outline(cell, 0, 0)
    _put(img, gid, cell)


def _player(img):
    """The hero in two rows of nine 16 x 32 frames (walking down, up)."""
    for body_row in (1, 3):
        for f in range(9):
            ox, oy = (8 + f) * T, (body_row - 1) * T
            step = (0, 1, 2, 1, 0, -1, -2, -1, 0)[f]
            skin, tunic, hair = hexc("e0b890"), hexc("3a6ab0") if body_row == 1 else hexc("3a5a90"), hexc("5a3a20")
            art.disc(img, ox + 8, oy + 9, 4.5, skin)
            img.rect(ox + 4, oy + 4, 8, 4 if body_row == 1 else 9, hair)
            if body_row == 1:
                img.set(ox + 6, oy + 10, hexc("202020"))
                img.set(ox + 9, oy + 10, hexc("202020"))
            img.rect(ox + 4, oy + 15, 8, 9, tunic)
            img.rect(ox + 3, oy + 16 + max(0, step), 2, 6, skin)
            img.rect(ox + 11, oy + 16 + max(0, -step), 2, 6, skin)
            img.rect(ox + 5, oy + 24, 3, 6 + min(0, step), hexc("4a3a30"))
            img.rect(ox + 8, oy + 24, 3, 6 + min(0, -step), hexc("4a3a30"))
            art.outline(img, ox, oy, 16, 32)


def _item(img, gid, name):
    cell = Image(T, T)
    if name.startswith("flask"):
        col = hexc("d03040") if "red" in name else hexc("3060d0")
        size = 3 if name.endswith(("red", "blue")) else 4 if "big" in name else 5
        art.disc(cell, 8, 10, size, col)
        cell.rect(7, 10 - size - 3, 2, 3, hexc("c8d8e0"))
        cell.rect(7, 10 - size - 4, 2, 1, hexc("8a6038"))
        cell.set(6, 9, hexc("f8f8f8"))
    elif name == "axe":
        for i in range(10):
            cell.set(3 + i, 13 - i, hexc("5a3a22"))
        art.disc(cell, 11, 5, 3, hexc("a0a4ac"))
    elif name == "bow":
        for i in range(12):
            cell.set(4 + (abs(i - 6) // 2), 2 + i, hexc("8a6038"))
        cell.rect(9, 2, 1, 12, hexc("e8e0cc"))
    elif name == "arrows":
        for k in range(3):
            for i in range(9):
                cell.set(3 + i + k * 2, 12 - i, hexc("8a6038"))
            cell.set(11 + k * 2, 3, hexc("a0a4ac"))
    elif name.startswith(("ring", "pendant", "locket")):
        col = hexc("e8c040") if "ring" in name or "amber" in name else hexc("c07840")
        art.disc(cell, 8, 9, 4, col, shade_dir=False)
        art.disc(cell, 8, 9, 2, (0, 0, 0, 0), shade_dir=False)
        for y in range(7, 12):
            for x in range(6, 11):
                if (x - 8) ** 2 + (y - 9) ** 2 <= 4:
                    cell.px[(y * 16 + x) * 4 + 3] = 0
        gem = hexc("e04040") if "red" in name else hexc("4080e0") if "blue" in name else hexc("f0a030")
        cell.rect(7, 4, 2, 2, gem)
        if name.startswith(("pendant", "locket")):
            for x in range(3, 13):
                cell.set(x, 2 + abs(x - 8) // 2, hexc("c8b070"))
    elif name == "chest":
        cell.rect(2, 5, 12, 9, hexc("8a5a2a"))
        cell.rect(2, 5, 12, 3, hexc("a06a34"))
        cell.rect(2, 8, 12, 1, hexc("e8c040"))
        cell.rect(7, 8, 2, 3, hexc("f0d860"))
    art.outline(cell, 0, 0)
    _put(img, gid, cell)


def _railing(img, gid, name):
    cell = Image(T, T)
    wood = hexc("8a8690") if name.startswith("balustrade") else hexc("7a5430")
    if name.endswith("_h"):
        cell.rect(0, 5, 16, 2, wood)
        for x in (1, 7, 13):
            cell.rect(x, 5, 2, 8, shade(wood, 0.8))
    elif name.endswith("_v"):
        cell.rect(7, 0, 2, 16, wood)
        for y in (1, 7, 13):
            cell.rect(5, y, 6, 2, shade(wood, 0.8))
    else:
        cell.rect(6, 3, 4, 10, wood)
    art.outline(cell, 0, 0)
    _put(img, gid, cell)


def dungeon_tileset():
    img = Image(COLUMNS * T, ROWS * T)
    floors = ["stone", "flagstone", "cave", "cobble", "marble", "ashen", "basalt", "dirt"]
    walls = ["castle", "stone", "brick", "cave"]
    for gid in range(1, COLUMNS * ROWS + 1):
        if gid in RESERVED or gid in PLAYER_CELLS or gid in TOWN_GIDS:
            continue
        row = (gid - 1) // COLUMNS
        ox, oy = _cell(img, gid)
        # Rows 0 and 4 to 7 are floors, rows 1 to 3 walls, the rest dungeon
        # clutter on floor: each row keeps one material so variants join.
        if row in (1, 2, 3):
            wall = art.wall_tile(walls[row % 4], walls[(row + 1) % 4])
            img.blit(wall, ox, oy)
        elif row in (0, 4, 5, 6, 7) or row >= 24:
            paint_ground(img, ox, oy, floors[(row + (gid % 3 == 0)) % len(floors)], gid)
        else:
            paint_ground(img, ox, oy, floors[row % len(floors)], gid)
            kinds = ["skull", "bone_pile", "pebbles", "crate", "barrel", "candle", "chain", "rune_stone", "moss_patch",
                     "mushroom", "crystal", "banner", "tombstone", "rubble", "cave_mushroom", "iron_spike"]
            if mix(gid, 5) % 3 != 0:
                img.blit(sprite(kinds[mix(gid) % len(kinds)], f"dungeon_{gid}"), ox, oy)
    _ground(img, 1, "stone")
    _ground(img, 130, "flagstone")
    _ground(img, 131, "flagstone", 3)
    ox, oy = _cell(img, 131)
    for i in range(5):
        img.set(ox + 3 + int(unit(131, i) * 10), oy + 3 + int(unit(131, i, 1) * 10), hexc("3a3630"))
    _put(img, 35, art.wall_tile("castle", "castle"))
    for gid, name in RESERVED.items():
        if name.startswith(("railing", "balustrade")):
            _railing(img, gid, name)
        elif name not in ("dungeon_floor", "dungeon_wall", "default_floor", "default_floor_decor"):
            _item(img, gid, name)
    _player(img)
    grounds = {"cobble": "cobble", "plaza": "plaza", "sand": "sand", "planks": "planks", "path": "dirt",
               "field": "field", "marble": "marble", "flagstone": "flagstone", "soil": "mud",
               "dark": "dark_planks", "quay": "castle"}
    for name, gid in TOWN.items():
        head = name.split("_")[0]
        variant = int(name.rsplit("_", 1)[1]) if name[-1].isdigit() else 0
        if name.startswith("roof_"):
            parts = name.split("_")
            piece = parts[2] if len(parts) > 2 else "fill"
            _roof(img, gid, "roof_" + parts[1], piece)
        elif name.startswith("wall_"):
            kind = name.split("_")[1]
            if kind == "shop":
                _front(img, gid, "plaster", sign=True)
            else:
                _front(img, gid, kind, window=name.endswith("window"))
        elif name.startswith("stall_"):
            _stall(img, gid, {"red": "b83a30", "blue": "3a5ab0", "green": "3a8a4a"}[name.split("_")[1]])
        elif name.startswith("market_awning"):
            _stall(img, gid, "b83a30" if name.endswith("red") else "3a5ab0")
        elif name in ("hedge",):
            _ground(img, gid, "hedge")
            ox, oy = _cell(img, gid)
            img.rect(ox, oy + 13, 16, 3, (0, 0, 0, 90))
        elif name in ("sea_wall",):
            _put(img, gid, art.wall_tile("castle", "castle"))
        elif head in grounds and not name.startswith(("sand_wall",)):
            _ground(img, gid, grounds[head], variant)
        else:
            _object(img, gid, name)
    return img
