#!/usr/bin/env python3
"""Builds the floor maps and zones documents of the content pack.

Each floor is described by a short JSON file under tools/mapgen/floors/
(areas, roads, buildings, walls, doors, water, stairs, portals, spawn nodes,
signs, offer altars and the hidden pockets they open, chests and what they
hold). This script turns every description into its map file and zones
file under assets/maps/ and writes the floor list
assets/import/dungeon_floors.json that names them. The output depends on the
descriptions alone, so running it twice gives the same bytes.

  tools/mapgen/mapgen.py           write the files
  tools/mapgen/mapgen.py --check   fail when a committed file differs
"""
import argparse
import json
import os
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "tile_art"))

import layout  # noqa: E402  the gid layout of the tile art
import rooms  # noqa: E402  interiors and underground floors from a room graph
from rooms import BLOB_CELL, Rng  # noqa: E402
from town import TOWN  # noqa: E402
import towns  # noqa: E402  land towns grown from a seed
FLOORS_DIR = pathlib.Path(__file__).resolve().parent / "floors"
FLOOR_LIST = "assets/import/dungeon_floors.json"

# Stair gids by direction and facing; west is the plain pair.
STAIR_GIDS = {
    ("up", "north"): 2004, ("up", "east"): 2005, ("up", "south"): 2006, ("up", "west"): 2002,
    ("down", "north"): 2007, ("down", "east"): 2008, ("down", "south"): 2009, ("down", "west"): 2001,
}
PORTAL_GID = 2003
DOOR_CLOSED = 6101
# Closed and open doors, of both door pictures.
DOOR_GIDS = (6101, 6102, 6112, 6113)
STONE_TOP = 4767
STONE_BOTTOM = 4804
SIGN_GIDS = {"north": 6105, "south": 6106, "east": 6107, "west": 6108}
OFFER_ALTAR_GIDS = (6114, 13063)
CHEST_GID = 854
LAYERS = ("ground", "obstacles", "items", "overlay")

GRASS_BASE, ROCK_WALL, WATER_BASE, TREE, FLOWERS = 3910, 4030, 5800, 5200, 4130
# Lava lies on the ground layer like water and, like water, nobody walks it
# (the collision table marks its gids).
LAVA_BASE = 6800
# The haunted land's bog: water nobody wades, joined at its edges like water.
BOG_BASE = 13185


def is_liquid(t):
    return (WATER_BASE <= t <= WATER_BASE + 54 or LAVA_BASE <= t <= LAVA_BASE + 54
            or BOG_BASE <= t <= BOG_BASE + 54)
# The descriptions' ground words: plain ground, cobbles, plaza stone, sand,
# planks and dark stone, laid with the town pieces of the tile art (each in
# variants, so a street does not repeat one tile).
GROUND_PIECES = {3901: ["cobble_0", "cobble_1", "cobble_2", "cobble_3"], 3902: ["plaza_0", "plaza_1"],
                 3903: ["sand_0", "sand_1"], 3904: ["planks_0", "planks_1"], 3905: ["flagstone_0", "flagstone_1"]}


def cell_hash(seed, x, y):
    h = (seed * 0x9E3779B1 + x * 0x85EBCA77 + y * 0xC2B2AE3D) & 0xFFFFFFFF
    h ^= h >> 15
    h = (h * 0x2C1B3C6D) & 0xFFFFFFFF
    h ^= h >> 12
    return h


