"""Where each gid's art lies: the image and the cell of it, in the layout the
client's tile set registers. The map generator writes the editor's tilesets
from it, so a map opened in the tile-map editor shows the game's own art."""
import tile_art
from town import COLUMNS as DUNGEON_COLUMNS, ROWS as DUNGEON_ROWS

OUT = "tileset/outdoors/"

# (base gid, path, columns, rows, first source row); blob sheets are 11 x 5.
SHEETS = [
    (1, "tileset/dungeon_tileset.png", DUNGEON_COLUMNS, DUNGEON_ROWS, 0),
    (3910, OUT + "grass/GrassTile.png", 11, 5, 0),
    (5980, OUT + "mud/MudTile.png", 11, 5, 0),
    (6160, OUT + "volcano_ash/VolcanoAshTile.png", 11, 5, 0),
    (5800, OUT + "water/WaterTile.png", 11, 5, 0),
    (6960, OUT + "water/RedWaterTile.png", 11, 5, 0),
    (3970, OUT + "grass/GrassWall.png", 11, 5, 0),
    (4030, OUT + "walls/RockWall.png", 11, 5, 0),
    (6040, OUT + "mud/MudWall.png", 11, 5, 0),
    (6220, OUT + "volcano_ash/VolcanoAshWall.png", 11, 5, 0),
    (6280, OUT + "fairy_land/FairyLandTile.png", 11, 5, 0),
    (6340, OUT + "fairy_land/FairyLandWall.png", 11, 5, 0),
    (6400, OUT + "warped_forest/WarpedForestTile.png", 11, 5, 0),
    (6460, OUT + "warped_forest/WarpedForestWall.png", 11, 5, 0),
    (6540, OUT + "occultist/OccultistTile.png", 11, 5, 0),
    (6600, OUT + "occultist/OccultistWall.png", 11, 5, 0),
    (6680, OUT + "deep_sea/DeepSeaTile.png", 11, 5, 0),
    (6740, OUT + "deep_sea/DeepSeaWall.png", 11, 5, 0),
    (6800, OUT + "lava/LavaTile.png", 11, 5, 0),
    (6860, OUT + "lava/LavaWall.png", 11, 5, 0),
    (6930, "tileset/epic_holy_forge_64.png", 4, 4, 0),
    (5860, "tileset/DungeonWall.png", 13, 1, 0),
    (5920, "tileset/CastleWall.png", 13, 1, 0),
    (7100, "tileset/EgyptianWall.png", 13, 1, 0),
    (4090, OUT + "decor/RockCliff.png", 3, 6, 0),
    (4110, OUT + "decor/fence.png", 4, 5, 0),
    (4130, OUT + "decor/FlowerAndGrass.png", 9, 6, 0),
    (4200, OUT + "decor/stone and bush.png", 37, 26, 0),
    (5200, OUT + "decor/Giant_Tree.png", 26, 23, 1),
    (20000, OUT + "decor/Ship.png", 27, 23, 0),
    (13043, "tileset/vozavuzovo/surface/Graves.png", 4, 1, 0),
    (13185, "tileset/vozavuzovo/surface/BogWaterTile.png", 11, 5, 0),
]

WORLD = {6100: "world/wall_torch.png", 6103: "world/wall_torch_left.png", 6104: "world/wall_torch_right.png",
         6101: "world/doors_closed.png", 6102: "world/doors_open.png", 6112: "world/doors_closed.png",
         6113: "world/doors_open.png", 6105: "world/wooden_sign_front.png", 6106: "world/wooden_sign_back.png",
         6107: "world/wooden_sign_left.png", 6108: "world/wooden_sign_right.png", 6109: "world/stash.png",
         6114: "world/offer_altair.png", 6115: "world/summon_altair.png", 6116: "world/vine_wand.png",
         6110: "world/non_pvp_ground.png",
         6111: OUT + "bridge/wooden_bridge_rope_barrier_horizontal.png"}


def singles():
    """gid -> image path of every gid drawn from an image of its own (for a
    frame strip, its first frame)."""
    out = {2001: "world/stairs_down.png", 2002: "world/stairs_up.png", 2003: "world/portal.png"}
    for facing, up, down in (("north", 2004, 2007), ("east", 2005, 2008), ("south", 2006, 2009)):
        out[up] = f"world/stairs_up_{facing}.png"
        out[down] = f"world/stairs_down_{facing}.png"
    for gid, name in tile_art.UNDERWATER:
        out[gid] = f"tileset/underwater/{name}.png"
    out.update({3900: OUT + "dirt/DirtTile.png", 3901: OUT + "mud/MudFill.png",
                3902: OUT + "volcano_ash/VolcanoAshFill.png", 3903: OUT + "fairy_land/FairyLandFill.png",
                3904: OUT + "warped_forest/WarpedForestFill.png", 3905: OUT + "occultist/OccultistFill.png",
                3906: OUT + "deep_sea/DeepSeaFill.png", 3907: OUT + "lava/LavaFill.png",
                6920: OUT + "bridge/wooden_bridge.png", 6921: OUT + "bridge/jungle_hanging_bridge.png",
                6922: OUT + "bridge/jungle_hanging_bridge_horizontal.png",
                7120: OUT + "egyptian_ruins/SandstonePlaza.png", 7121: OUT + "egyptian_ruins/DesertPalm.png"})
    for i, part in enumerate(("vertical", "horizontal", "edge_left", "edge_right", "edge_top", "edge_bottom",
                              "corner_nw", "corner_ne", "corner_sw", "corner_se")):
        out[6950 + i] = f"{OUT}wooden_counter/wooden_counter_{part}.png"
    themes, _ = tile_art.read_themes()
    for t in themes:
        for gid, path in t["files"]:
            out[gid] = path
    ids = sorted(t["id"] for t in themes if t["id"] not in ("hadal_trench", "warped_forest", "occultist"))
    ids.append("north_sea")
    for k, cid in enumerate(ids):
        out[9600 + 128 * k] = f"{OUT}{cid}/{tile_art.pascal(cid)}Fill.png"
    out.update(WORLD)
    out[13354] = "tileset/vozavuzovo/surface/SoulBrazier.png"
    for gid, path, _ in tile_art.read_animated():
        out[gid] = path
    return out


def autotile_sheets():
    themes, _ = tile_art.read_themes()
    ids = sorted(t["id"] for t in themes if t["id"] not in ("hadal_trench", "warped_forest", "occultist"))
    ids.append("north_sea")
    out = []
    for k, cid in enumerate(ids):
        out.append((9601 + 128 * k, f"{OUT}{cid}/{tile_art.pascal(cid)}Tile.png", 11, 5, 0))
        out.append((9656 + 128 * k, f"{OUT}{cid}/{tile_art.pascal(cid)}Wall.png", 11, 5, 0))
    return out


def source_of(gid, _cache={}):
    """('sheet', base, path, columns, rows, first row) or ('single', path), or None."""
    if not _cache:
        _cache["singles"] = singles()
        _cache["sheets"] = SHEETS + autotile_sheets()
    if gid in _cache["singles"]:
        return ("single", _cache["singles"][gid])
    for base, path, cols, rows, first in _cache["sheets"]:
        if base <= gid < base + cols * rows:
            return ("sheet", base, path, cols, rows, first)
    return None