class Floor:
    def __init__(self, desc):
        self.desc = desc
        self.w = desc["width"]
        self.h = desc["height"]
        self.layers = {name: [[0] * self.w for _ in range(self.h)] for name in LAYERS}
        self.zones = [[-1] * self.w for _ in range(self.h)]
        self.rng = Rng(desc["id"])
        # Tiles where decor (props, scattered blockers, trees) was set down.
        self.decor = set()

    def inside(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h

    def put(self, layer, x, y, gid):
        if not self.inside(x, y):
            raise SystemExit(f"floor {self.desc['id']}: ({x}, {y}) lies outside the map")
        self.layers[layer][y][x] = gid

    def rect(self, layer, r, gid):
        gid = TOWN[gid] if isinstance(gid, str) else gid
        x0, y0, w, h = r
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.put(layer, x, y, gid)

    def line(self, layer, a, b, gid, width=1):
        (x0, y0), (x1, y1) = a, b
        if x0 != x1 and y0 != y1:
            raise SystemExit(f"floor {self.desc['id']}: line {a} to {b} is not straight")
        for y in range(min(y0, y1), max(y0, y1) + 1):
            for x in range(min(x0, x1), max(x0, x1) + 1):
                for k in range(width):
                    if x0 == x1:
                        self.put(layer, x + k, y, gid)
                    else:
                        self.put(layer, x, y + k, gid)

    def road(self, r):
        # An L: along x at the start's row, then along y at the end's column.
        (x0, y0), (x1, y1) = r["from"], r["to"]
        width, gid = r.get("width", 3), r["ground"]
        self.line("ground", (x0, y0), (x1, y0), gid, width)
        self.line("ground", (x1, y0), (x1, y1), gid, width)

    def walkable(self, x, y):
        return (self.inside(x, y) and self.layers["obstacles"][y][x] == 0 and self.layers["ground"][y][x] > 0
                and not is_liquid(self.layers["ground"][y][x]) and self.layers["items"][y][x] == 0)

    def build(self):
        d = self.desc
        self.rect("ground", (0, 0, self.w, self.h), d["ground"])
        for a in d.get("areas", []):
            self.rect("ground", a["rect"], a["ground"])
        for r in d.get("roads", []):
            self.road(r)
        for water in d.get("water", []):
            self.rect("ground", water["rect"], water["gid"])
        border = d.get("border")
        if border:
            t, gid = border["thickness"], border["gid"]
            for y in range(self.h):
                for x in range(self.w):
                    if x < t or y < t or x >= self.w - t or y >= self.h - t:
                        self.put("obstacles", x, y, gid)
        if d.get("rooms"):
            rooms.lay(self, d["rooms"])
        for coast in d.get("coasts", []):
            self.coast(coast)
        for drop in d.get("overlooks", []):
            self.overlook(drop)
        for pond in d.get("ponds", []):
            self.pond(pond)
        for path in d.get("paths", []):
            self.path(path)
        for b in d.get("buildings", []):
            x0, y0, w, h = b["rect"]
            self.rect("ground", (x0 + 1, y0 + 1, w - 2, h - 2), b["floor"])
            self.line("obstacles", (x0, y0), (x0 + w - 1, y0), b["wall"])
            self.line("obstacles", (x0, y0 + h - 1), (x0 + w - 1, y0 + h - 1), b["wall"])
            self.line("obstacles", (x0, y0), (x0, y0 + h - 1), b["wall"])
            self.line("obstacles", (x0 + w - 1, y0), (x0 + w - 1, y0 + h - 1), b["wall"])
            for door in b.get("doors", []):
                self.put("obstacles", door[0], door[1], DOOR_CLOSED)
        for house in d.get("houses", []):
            self.house(house)
        for garden in d.get("gardens", []):
            self.garden(garden)
        for wall in d.get("walls", []):
            self.line("obstacles", wall["from"], wall["to"], wall["gid"])
            for door in wall.get("doors", []):
                self.put("obstacles", door[0], door[1], DOOR_CLOSED)
            for gap in wall.get("gaps", []):
                self.put("obstacles", gap[0], gap[1], 0)
        for o in d.get("obstacles", []):
            if "rect" in o:
                self.rect("obstacles", o["rect"], o["gid"])
            else:
                self.put("obstacles", o["at"][0], o["at"][1], o["gid"])
        for o in d.get("overlay", []):
            self.rect("overlay", o["rect"], o["gid"])
        for i in d.get("items", []):
            self.put("items", i["at"][0], i["at"][1], i["gid"])
        for s in d.get("stairs", []):
            x, y = s["at"]
            if s.get("kind", "stair") == "teleport":
                self.put("items", x, y, PORTAL_GID)
            else:
                self.put("items", x, y, STAIR_GIDS[(s["dir"], s.get("facing", "west"))])
        for stone in d.get("teleportStones", []):
            x, y = stone["at"]
            self.put("items", x, y - 1, STONE_TOP)
            self.put("items", x, y, STONE_BOTTOM)
        for sign in d.get("signs", []):
            self.put("items", sign["at"][0], sign["at"][1], SIGN_GIDS[sign["facing"]])
        for altar in d.get("altars", []):
            gid = altar.get("gid", OFFER_ALTAR_GIDS[0])
            if gid not in OFFER_ALTAR_GIDS:
                raise SystemExit(f"floor {d['id']}: altar {altar['at']} has gid {gid}, not an offer altar's")
            self.put("items", altar["at"][0], altar["at"][1], gid)
        for chest in d.get("chests", []):
            x, y = chest["at"]
            if not self.walkable(x, y):
                raise SystemExit(f"floor {d['id']}: chest {chest['at']} stands on no free tile")
            self.put("items", x, y, CHEST_GID)
        # A wall line that runs into the sea ends at the shore.
        for y in range(self.h):
            for x in range(self.w):
                if 5800 <= self.layers["ground"][y][x] <= 5854 and self.layers["obstacles"][y][x] in (4030, 5920):
                    self.layers["obstacles"][y][x] = 0
        for prop in d.get("props", []):
            self.prop(prop)
        for t in d.get("trees", []):
            self.scatter(t)
        for wood in d.get("woods", []):
            self.wood(wood)
        self.clear_door_fronts()
        self.dress()
        for z in d.get("zoneAreas", []):
            x0, y0, w, h = z["rect"]
            for y in range(y0, y0 + h):
                for x in range(x0, x0 + w):
                    if self.walkable(x, y):
                        self.zones[y][x] = z["zone"]

    def coast(self, c):
        """Sea from one side of the map up to a wavy shoreline; keepLand
        rectangles (quays) stay land, and a wall never stands in the sea."""
        side, line, amp = c["side"], c["line"], c.get("amplitude", 4)
        keep = c.get("keepLand", [])
        span = c.get("span", [0, self.w if side in ("south", "north") else self.h])
        rise = c.get("rise", 0)
        import math
        for t in range(self.w if side in ("south", "north") else self.h):
            edge = line + amp * math.sin(t / 7.0) + amp * 0.6 * math.sin(t / 3.1 + 1.3)
            if t < span[0]:
                edge -= rise * (span[0] - t)
            if t > span[1]:
                edge += rise * (t - span[1])
            for u in range(self.h if side in ("south", "north") else self.w):
                x, y = (t, u) if side in ("south", "north") else (u, t)
                deep = (u > edge) if side in ("south", "east") else (u < edge)
                if not deep or any(kx <= x < kx + kw and ky <= y < ky + kh for kx, ky, kw, kh in keep):
                    continue
                self.layers["ground"][y][x] = 5812
                self.layers["obstacles"][y][x] = 0

    def overlook(self, o):
        """The floor ends in an open edge with the floor below in view: no
        ground from a wavy edge to the map's side, and a railing along the
        last row of ground so nobody walks off."""
        import math
        side, line, amp = o["side"], o["line"], o.get("amplitude", 3)
        gaps = o.get("keep", [])
        for x in range(self.w):
            edge = int(line + amp * math.sin(x / 6.0) + amp * 0.5 * math.sin(x / 2.7 + 0.7))
            if any(kx <= x < kx + kw for kx, kw in gaps):
                continue
            for y in range(self.h):
                if (y > edge) if side == "south" else (y < edge):
                    self.layers["ground"][y][x] = 0
                    self.layers["obstacles"][y][x] = 0
            rail = edge if side == "south" else edge
            if 0 <= rail < self.h and self.layers["ground"][rail][x] != 0:
                self.layers["obstacles"][rail][x] = 2

    def pond(self, p):
        cx, cy, rx, ry = p["ellipse"]
        for y in range(cy - ry, cy + ry + 1):
            for x in range(cx - rx, cx + rx + 1):
                if self.inside(x, y) and ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1:
                    self.layers["ground"][y][x] = 5812

    def path(self, p):
        """A street through waypoints, any direction, with a little sway so
        it winds; its width is a round brush."""
        import math
        pts, width, gid = p["points"], p.get("width", 2), p["ground"]
        sway = p.get("sway", 1.0)
        r = width / 2.0
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            n = max(abs(x1 - x0), abs(y1 - y0)) * 2 + 1
            length = max(1.0, math.hypot(x1 - x0, y1 - y0))
            nx, ny = -(y1 - y0) / length, (x1 - x0) / length
            for i in range(n + 1):
                t = i / n
                off = sway * math.sin(t * math.pi) * math.sin(t * 7.0 + x0 * 0.3)
                cx, cy = x0 + (x1 - x0) * t + nx * off, y0 + (y1 - y0) * t + ny * off
                for y in range(int(cy - r - 1), int(cy + r + 2)):
                    for x in range(int(cx - r - 1), int(cx + r + 2)):
                        if self.inside(x, y) and (x + 0.5 - cx - 0.5) ** 2 + (y + 0.5 - cy - 0.5) ** 2 <= r * r + 0.25:
                            if not 5800 <= self.layers["ground"][y][x] <= 5854 or p.get("bridge"):
                                self.layers["ground"][y][x] = gid

    def house(self, b):
        """A house cut open from above: roof along the back and the sides, the
        front wall with windows and the door along the bottom, the floor
        inside. The outline blocks, as a building's walls do."""
        x0, y0, w, h = b["rect"]
        roof, front = b.get("roof", "red"), b.get("front", "plaster")
        self.rect("ground", (x0 + 1, y0 + 2, w - 2, h - 3), b.get("floor", 3904))
        for x in range(x0, x0 + w):
            self.put("obstacles", x, y0, TOWN[f"roof_{roof}_ridge"])
            self.put("obstacles", x, y0 + 1, TOWN[f"roof_{roof}_eave"] if 0 < x - x0 < w - 1 else TOWN[f"roof_{roof}"])
            window = (x - x0) % 3 == 1 and 0 < x - x0 < w - 1
            self.put("obstacles", x, y0 + h - 1, TOWN[f"wall_{front}_window" if window else f"wall_{front}"])
        for y in range(y0 + 1, y0 + h - 1):
            self.put("obstacles", x0, y, TOWN[f"roof_{roof}_left"])
            self.put("obstacles", x0 + w - 1, y, TOWN[f"roof_{roof}_right"])
        if b.get("chimney"):
            self.put("obstacles", x0 + w - 3, y0, TOWN["chimney"])
        if b.get("shopSign"):
            sx = b["doors"][0][0] + 1 if b.get("doors") else x0 + 1
            self.put("obstacles", sx, y0 + h - 1, TOWN["wall_shop_sign"])
        for door in b.get("doors", []):
            self.put("obstacles", door[0], door[1], DOOR_CLOSED)

    def garden(self, g):
        """A fenced plot with rows of crops and a gap to walk in by."""
        x0, y0, w, h = g["rect"]
        self.rect("ground", (x0 + 1, y0 + 1, w - 2, h - 2), TOWN["soil"])
        for x in range(x0, x0 + w):
            self.put("obstacles", x, y0, 4110 + (x - x0) % 2)
            self.put("obstacles", x, y0 + h - 1, 4110 + (x - x0) % 2)
        for y in range(y0 + 1, y0 + h - 1):
            self.put("obstacles", x0, y, 4114)
            self.put("obstacles", x0 + w - 1, y, 4114)
        gx, gy = g.get("gate", [x0 + w // 2, y0 + h - 1])
        self.put("obstacles", gx, gy, 0)
        crop = TOWN[g.get("crop", "garden_row")]
        for y in range(y0 + 2, y0 + h - 2, 2):
            for x in range(x0 + 2, x0 + w - 2):
                self.put("obstacles", x, y, crop)

    def prop(self, p):
        """Street furniture that blocks: stalls, crates, wells, lamps."""
        gid = TOWN[p["piece"]] if "piece" in p else p["gid"]
        if "at" in p:
            self.put("obstacles", p["at"][0], p["at"][1], gid)
            self.decor.add((p["at"][0], p["at"][1]))
            return
        x0, y0, w, h = p["rect"]
        step = p.get("every", 1)
        for y in range(y0, y0 + h, step):
            for x in range(x0, x0 + w, step):
                if self.walkable(x, y):
                    self.put("obstacles", x, y, gid)
                    self.decor.add((x, y))

    def wood(self, t):
        """Trees in clumps: a coarse noise decides where the wood is thick, a
        fine hash where each tree stands; no two trunks touch."""
        x0, y0, w, h = t["rect"]
        keep = t.get("keepClear", [])
        density = t.get("density", 0.25)
        seed = t.get("seed", 1)
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                if not self.walkable(x, y) or not (GRASS_BASE <= self.layers["ground"][y][x] <= GRASS_BASE + 54):
                    continue
                if any(kx <= x < kx + kw and ky <= y < ky + kh for kx, ky, kw, kh in keep):
                    continue
                clump = cell_hash(seed, x // 6, y // 6) % 100 / 100.0
                if clump > density * 2.2 or cell_hash(seed + 1, x, y) % 100 >= 45:
                    continue
                if any(self.inside(x + dx, y + dy) and self.layers["obstacles"][y + dy][x + dx] == TREE
                       for dx in (-1, 0, 1) for dy in (-2, -1, 0, 1, 2)):
                    continue
                self.put("obstacles", x, y, TREE)
                self.decor.add((x, y))

    def clear_door_fronts(self):
        """A door is walked through: a prop, a crate or a tree put down on
        the tile just inside or outside it is taken away again. Walls and
        roofs stay; only what was set down as decor goes."""
        o = self.layers["obstacles"]
        for y in range(self.h):
            for x in range(self.w):
                if o[y][x] not in DOOR_GIDS and self.layers["overlay"][y][x] not in DOOR_GIDS:
                    continue
                for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0)):
                    fx, fy = x + dx, y + dy
                    if (fx, fy) in self.decor and self.inside(fx, fy):
                        o[fy][fx] = 0
                        self.decor.discard((fx, fy))

    def dress(self):
        """Lays the art over the plan: streets in their variants, grass and
        water edges joined through the blob sheets (water keeps its sand
        shore), rock walls joined to their neighbours, castle walls with
        windows, trees with a crown over the overlay, and meadow flowers.
        Only gids change: what blocks, what is water and what is walkable
        stays as the plan made it."""
        g, o, v = self.layers["ground"], self.layers["obstacles"], self.layers["overlay"]
        seed = self.desc["id"] & 0xFFFF
        for y in range(self.h):
            for x in range(self.w):
                pieces = GROUND_PIECES.get(g[y][x])
                if pieces:
                    g[y][x] = TOWN[pieces[cell_hash(seed, x, y) % len(pieces)]]

        def mask(grid, x, y, same, outside):
            m = 0
            for bit, (dx, dy) in ((8, (0, -1)), (4, (1, 0)), (2, (0, 1)), (1, (-1, 0))):
                nx, ny = x + dx, y + dy
                inside = 0 <= nx < self.w and 0 <= ny < self.h
                if (same(grid[ny][nx]) if inside else outside):
                    m |= bit
            return m

        def is_grass(t):
            return GRASS_BASE <= t <= GRASS_BASE + 54 or FLOWERS <= t < FLOWERS + 54

        def is_water(t):
            return WATER_BASE <= t <= WATER_BASE + 54

        def is_lava(t):
            return LAVA_BASE <= t <= LAVA_BASE + 54

        def is_bog(t):
            return BOG_BASE <= t <= BOG_BASE + 54

        def is_wall(t):
            return ROCK_WALL <= t <= ROCK_WALL + 54 or 6101 <= t <= 6102

        plan_g = [row[:] for row in g]
        plan_o = [row[:] for row in o]
        for y in range(self.h):
            for x in range(self.w):
                t = plan_g[y][x]
                if t == GRASS_BASE + 12:
                    g[y][x] = GRASS_BASE + BLOB_CELL[mask(plan_g, x, y, is_grass, True)]
                elif is_water(t):
                    g[y][x] = WATER_BASE + BLOB_CELL[mask(plan_g, x, y, is_water, True)]
                elif is_lava(t):
                    g[y][x] = LAVA_BASE + BLOB_CELL[mask(plan_g, x, y, is_lava, True)]
                elif is_bog(t):
                    g[y][x] = BOG_BASE + BLOB_CELL[mask(plan_g, x, y, is_bog, True)]
                w = plan_o[y][x]
                if w == ROCK_WALL:
                    o[y][x] = ROCK_WALL + BLOB_CELL[mask(plan_o, x, y, is_wall, True)]
                elif w == 5920 and cell_hash(seed + 7, x, y) % 6 == 0:
                    o[y][x] = 5921
        # Meadow flowers where grass is all around, so a field does not repeat.
        for y in range(1, self.h - 1):
            for x in range(1, self.w - 1):
                if g[y][x] != GRASS_BASE + 12 or cell_hash(seed + 3, x, y) % 9 != 0:
                    continue
                if all(is_grass(plan_g[y + dy][x + dx]) and not is_water(plan_g[y + dy][x + dx])
                       for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                    g[y][x] = FLOWERS + cell_hash(seed + 5, x, y) % 54
        # Trees: the trunk keeps the planned tile, the crown spreads over the
        # overlay where it is free.
        for y in range(self.h):
            for x in range(self.w):
                if plan_o[y][x] != TREE:
                    continue
                k = cell_hash(seed + 11, x, y) % 56
                col, row = 3 * (k % 8), 3 * (k // 8)
                o[y][x] = TREE + 26 * (row + 2) + col + 1
                for dy in range(3):
                    for dx in range(3):
                        if (dx, dy) == (1, 2):
                            continue
                        cx, cy = x - 1 + dx, y - 2 + dy
                        if 0 <= cx < self.w and 0 <= cy < self.h and v[cy][cx] == 0 and o[cy][cx] != TREE:
                            v[cy][cx] = TREE + 26 * (row + dy) + col + dx

    def scatter(self, t):
        # Blocking decor on free ground, kept off roads, doors and the keep-clear rectangles.
        x0, y0, w, h = t["rect"]
        keep = t.get("keepClear", [])
        placed = 0
        for _ in range(t["count"] * 20):
            if placed == t["count"]:
                break
            x, y = x0 + self.rng.below(w), y0 + self.rng.below(h)
            if not self.walkable(x, y) or self.layers["ground"][y][x] != self.desc["ground"]:
                continue
            if any(kx <= x < kx + kw and ky <= y < ky + kh for kx, ky, kw, kh in keep):
                continue
            self.put("obstacles", x, y, t["gid"])
            self.decor.add((x, y))
            placed += 1

    def spawn_nodes(self):
        nodes = []
        for s in self.desc.get("spawns", []):
            node = {"x": s["at"][0], "y": s["at"][1], "creatureId": s["creatureId"]}
            if "cooldownSeconds" in s:
                node["cooldownSeconds"] = s["cooldownSeconds"]
            nodes.append(node)
        for area in self.desc.get("spawnAreas", []):
            x0, y0, w, h = area["rect"]
            ids = area["creatureIds"]
            taken = {(n["x"], n["y"]) for n in nodes}
            # "spacing": no two nodes of the area nearer than this (in tiles, either
            # way), so a newcomer walking in meets one or two creatures, not a crowd.
            spacing = area.get("spacing", 1)
            mine = []
            placed = 0
            for _ in range(area["count"] * 200):
                if placed == area["count"]:
                    break
                x, y = x0 + self.rng.below(w), y0 + self.rng.below(h)
                if (x, y) in taken or not self.walkable(x, y):
                    continue
                if any(max(abs(x - mx), abs(y - my)) < spacing for mx, my in mine):
                    continue
                taken.add((x, y))
                mine.append((x, y))
                node = {"x": x, "y": y, "creatureId": ids[placed % len(ids)]}
                if "cooldownSeconds" in area:
                    node["cooldownSeconds"] = area["cooldownSeconds"]
                nodes.append(node)
                placed += 1
            if placed < area["count"]:
                raise SystemExit(f"floor {self.desc['id']}: spawn area {area['rect']} has room for {placed} nodes")
        return nodes

    def zones_document(self):
        signs = []
        for s in self.desc.get("signs", []):
            sign = {"x": s["at"][0], "y": s["at"][1], "facing": s["facing"], "message": s["message"]}
            if "lore" in s:
                sign["lore"] = s["lore"]
            signs.append(sign)
        doc = {"width": self.w, "height": self.h, "zones": [z for row in self.zones for z in row],
               "spawns": self.spawn_nodes(), "signs": signs, "offerAltairs": self.offer_altars(),
               "summonAltairs": []}
        if self.desc.get("hiddenPockets"):
            doc["hiddenPockets"] = self.hidden_pockets()
        if self.desc.get("chests"):
            doc["chests"] = self.chests()
        return doc

    def chests(self):
        """What each chest holds, beside the chest tile in the items layer;
        a chest must be stood beside to be opened, so one walled in on all
        four sides is a fault of its description."""
        out = []
        for c in self.desc.get("chests", []):
            x, y = c["at"]
            if not any(self.walkable(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                raise SystemExit(f"floor {self.desc['id']}: chest {c['at']} has no free tile beside it")
            items = [{"itemClassId": i["itemClassId"], "count": i.get("count", 1)} for i in c.get("items", [])]
            if not items or any(i["count"] < 1 for i in items):
                raise SystemExit(f"floor {self.desc['id']}: chest {c['at']} holds nothing")
            out.append({"x": x, "y": y, "items": items})
        return out

    def hidden_pockets(self):
        out = []
        for p in self.desc.get("hiddenPockets", []):
            x0, y0, w, h = p["rect"]
            for key in ("landing", "exit"):
                x, y = p[key]
                if not (x0 <= x < x0 + w and y0 <= y < y0 + h) or not self.walkable(x, y):
                    raise SystemExit(f"floor {self.desc['id']}: pocket {p['id']!r} {key} {p[key]} is no free tile "
                                     "inside its rect")
            back = {"x": p["returnTo"][0], "y": p["returnTo"][1]}
            if len(p["returnTo"]) > 2:
                back["floor"] = p["returnTo"][2]
            elif not self.walkable(back["x"], back["y"]) or (x0 <= back["x"] < x0 + w and y0 <= back["y"] < y0 + h):
                raise SystemExit(f"floor {self.desc['id']}: pocket {p['id']!r} returns to {p['returnTo']}, "
                                 "no free tile outside it")
            entry = {"id": p["id"], "name": p.get("name", p["id"]), "rect": p["rect"], "landing": p["landing"],
                     "exit": p["exit"], "returnTo": back}
            for key in ("xpBonusPct", "durationSeconds", "maxOccupants"):
                if key in p:
                    entry[key] = p[key]
            out.append(entry)
        return out

    def offer_altars(self):
        pockets = {p["id"]: p for p in self.desc.get("hiddenPockets", [])}
        out = []
        for a in self.desc.get("altars", []):
            to_floor = a.get("toFloor", self.desc["id"])
            entry = {"x": a["at"][0], "y": a["at"][1], "itemIds": a.get("itemIds", []),
                     "keyItemIds": a.get("keyItemIds", []), "toX": a["to"][0], "toY": a["to"][1],
                     "toFloor": to_floor}
            if not entry["itemIds"] and not entry["keyItemIds"]:
                raise SystemExit(f"floor {self.desc['id']}: altar {a['at']} asks for nothing")
            if to_floor == self.desc["id"] and not self.walkable(*a["to"]):
                raise SystemExit(f"floor {self.desc['id']}: altar {a['at']} leads to a blocked tile {a['to']}")
            if "pocket" in a:
                # A pocket on another floor is that floor's to check; this
                # floor's must hold the altar's destination.
                pocket = pockets.get(a["pocket"])
                if to_floor == self.desc["id"]:
                    if pocket is None:
                        raise SystemExit(f"floor {self.desc['id']}: altar {a['at']} opens no pocket {a['pocket']!r}")
                    x0, y0, w, h = pocket["rect"]
                    if not (x0 <= a["to"][0] < x0 + w and y0 <= a["to"][1] < y0 + h):
                        raise SystemExit(f"floor {self.desc['id']}: altar {a['at']} lands outside {a['pocket']!r}")
                entry["pocketId"] = a["pocket"]
            out.append(entry)
        return out


def rows_text(rows):
    return ",\n".join(",".join(str(v) for v in row) for row in rows)


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path} is not a PNG")
    return struct.unpack(">II", data[16:24])


def editor_tilesets(floor, map_rel):
    """The tile-map editor's tilesets for the gids the floor uses: one per
    sheet at its base gid, and image collections for runs of gids drawn
    from images of their own. A gid is found in the tileset with the highest
    first gid at or below it, so no tileset may start between a run's start
    and its gids."""
    images = os.path.relpath(ROOT / "assets" / "images", (ROOT / map_rel).parent).replace(os.sep, "/")
    used = sorted({t for name in LAYERS for row in floor.layers[name] for t in row if t > 0})
    sheets = {}
    single = []
    for gid in used:
        src = layout.source_of(gid)
        if src is None:
            continue
        if src[0] == "sheet":
            _, base, path, cols, rows, first = src
            sheets[base - first * cols] = (path, cols, rows + first)
        else:
            single.append((gid, src[1]))
    # A frame strip (torches, lamps, fires) is a sheet of its frames with the
    # editor's animation on its first, so the editor draws one frame, not the strip.
    strips = {}
    for gid, path in single:
        w, h = png_size(ROOT / "assets" / "images" / path)
        if h == 16 and w > 16 and w % 16 == 0:
            strips[gid] = (path, w // 16)
    single = [(gid, path) for gid, path in single if gid not in strips]
    firsts = sorted(set(sheets) | set(strips))
    runs = []
    for gid, path in single:
        if runs and not any(runs[-1][0] < f <= gid for f in firsts):
            runs[-1][1].append((gid, path))
        else:
            runs.append((gid, [(gid, path)]))
    out = []
    for first in sorted(sheets):
        path, cols, rows = sheets[first]
        out.append({"firstgid": first, "name": path.rsplit("/", 1)[1][:-4], "image": f"{images}/{path}",
                    "imagewidth": cols * 16, "imageheight": rows * 16, "columns": cols, "tilecount": cols * rows,
                    "tilewidth": 16, "tileheight": 16, "margin": 0, "spacing": 0})
    for gid, (path, frames) in strips.items():
        out.append({"firstgid": gid, "name": path.rsplit("/", 1)[1][:-4], "image": f"{images}/{path}",
                    "imagewidth": frames * 16, "imageheight": 16, "columns": frames, "tilecount": frames,
                    "tilewidth": 16, "tileheight": 16, "margin": 0, "spacing": 0,
                    "tiles": [{"id": 0, "animation": [{"tileid": i, "duration": 200} for i in range(frames)]}]})
    for start, tiles in runs:
        entries = []
        for gid, path in tiles:
            w, h = png_size(ROOT / "assets" / "images" / path)
            entries.append({"id": gid - start, "image": f"{images}/{path}", "imagewidth": w, "imageheight": h})
        out.append({"firstgid": start, "name": f"images_{start}", "columns": 0, "tilecount": len(entries),
                    "tilewidth": 16, "tileheight": 16, "margin": 0, "spacing": 0,
                    "grid": {"orientation": "orthogonal", "width": 1, "height": 1}, "tiles": entries})
    return sorted(out, key=lambda t: t["firstgid"])


def map_text(floor):
    """The editor's JSON export format with the keys our reader uses beside
    its own: every layer has its name, class and type."""
    head = {"type": "map", "version": "1.8", "tiledversion": "1.8.2", "orientation": "orthogonal",
            "renderorder": "right-down", "width": floor.w, "height": floor.h, "tilewidth": 16, "tileheight": 16,
            "infinite": False, "nextlayerid": len(LAYERS) + 1, "nextobjectid": 1}
    parts = [json.dumps(head)[:-1] + ","]
    parts.append('"tilesets": [\n' + ",\n".join(json.dumps(t) for t in editor_tilesets(floor, floor.desc["map"])) +
                 "\n],")
    parts.append('"layers": [')
    layers = []
    for i, name in enumerate(LAYERS):
        layers.append('{"id": %d, "name": "%s", "class": "%s", "type": "tilelayer", "x": 0, "y": 0, "width": %d, '
                      '"height": %d, "opacity": 1, "visible": true, "data": [\n%s\n]}'
                      % (i + 1, name, name, floor.w, floor.h, rows_text(floor.layers[name])))
    parts.append(",\n".join(layers))
    parts.append("]}\n")
    return "\n".join(parts)


def zones_text(floor):
    doc = floor.zones_document()
    zones = doc.pop("zones")
    lines = ['{"width": %d, "height": %d,' % (doc["width"], doc["height"])]
    for key in ("spawns", "signs", "offerAltairs", "summonAltairs", "hiddenPockets", "chests"):
        if key not in doc:
            continue
        entries = [json.dumps(e) for e in doc[key]]
        body = ("\n  " + ",\n  ".join(entries) + "\n ") if entries else ""
        lines.append(' "%s": [%s],' % (key, body))
    if any(z != -1 for z in zones):
        zone_rows = [zones[y * floor.w:(y + 1) * floor.w] for y in range(floor.h)]
        lines.append(' "zones": [\n' + rows_text(zone_rows) + "\n]")
    else:
        # Without zone data every tile reads as no zone.
        lines[-1] = lines[-1].rstrip(",")
    return "\n".join(lines) + "\n}\n"


def resolve_links(descs):
    ends = {}
    for d in descs:
        for s in d.get("stairs", []):
            if "link" in s:
                ends.setdefault(s["link"], []).append((d["id"], s))
    for name, pair in ends.items():
        if len(pair) != 2:
            raise SystemExit(f"stair link {name!r} has {len(pair)} ends, not 2")
    return ends


def floor_entry(d, ends):
    stairs = []
    for s in d.get("stairs", []):
        entry = {"x": s["at"][0], "y": s["at"][1], "dir": s["dir"]}
        if "link" in s:
            (fa, sa), (fb, sb) = ends[s["link"]]
            other_floor, other = (fb, sb) if sa is s else (fa, sa)
            entry.update({"toFloor": other_floor, "toX": other["at"][0], "toY": other["at"][1]})
        else:
            entry.update({"toFloor": -1000, "toX": 0, "toY": 0})
        if s.get("kind", "stair") != "stair":
            entry["kind"] = s["kind"]
        if "opensInstance" in s:
            entry["opensInstance"] = s["opensInstance"]
        if s.get("kind", "stair") == "stair":
            entry["facing"] = s.get("facing", "west")
        stairs.append(entry)
    out = {"id": d["id"], "name": d["name"], "map": d["map"], "zones": d["zones"], "creatures": d.get("creatures", []),
           "stairs": stairs, "start": {"x": d["start"][0], "y": d["start"][1]}}
    if d.get("levelGates"):
        out["levelGates"] = d["levelGates"]
    if d.get("indoor"):
        out["indoor"] = True
    # Each building and house is under a roof, walls and door included: the
    # client keeps the open sky's critters and rain out of it.
    roofed = [b["rect"] for b in d.get("buildings", []) + d.get("houses", [])]
    if roofed and not d.get("indoor"):
        out["indoorAreas"] = [{"x": x, "y": y, "width": w, "height": h} for x, y, w, h in roofed]
    if d.get("teleportStones"):
        out["teleportStones"] = [{"id": s["id"], "name": s["name"], "goldPrice": s["goldPrice"],
                                  "x": s["at"][0], "y": s["at"][1]} for s in d["teleportStones"]]
    return out


def build_all():
    descs = sorted((towns.expand(json.loads(p.read_text())) for p in FLOORS_DIR.glob("*.json")), key=lambda d: d["id"])
    ends = resolve_links(descs)
    files = {}
    for d in descs:
        floor = Floor(d)
        floor.build()
        towns.finish(floor)
        files[d["map"]] = map_text(floor)
        files[d["zones"]] = zones_text(floor)
    floor_list = {"configVersion": 1, "stairDownId": 2001, "stairUpId": 2002, "cityFloorId": 100,
                  "floors": [floor_entry(d, ends) for d in descs]}
    files[FLOOR_LIST] = json.dumps(floor_list, indent=2) + "\n"
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="fail when a committed file is not current")
    args = parser.parse_args()
    files = build_all()
    stale = []
    for rel, text in files.items():
        path = ROOT / rel
        if args.check:
            if not path.exists() or path.read_text() != text:
                stale.append(rel)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
    if stale:
        print("Out of date (run tools/mapgen/mapgen.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
