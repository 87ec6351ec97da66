"""Interiors and underground floors from a room graph.

A floor description with a "rooms" entry is laid out here before the rest of
its description: rock everywhere, then rooms of different sizes (halls, side
rooms and, below ground, caverns with ragged walls) joined by corridors and
doors, dressed with pillars, furniture along the walls, altars, bones, pools
and lights. Every place the description or the program names (the arrival,
stairs, signs, altars and where they lead, chests, spawns, spawn areas and the
NPCs standing on the floor and the waygates' landings) gets a room around it
with a lamp beside it, and the corridors from the arrival to the quest master,
the stairs down and the passages are the widest and best lit. The hidden
pockets' own rooms ("keep") are left to the description. Blocking pieces go
only where every open tile stays joined to the arrival; the layout is checked
for it before it is written. The same seed lays the same floor.

  "rooms": {"seed": 7, "theme": "crypt", "open": 0.32, "keep": [[x, y, w, h]], "rock": sheet gid,
            "halls": [{"rect": [x, y, w, h], "floor": gid, "plain": true,
                       "props": [[x, y, gid]], "water": [[x, y, w, h]], "bridge": [x0, x1]}]}

A hall is placed by hand: "plain" leaves its dressing to its props (lamps go
to the overlay), "water" floods rectangles of it and "bridge" keeps the
columns x0 to x1 dry as planks across.
"""
import json
import math
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]

WALL = 4030
# The blob cell of a tile from its four neighbours of the same kind
# (8 north, 4 east, 2 south, 1 west), as the grass autotile lays them out.
BLOB_CELL = {0: 36, 1: 35, 2: 3, 3: 2, 4: 33, 5: 34, 6: 0, 7: 1, 8: 25, 9: 24, 10: 14, 11: 13, 12: 22, 13: 23,
             14: 11, 15: 12}
# Rock of the biome wall sheets (11 x 5 blob cells each), for the themes whose
# rock is not the plain grey.
RIFT_ROCK, SPORE_ROCK, MOSS_ROCK, EMBER_ROCK = 9912, 12728, 10296, 11064
ASH_ROCK = 10168
TIMBER_WALL, BRICK_WALL, SANDSTONE_ROCK, ICE_ROCK = 9784, 10552, 10680, 10936
MARBLE_ROCK, PLASTER_WALL, FLAG_ROCK, EARTH_ROCK, BONE_ROCK, SEA_ROCK = 11320, 11448, 11960, 12344, 12472, 12856
# Grey living rock: cellars are dug out of it, not walled in brick.
MINE_ROCK = 11576
WATER = 5812
# The full cell of the lava sheet; the dressing joins its edges as it does water's.
LAVA = 6812
BRIDGE = 6920
DOOR = 6101
TORCH, TORCH_WEST_WALL, TORCH_EAST_WALL = 6100, 6103, 6104
CANDLES, CAULDRON, BRAZIER, BONFIRE, LANTERN = 13032, 13033, 14247, 14222, 14210
COUNTER_LEFT, COUNTER, COUNTER_RIGHT = 6952, 6951, 6953
LIGHTS = {TORCH, TORCH_WEST_WALL, TORCH_EAST_WALL, CANDLES, CAULDRON, BRAZIER, BONFIRE, LANTERN}

# Town pieces of the dungeon tileset (tools/tile_art/town.py).
CRATE, BARREL, SACK, HAYBALE, BENCH, STATUE, ANVIL, CART = 215, 216, 217, 218, 220, 223, 229, 231
WELL, PLANTER, GRAVE, BANNER_POLE, ROPE, NET = 211, 232, 245, 246, 234, 249
COBBLE, PLAZA, SAND, PLANKS, PATH, MARBLE, FLAG, DARK_PLANKS, QUAY = 161, 165, 167, 169, 171, 175, 176, 179, 180

# What each theme lays: the ground of its rooms (one picked per room), of its
# halls and corridors; the pillars, the furniture along the walls, the decor
# strewn on the floor (all walkable), its altar dressing, pools and lights.
# "caves" rooms have ragged walls and no doors.
THEMES = {
    "crypt": {"rock": ASH_ROCK, "rooms": [3330, 3640, FLAG, 3860], "hall": 3740, "corridor": 3620, "pillars": [STATUE, 3899],
              "furniture": [3440, 3560, GRAVE, 3341, 6678], "decor": [3431, 3553, 3561, 3897, 3898],
              "altar": True, "stand": BRAZIER, "pools": 0.0, "caves": 0.0, "doors": 0.45},
    "egypt": {"rock": SANDSTONE_ROCK, "rooms": [7120, 3895, SAND, 3820], "hall": 7120, "corridor": 3820, "pillars": [3899, STATUE],
              "furniture": [3899, 3440, SACK, BARREL, PLANTER], "decor": [3897, 3898, 3431, 3571],
              "altar": True, "stand": BRAZIER, "pools": 0.2, "caves": 0.0, "doors": 0.35},
    "cellar": {"rock": MINE_ROCK, "rooms": [PLANKS, DARK_PLANKS, COBBLE, 3620], "hall": FLAG, "corridor": COBBLE,
               "pillars": [STATUE, BARREL], "furniture": [BARREL, CRATE, SACK, HAYBALE, CART, ROPE],
               "decor": [3571, 3630, 3631, 3461], "altar": False, "stand": BRAZIER, "pools": 0.0, "caves": 0.25,
               "doors": 0.5},
    "ice": {"rock": ICE_ROCK, "rooms": [3450, 10880, 3510, 11776], "hall": 3450, "corridor": 3510, "pillars": [3470, 3590],
            "furniture": [3470, 3590, 3591], "decor": [3460, 3461, 3520, 3524], "altar": False, "stand": BONFIRE,
            "pools": 0.3, "caves": 0.7, "doors": 0.0},
    "cave": {"rock": EARTH_ROCK, "rooms": [9600, 3900, 3901, PATH], "hall": 9600, "corridor": 3900, "pillars": [3590, 3591],
             "furniture": [3590, 3591, CRATE, BARREL], "decor": [3571, 3572, 3580, 3581, 3630], "altar": False,
             "stand": BONFIRE, "pools": 0.25, "caves": 0.75, "doors": 0.2},
    "grotto": {"rock": SEA_ROCK, "rooms": [3820, SAND, 9600, 3900], "hall": 3820, "corridor": SAND, "pillars": [3226, 3590],
               "furniture": [3222, 3220, 3225, 3591], "decor": [3210, 3213, 3214, 3215, 3227], "altar": False,
               "stand": BONFIRE, "pools": 0.6, "caves": 0.85, "doors": 0.0},
    "fungal": {"rock": SPORE_ROCK, "rooms": [6520, 6521, 3660, 3570], "hall": 6520, "corridor": 3660, "pillars": [6538, 3590],
               "furniture": [6538, 3591, 3678], "decor": [6530, 6531, 6532, 3672, 3670, 3732], "altar": False,
               "stand": CAULDRON, "pools": 0.35, "caves": 0.85, "doors": 0.0},
    "rift": {"rock": RIFT_ROCK, "rooms": [3880, 3540, 3480, 12416], "hall": 3880, "corridor": 3540, "pillars": [3591, 3470],
             "furniture": [3591, 3590, 3500], "decor": [3890, 3891, 3892, 3894, 3303], "altar": False,
             "stand": CAULDRON, "pools": 0.75, "liquid": LAVA, "caves": 0.8, "doors": 0.0},
    "ossuary": {"rock": BONE_ROCK, "rooms": [6660, 6661, 3540, 3330], "hall": 6660, "corridor": 3540, "pillars": [6678, 3560],
                "furniture": [6678, 3560, 3561, 3440, 3342], "decor": [3553, 3431, 6671, 3561, 3552],
                "altar": True, "stand": CAULDRON, "pools": 0.0, "caves": 0.15, "doors": 0.4},
    "library": {"rock": FLAG_ROCK, "rooms": [DARK_PLANKS, PLANKS, 3640, FLAG], "hall": MARBLE, "corridor": FLAG,
                "pillars": [STATUE, 6950], "furniture": [6951, 6950, CRATE, BENCH], "decor": [3210, 3214, 3431, 3652],
                "altar": True, "stand": LANTERN, "pools": 0.45, "caves": 0.0, "doors": 0.5, "shelves": True},
    "hall": {"rock": MARBLE_ROCK, "rooms": [3640, 3860, 3330, MARBLE], "hall": 7120, "corridor": 3740, "pillars": [STATUE, 3899],
             "furniture": [3870, 3341, STATUE, 3560], "decor": [3873, 3872, 3897, 3553], "altar": True,
             "stand": BRAZIER, "pools": 0.0, "caves": 0.0, "doors": 0.3},
    "abbey": {"rock": PLASTER_WALL, "rooms": [3640, FLAG, PLAZA, MARBLE], "hall": 3640, "corridor": COBBLE, "pillars": [STATUE, BANNER_POLE],
              "furniture": [BENCH, 3654, 3652, PLANTER, 3440], "decor": [3650, 3651, 3653, 3430], "altar": True,
              "stand": LANTERN, "pools": 0.25, "caves": 0.0, "doors": 0.5},
    "loft": {"rock": TIMBER_WALL, "rooms": [PLANKS, DARK_PLANKS, QUAY, PLANKS], "hall": DARK_PLANKS, "corridor": PLANKS,
             "pillars": [BARREL, 6678], "furniture": [HAYBALE, CRATE, BARREL, SACK, BENCH, NET, ROPE, ANVIL],
             "decor": [3612, 3610, 3671], "altar": False, "stand": BRAZIER, "pools": 0.0, "caves": 0.0,
             "doors": 0.55, "shelves": True},
    "kennels": {"rock": TIMBER_WALL, "rooms": [PATH, DARK_PLANKS, 3900, COBBLE], "hall": COBBLE, "corridor": PATH,
                "pillars": [BARREL, STATUE], "furniture": [HAYBALE, CRATE, SACK, CART, BARREL, BENCH],
                "decor": [3430, 3431, 3610, 3630], "altar": False, "stand": BRAZIER, "pools": 0.15, "caves": 0.1,
                "doors": 0.6},
    "crown": {"rock": MOSS_ROCK, "rooms": [3720, 3600, 3390, 3420], "hall": 3640, "corridor": PATH, "pillars": [3613, 3441],
              "furniture": [3613, 3441, 3590, 3440], "decor": [3730, 3731, 3733, 3610, 3612], "altar": True,
              "stand": BONFIRE, "pools": 0.3, "caves": 0.7, "doors": 0.0},
    "road": {"rock": EMBER_ROCK, "rooms": [3880, 3540, 3570, 3420], "hall": 3640, "corridor": 3540, "pillars": [3441, 3560],
             "furniture": [3441, 3440, 3560, 3591], "decor": [3890, 3430, 3431, 3553], "altar": True,
             "stand": CAULDRON, "pools": 0.2, "caves": 0.6, "doors": 0.0},
}

_NPCS = None
_WALK = None


def walk_decor():
    """The decor gids the collision rules let a walker step on (the biome
    themes' walkable decor and the sea floor's weed), read where the program
    keeps them; anything else strewn on a floor blocks and is laid as such."""
    global _WALK
    if _WALK is None:
        import tile_art
        themes, _ = tile_art.read_themes()
        _WALK = {g for t in themes for g in t["walk"] + t["overlay"]}
        src = (ROOT / "dungeon" / "biome_tiles.cpp").read_text()
        sea = re.search(r"kNorthSeaWalkableDecor\[\]\s*=\s*\{([^}]*)\}", src)
        _WALK |= {int(v) for v in re.findall(r"\d+", sea.group(1))} if sea else set()
    return _WALK


def npc_places():
    """floor -> [(id, tile, approach)] from the NPC table the program keeps."""
    global _NPCS
    if _NPCS is None:
        _NPCS = {}
        src = (ROOT / "sim" / "npc" / "npc_catalog.cpp").read_text()
        # The placements file moves an NPC of the table on its floor.
        moved = json.loads((ROOT / "assets" / "import" / "npc_placements.json").read_text()).get("npcs", {})
        for m in re.finditer(r'\{"(\w+)",\s*(-?\d+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),', src):
            nid, floor, x, y, ax, ay = m.group(1), *map(int, m.groups()[1:])
            if nid in moved:
                p = moved[nid]
                x, y, ax, ay = p["x"], p["y"], p["approachX"], p["approachY"]
            _NPCS.setdefault(floor, []).append((nid, (x, y), (ax, ay)))
    return _NPCS


_HOPS = None


def waygate_landings():
    """floor -> [tile] where the masters' waygates put a traveller down."""
    global _HOPS
    if _HOPS is None:
        _HOPS = {}
        src = (ROOT / "sim" / "quests" / "quest_master_catalog.cpp").read_text()
        for m in re.finditer(r'WaygateSpec\{"[^"]*",\s*\d+,\s*(-?\d+),\s*(\d+),\s*(\d+),', src):
            floor, x, y = map(int, m.groups())
            _HOPS.setdefault(floor, []).append((x, y))
    return _HOPS


class Rng:
    """A 64-bit linear congruential generator: the same floors everywhere."""

    def __init__(self, seed):
        self.state = (seed * 2654435761 + 1) & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return int((self.state >> 33) % max(1, n))

    def chance(self, p):
        return self.below(10000) < p * 10000

    def pick(self, seq):
        return seq[self.below(len(seq))]


class Room:
    def __init__(self, x, y, w, h, cave=False, anchors=()):
        self.x, self.y, self.w, self.h = x, y, w, h
        self.cave = cave
        self.anchors = list(anchors)
        self.cells = set()
        self.floor = None

    @property
    def centre(self):
        return (self.x + self.w // 2, self.y + self.h // 2)

    def contains(self, x, y, margin=0):
        return self.x - margin <= x < self.x + self.w + margin and self.y - margin <= y < self.y + self.h + margin

    def overlaps(self, o, margin):
        return not (self.x + self.w + margin <= o.x or o.x + o.w + margin <= self.x or
                    self.y + self.h + margin <= o.y or o.y + o.h + margin <= self.y)


class Layout:
    def __init__(self, floor, spec):
        self.f = floor
        self.d = floor.desc
        self.spec = spec
        self.theme = THEMES[spec["theme"]]
        self.rng = Rng(spec.get("seed", abs(self.d["id"])))
        self.w, self.h = floor.w, floor.h
        # Rooms reach the border, whose rock is their wall there.
        self.lo = self.d.get("border", {}).get("thickness", 1)
        self.open = [[False] * self.w for _ in range(self.h)]
        self.ground = [[0] * self.w for _ in range(self.h)]
        self.locked = [[False] * self.w for _ in range(self.h)]
        for kx, ky, kw, kh in spec.get("keep", []):
            for y in range(ky - 1, ky + kh + 1):
                for x in range(kx - 1, kx + kw + 1):
                    if self.inside(x, y):
                        self.locked[y][x] = True
        self.rooms = []
        self.protect = set()
        self.doorways = set()
        self.main_cells = []

    def inside(self, x, y):
        return self.lo <= x < self.w - self.lo and self.lo <= y < self.h - self.lo

    def free(self, x, y):
        return self.inside(x, y) and not self.locked[y][x]

    # -- the places that must stay open ---------------------------------
    def anchors(self):
        d = self.d
        out = []

        def add(pt, spread=1, goal=False):
            x, y = pt[0], pt[1]
            if any(kx <= x < kx + kw and ky <= y < ky + kh for kx, ky, kw, kh in self.spec.get("keep", [])):
                return
            out.append(((x, y), spread, goal))

        add(d["start"], 2)
        for s in d.get("stairs", []):
            add(s["at"], 2, goal=tuple(s["at"]) != tuple(d["start"]))
        for s in d.get("signs", []):
            add(s["at"], 1)
        for a in d.get("altars", []):
            add(a["at"], 1)
            if a.get("toFloor", d["id"]) == d["id"]:
                add(a["to"], 1)
        for p in d.get("hiddenPockets", []):
            if len(p["returnTo"]) == 2:
                add(p["returnTo"], 1)
        for c in d.get("chests", []):
            add(c["at"], 1)
        for s in d.get("spawns", []):
            add(s["at"], 1)
        for _, tile, approach in npc_places().get(d["id"], []):
            add(tile, 2, goal=True)
            add(approach, 1)
        for area in d.get("spawnAreas", []):
            # The hunting rooms: a few rooms spread over the area the spawns are drawn in.
            x0, y0, w, h = area["rect"]
            for fx, fy in ((1, 1), (3, 1), (1, 3), (3, 3), (2, 2)):
                add((x0 + w * fx // 4, y0 + h * fy // 4), 0)
        for pt in waygate_landings().get(d["id"], []):
            add(pt, 2)
        for pt in self.spec.get("anchors", []):
            add(pt, 1)
        return out

    def anchor_rooms(self):
        pts = self.anchors()
        clusters = []
        for pt, spread, goal in pts:
            for c in clusters:
                if any(max(abs(pt[0] - q[0]), abs(pt[1] - q[1])) <= 9 for q, _, _ in c):
                    c.append((pt, spread, goal))
                    break
            else:
                clusters.append([(pt, spread, goal)])
        # Clusters grown into each other are one room.
        merged = True
        while merged:
            merged = False
            for i in range(len(clusters)):
                for j in range(i + 1, len(clusters)):
                    if any(max(abs(a[0] - b[0]), abs(a[1] - b[1])) <= 9 for a, _, _ in clusters[i]
                           for b, _, _ in clusters[j]):
                        clusters[i] += clusters.pop(j)
                        merged = True
                        break
                if merged:
                    break
        for c in clusters:
            xs = [p[0] for p, _, _ in c]
            ys = [p[1] for p, _, _ in c]
            pad = 3 + self.rng.below(3)
            x0, x1 = min(xs) - pad, max(xs) + pad
            y0, y1 = min(ys) - pad, max(ys) + pad
            want_w, want_h = 11 + self.rng.below(10), 9 + self.rng.below(8)
            while x1 - x0 + 1 < want_w:
                x0, x1 = (x0 - 1, x1) if self.rng.chance(0.5) else (x0, x1 + 1)
            while y1 - y0 + 1 < want_h:
                y0, y1 = (y0 - 1, y1) if self.rng.chance(0.5) else (y0, y1 + 1)
            x0, y0 = max(x0, self.lo), max(y0, self.lo)
            x1, y1 = min(x1, self.w - self.lo - 1), min(y1, self.h - self.lo - 1)
            # A room stops short of a kept room's wall.
            x0, y0, x1, y1 = self.clear_of_keep(x0, y0, x1, y1, xs, ys)
            room = Room(x0, y0, x1 - x0 + 1, y1 - y0 + 1, anchors=[p for p, _, _ in c])
            room.goal = any(g for _, _, g in c)
            room.arrival = any(tuple(p) == tuple(self.d["start"]) for p, _, _ in c)
            room.cave = self.rng.chance(self.theme["caves"])
            self.rooms.append(room)
            for p, spread, _ in c:
                for dy in range(-spread, spread + 1):
                    for dx in range(-spread, spread + 1):
                        self.protect.add((p[0] + dx, p[1] + dy))
        for hall in self.spec.get("halls", []):
            x, y, w, h = hall["rect"]
            room = Room(x, y, w, h)
            room.goal = hall.get("goal", False)
            room.arrival = False
            room.floor = hall.get("floor")
            room.props = [tuple(p) for p in hall.get("props", [])]
            room.plain = hall.get("plain", False)
            # Water across a hall, crossed where the bridge columns are: the
            # far water goes in first, so what must stay dry to keep the ways
            # open stays by the bridge.
            bx0, bx1 = hall.get("bridge", [None, None])
            for wx, wy, ww, wh in hall.get("water", []):
                cells = [(x, y) for y in range(wy, wy + wh) for x in range(wx, wx + ww)
                         if bx0 is None or not bx0 <= x <= bx1]
                if bx0 is not None:
                    cells.sort(key=lambda c: -abs(c[0] - (bx0 + bx1) / 2))
                    room.bridge = [(x, y) for y in range(wy, wy + wh) for x in range(bx0, bx1 + 1)]
                room.props += [(x, y, -WATER) for x, y in cells]
            room.cave = False
            self.rooms.append(room)

    def clear_of_keep(self, x0, y0, x1, y1, xs, ys):
        for kx, ky, kw, kh in self.spec.get("keep", []):
            kx0, ky0, kx1, ky1 = kx - 2, ky - 2, kx + kw + 1, ky + kh + 1
            if x1 < kx0 or x0 > kx1 or y1 < ky0 or y0 > ky1:
                continue
            # Cut the side that leaves the anchors in and the most room.
            cuts = []
            if max(xs) < kx0:
                cuts.append(((x0, y0, kx0 - 1, y1), (kx0 - 1 - x0) * (y1 - y0)))
            if min(xs) > kx1:
                cuts.append(((kx1 + 1, y0, x1, y1), (x1 - kx1 - 1) * (y1 - y0)))
            if max(ys) < ky0:
                cuts.append(((x0, y0, x1, ky0 - 1), (x1 - x0) * (ky0 - 1 - y0)))
            if min(ys) > ky1:
                cuts.append(((x0, ky1 + 1, x1, y1), (x1 - x0) * (y1 - ky1 - 1)))
            if cuts:
                x0, y0, x1, y1 = max(cuts, key=lambda c: c[1])[0]
        return x0, y0, x1, y1

    def filler_rooms(self):
        target = self.spec.get("open", 0.4) * (self.w - 2 * self.lo) * (self.h - 2 * self.lo)
        area = sum(r.w * r.h for r in self.rooms)
        for _ in range(1500):
            if area >= target:
                break
            cave = self.rng.chance(self.theme["caves"])
            big = self.rng.chance(0.3)
            w = (12 + self.rng.below(15)) if big else (6 + self.rng.below(9))
            h = (10 + self.rng.below(11)) if big else (6 + self.rng.below(6))
            if cave:
                w, h = w + 3, h + 3
            x = self.lo + self.rng.below(max(1, self.w - 2 * self.lo - w))
            y = self.lo + self.rng.below(max(1, self.h - 2 * self.lo - h))
            room = Room(x, y, w, h, cave)
            if any(room.overlaps(o, 3) for o in self.rooms):
                continue
            if any(self.locked[yy][xx] for yy in range(y - 1, y + h + 1) for xx in range(x - 1, x + w + 1)
                   if 0 <= xx < self.w and 0 <= yy < self.h):
                continue
            room.goal = room.arrival = False
            self.rooms.append(room)
            area += w * h

    # -- the graph --------------------------------------------------------
    def edges(self):
        n = len(self.rooms)

        def dist(a, b):
            (ax, ay), (bx, by) = self.rooms[a].centre, self.rooms[b].centre
            return abs(ax - bx) + abs(ay - by)

        inside = {0}
        edges = set()
        best = {j: (dist(0, j), 0) for j in range(1, n)}
        while len(inside) < n:
            j = min(best, key=lambda k: best[k])
            _, i = best.pop(j)
            inside.add(j)
            edges.add((min(i, j), max(i, j)))
            for k in best:
                dk = dist(j, k)
                if dk < best[k][0]:
                    best[k] = (dk, j)
        # A few loops, so the floor is not a tree of dead ends.
        for i in range(n):
            near = sorted((dist(i, j), j) for j in range(n) if j != i)[:3]
            for _, j in near[1:]:
                if self.rng.chance(0.22):
                    edges.add((min(i, j), max(i, j)))
        return sorted(edges)

    def main_route(self, edges):
        """The edges on the shortest ways from the arrival's room to each goal."""
        adj = {i: [] for i in range(len(self.rooms))}
        for a, b in edges:
            adj[a].append(b)
            adj[b].append(a)
        start = next((i for i, r in enumerate(self.rooms) if r.arrival), 0)
        prev = {start: None}
        queue = [start]
        for i in queue:
            for j in adj[i]:
                if j not in prev:
                    prev[j] = i
                    queue.append(j)
        main = set()
        for g, r in enumerate(self.rooms):
            if not r.goal:
                continue
            while prev.get(g) is not None:
                main.add((min(g, prev[g]), max(g, prev[g])))
                g = prev[g]
        return main

    # -- carving ------------------------------------------------------------
    def carve_room(self, r):
        t = self.theme
        r.floor = r.floor or (t["hall"] if r.goal or r.arrival else self.rng.pick(t["rooms"]))
        seed = self.rng.below(1000)
        for y in range(r.y, r.y + r.h):
            for x in range(r.x, r.x + r.w):
                if not self.free(x, y):
                    continue
                if r.cave:
                    # A ragged ellipse: the edge wanders with the angle.
                    cx, cy = r.x + (r.w - 1) / 2, r.y + (r.h - 1) / 2
                    rx, ry = max(2.0, r.w / 2), max(2.0, r.h / 2)
                    ang = math.atan2(y - cy, x - cx)
                    wob = 0.82 + 0.1 * math.sin(ang * 3 + seed) + 0.08 * math.sin(ang * 7 + seed * 0.3)
                    if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 > wob * wob and (x, y) not in self.protect:
                        continue
                self.open[y][x] = True
                self.ground[y][x] = r.floor
                r.cells.add((x, y))

    def ring(self, x, y):
        """The room whose wall line this cell is, if any (rectangular rooms only)."""
        for r in self.rooms:
            if r.cave or r.contains(x, y):
                continue
            if r.contains(x, y, 1):
                return r
        return None

    def carve_corridor(self, a, b, main):
        ra, rb = self.rooms[a], self.rooms[b]
        (x0, y0), (x1, y1) = self.nearest_cell(ra, rb.centre), self.nearest_cell(rb, ra.centre)
        width = 3 if main else 2
        floor = self.theme["corridor"]
        cave = ra.cave or rb.cave
        if cave and abs(x1 - x0) + abs(y1 - y0) > 12:
            # Tunnels between caverns wander by a point off the straight way.
            mx = min(max((x0 + x1) // 2 + self.rng.below(13) - 6, self.lo), self.w - self.lo - 1)
            my = min(max((y0 + y1) // 2 + self.rng.below(13) - 6, self.lo), self.h - self.lo - 1)
            if self.free(mx, my):
                line = self.route((x0, y0), (mx, my))[:-1] + self.route((mx, my), (x1, y1))
            else:
                line = self.route((x0, y0), (x1, y1))
        else:
            line = self.route((x0, y0), (x1, y1))
        for i, (cx, cy) in enumerate(line):
            if not self.free(cx, cy):
                continue
            ring = self.ring(cx, cy)
            span = range(-(width // 2), width - width // 2)
            prev_ = line[i - 1] if i else line[min(i + 1, len(line) - 1)]
            vertical = prev_[0] == cx
            for k in span:
                x, y = (cx + k, cy) if vertical else (cx, cy + k)
                if not self.free(x, y):
                    continue
                if ring is not None and not main and k != 0:
                    continue
                if self.ring(x, y) is not None and not main and k != 0:
                    continue
                if not self.open[y][x]:
                    self.open[y][x] = True
                    self.ground[y][x] = floor
            if ring is not None and not self.open_room_cell(cx, cy):
                self.doorways.add((cx, cy))
            if main and i % 9 == 4 and not cave:
                self.main_cells.append((cx, cy, vertical))

    def route(self, a, b):
        """An L from a to b; where both Ls cross a kept room, the shortest way around it."""
        (x0, y0), (x1, y1) = a, b
        first = self.rng.chance(0.5)
        for corner in (((x1, y0), (x0, y1)) if first else ((x0, y1), (x1, y0))):
            line = []
            for (ax, ay), (bx, by) in zip((a, corner), (corner, b)):
                steps = max(abs(bx - ax), abs(by - ay))
                for i in range(steps + 1):
                    line.append((ax + (bx - ax) * i // max(1, steps), ay + (by - ay) * i // max(1, steps)))
            if all(self.free(x, y) for x, y in line):
                return line
        prev = {a: None}
        todo = [a]
        for c in todo:
            if c == b:
                break
            x, y = c
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n not in prev and self.free(*n) and all(self.free(n[0] + dx, n[1] + dy) for dx in (-1, 0, 1)
                                                           for dy in (-1, 0, 1)):
                    prev[n] = c
                    todo.append(n)
        if b not in prev:
            raise SystemExit(f"floor {self.d['id']}: no way from {a} to {b} around the kept rooms")
        line = [b]
        while prev[line[-1]] is not None:
            line.append(prev[line[-1]])
        return line[::-1]

    def open_room_cell(self, x, y):
        return any((x, y) in r.cells for r in self.rooms)

    def nearest_cell(self, r, towards):
        tx, ty = towards
        cx = min(max(tx, r.x + 1), r.x + r.w - 2)
        cy = min(max(ty, r.y + 1), r.y + r.h - 2)
        if (cx, cy) in r.cells:
            return cx, cy
        return r.centre if r.centre in r.cells else min(r.cells, key=lambda c: abs(c[0] - tx) + abs(c[1] - ty))

    # -- dressing -----------------------------------------------------------
    def walk_at(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h and self.open[y][x] and self.block[y][x] == 0

    def can_block(self, x, y):
        """Blocking this cell keeps every open cell joined: the open cells
        around it still meet through its eight neighbours."""
        if (x, y) in self.protect or not self.walk_at(x, y):
            return False
        if any((x + dx, y + dy) in self.doorways for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
            return False
        ring = [(0, -1), (1, -1), (1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1)]
        walk = [self.walk_at(x + dx, y + dy) for dx, dy in ring]
        if not any(walk):
            return False
        touches = []
        # Runs of open ring cells, each ring step being a side step; a run
        # counts when it holds one of the four side neighbours.
        start = next((k for k in range(8) if not walk[k]), None)
        if start is None:
            return True
        run_has_side = False
        in_run = False
        for step in range(1, 9):
            k = (start + step) % 8
            if walk[k]:
                if not in_run:
                    in_run, run_has_side = True, False
                if k % 2 == 0:
                    run_has_side = True
            elif in_run:
                in_run = False
                touches.append(run_has_side)
        if in_run:
            touches.append(run_has_side)
        return sum(1 for t in touches if t) <= 1

    def put_block(self, x, y, gid):
        if self.can_block(x, y):
            self.block[y][x] = gid
            return True
        return False

    def dress(self):
        t = self.theme
        rng = self.rng
        self.block = [[0] * self.w for _ in range(self.h)]
        self.decor = {}
        self.lights = {}
        for r in self.rooms:
            cells = r.cells
            if not cells:
                continue
            inner = [(x, y) for x, y in cells if r.x + 1 <= x < r.x + r.w - 1 and r.y + 1 <= y < r.y + r.h - 1]
            big = r.w >= 11 and r.h >= 9
            for x, y in getattr(r, "bridge", []):
                self.ground[y][x] = BRIDGE
                self.protect.add((x, y))
            for x, y, gid in getattr(r, "props", []):
                if gid in LIGHTS:
                    self.lights[(x, y)] = gid
                elif not self.put_block(x, y, gid) and gid != -WATER:
                    raise SystemExit(f"floor {self.d['id']}: the prop {gid} at {(x, y)} would shut a way")
            if getattr(r, "plain", False):
                continue
            if not r.cave:
                # A hall's middle in the hall stone, framed by its own floor.
                if big and (r.goal or rng.chance(0.5)):
                    for x, y in cells:
                        if r.x + 2 <= x < r.x + r.w - 2 and r.y + 2 <= y < r.y + r.h - 2:
                            self.ground[y][x] = t["hall"] if r.floor != t["hall"] else t["corridor"]
                if big:
                    pillar = rng.pick(t["pillars"])
                    step = 3 + rng.below(2)
                    for px in range(r.x + 2, r.x + r.w - 2, step):
                        for py in (r.y + 2, r.y + r.h - 3):
                            self.put_block(px, py, pillar)
                # Furniture and shelves along the back wall, pieces along the sides.
                row = r.y
                for x in range(r.x + 1, r.x + r.w - 1):
                    if t.get("shelves") and rng.chance(0.7):
                        self.put_block(x, row, COUNTER)
                    elif rng.chance(0.35):
                        self.put_block(x, row, rng.pick(t["furniture"]))
                for y in range(r.y + 2, r.y + r.h - 2, 2):
                    for x in (r.x, r.x + r.w - 1):
                        if rng.chance(0.3):
                            self.put_block(x, y, rng.pick(t["furniture"]))
                # Wall torches over the back wall and on the sides.
                for x in range(r.x + 1 + rng.below(3), r.x + r.w - 1, 5 + rng.below(3)):
                    if self.is_wall(x, r.y - 1) and self.is_wall(x, r.y - 2):
                        self.lights[(x, r.y - 1)] = TORCH
                for y in range(r.y + 2 + rng.below(3), r.y + r.h - 1, 6 + rng.below(3)):
                    if self.is_wall(r.x - 1, y):
                        self.lights[(r.x - 1, y)] = TORCH_WEST_WALL
                    if self.is_wall(r.x + r.w, y):
                        self.lights[(r.x + r.w, y)] = TORCH_EAST_WALL
                if t["altar"] and (r.goal or (big and rng.chance(0.3))):
                    self.altar(r)
            else:
                # A cavern: rocks and columns standing free, a fire or two.
                for _ in range(len(cells) // 30):
                    x, y = rng.pick(sorted(cells))
                    self.put_block(x, y, rng.pick(t["pillars"] + t["furniture"]))
                fires = 1 + len(cells) // 90
                for _ in range(fires):
                    x, y = rng.pick(sorted(inner or cells))
                    if (x, y) not in self.protect:
                        self.lights[(x, y)] = t["stand"]
                if len(cells) > 90 and rng.chance(t["pools"]):
                    self.pool(r)
            if not r.cave and big and rng.chance(t["pools"] * 0.5):
                self.pool(r)
            # A brazier or lamp stands in the corners of the great rooms.
            if not r.cave and (big or r.goal):
                for x, y in ((r.x + 1, r.y + 1), (r.x + r.w - 2, r.y + 1)):
                    if (x, y) in cells and (x, y) not in self.protect:
                        self.lights[(x, y)] = t["stand"]
            # Strewn bones, rubble, leaves: walkable, so they go anywhere open.
            for x, y in sorted(cells):
                if self.block[y][x] == 0 and (x, y) not in self.protect and rng.chance(0.045):
                    gid = rng.pick(t["decor"])
                    if gid in walk_decor():
                        self.decor[(x, y)] = gid
                    else:
                        self.put_block(x, y, gid)
        # A lamp by every place the floor names, so the arrival, the stairs
        # and the masters are never in the dark.
        for r in self.rooms:
            for ax, ay in r.anchors:
                for dx, dy in ((-2, -1), (2, -1), (-2, 1), (2, 1)):
                    x, y = ax + dx, ay + dy
                    if (x, y) in r.cells and (x, y) not in self.lights and self.block[y][x] == 0:
                        self.lights[(x, y)] = t["stand"]
                        break
        # The main corridors carry torches on their walls.
        for cx, cy, vertical in self.main_cells:
            for k in range(1, 4):
                x, y = (cx - k, cy) if vertical else (cx, cy - k)
                if self.is_wall(x, y):
                    self.lights[(x, y)] = (TORCH_WEST_WALL if vertical else TORCH)
                    break

    def is_wall(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h and not self.open[y][x]

    def altar(self, r):
        """An altar against the back wall, candles burning on it, a statue on each side."""
        cx = r.x + r.w // 2
        y = r.y + 1 if r.h >= 7 else r.y
        cells = [(cx - 1, y), (cx, y), (cx + 1, y)]
        if any(c in self.protect or not self.walk_at(*c) for c in cells):
            return
        placed = []
        for c, gid in zip(cells, (COUNTER_LEFT, COUNTER, COUNTER_RIGHT)):
            if not self.put_block(c[0], c[1], gid):
                break
            placed.append(c)
        if len(placed) == 3:
            self.lights[(cx, y)] = CANDLES
            self.put_block(cx - 3, y, STATUE)
            self.put_block(cx + 3, y, STATUE)
        else:
            for x, yy in placed:
                self.block[yy][x] = 0

    def pool(self, r):
        if self.theme.get("liquid") == LAVA:
            self.lava_seam(r)
            return
        cx, cy = r.x + r.w // 2, r.y + r.h // 2
        rx, ry = max(1, r.w // 2 - 3), max(1, r.h // 2 - 3)
        cells = sorted(((x, y) for x in range(cx - rx, cx + rx + 1) for y in range(cy - ry, cy + ry + 1)
                        if ((x - cx) / (rx + 0.5)) ** 2 + ((y - cy) / (ry + 0.5)) ** 2 <= 1),
                       key=lambda c: abs(c[0] - cx) + abs(c[1] - cy))
        # A pool is whole or not at all: a pool cut short by what must stay
        # open is a ragged puddle.
        placed = []
        for x, y in cells:
            if (x, y) not in r.cells or self.put_block(x, y, -WATER):
                placed.append((x, y))
                continue
            for px, py in placed:
                if self.block[py][px] == -WATER:
                    self.block[py][px] = 0
            return

    def lava_seam(self, r):
        """Molten rock welling up along the cavern's long axis, its banks
        wandering. A column or a named place in its way stays standing as
        an island or a ford, so the seam flows round what it cannot take;
        what is left of it is kept only when it still reads as a flow."""
        cx, cy = r.x + (r.w - 1) / 2, r.y + (r.h - 1) / 2
        along_x = r.w >= r.h
        length = (r.w if along_x else r.h) / 2 - 2
        seed = self.rng.below(1000)
        cells = []
        for x, y in sorted(r.cells, key=lambda c: abs(c[0] - cx) + abs(c[1] - cy)):
            u, v = (x - cx, y - cy) if along_x else (y - cy, x - cx)
            # The seam's middle line bends, and its width swells and narrows.
            bend = 1.6 * math.sin(u * 0.45 + seed)
            half = 1.2 + 0.9 * math.sin(u * 0.8 + seed * 0.7) + (0.8 if abs(u) < length * 0.4 else 0)
            if abs(u) <= length and abs(v - bend) <= max(0.6, half) and (x, y) not in self.lights:
                cells.append((x, y))
        placed = [c for c in cells if self.put_block(c[0], c[1], -LAVA)]
        if len(placed) < 0.5 * len(cells) or len(placed) < 8:
            for x, y in placed:
                self.block[y][x] = 0
            return
        # A lone speck of lava reads as a mistake: open it again when it
        # touches open ground, which it then joins.
        for x, y in placed:
            lava_near = sum(1 for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                            if 0 <= x + dx < self.w and 0 <= y + dy < self.h and self.block[y + dy][x + dx] == -LAVA)
            if lava_near == 0 and any(self.walk_at(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                self.block[y][x] = 0

    # -- out to the floor -----------------------------------------------------
    def write(self):
        f = self.f
        g, o, v = f.layers["ground"], f.layers["obstacles"], f.layers["overlay"]
        rock = self.spec.get("rockGround", self.theme["rooms"][0])
        for y in range(self.h):
            for x in range(self.w):
                if self.locked[y][x] and self.inside(x, y):
                    if not any(kx <= x < kx + kw and ky <= y < ky + kh for kx, ky, kw, kh in self.spec.get("keep", [])):
                        g[y][x], o[y][x] = rock, WALL
                    continue
                if self.open[y][x]:
                    g[y][x] = self.ground[y][x]
                    b = self.block[y][x]
                    if b in (-WATER, -LAVA):
                        g[y][x] = -b
                        o[y][x] = 0
                    else:
                        o[y][x] = b
                else:
                    g[y][x] = rock
                    if o[y][x] == 0:
                        o[y][x] = WALL
        for (x, y), gid in self.decor.items():
            if o[y][x] == 0:
                o[y][x] = gid
        for (x, y) in self.doorways:
            if self.rng.chance(self.theme["doors"]) and self.door_fits(x, y):
                o[y][x] = DOOR
        # A floor may cut its rooms in another rock than its theme's (the
        # crypts under a sandstone town are sandstone).
        rock_sheet = self.spec.get("rock", self.theme.get("rock"))
        if rock_sheet:
            # The theme's own rock, joined to its neighbours as the grey rock is.
            def solid(x, y):
                return not (0 <= x < self.w and 0 <= y < self.h) or o[y][x] in (WALL, DOOR) or (
                    rock_sheet <= o[y][x] < rock_sheet + 55)

            for y in range(self.h):
                for x in range(self.w):
                    if o[y][x] != WALL or self.open[y][x] or self.locked[y][x]:
                        continue
                    m = 0
                    for bit, (dx, dy) in ((8, (0, -1)), (4, (1, 0)), (2, (0, 1)), (1, (-1, 0))):
                        if solid(x + dx, y + dy):
                            m |= bit
                    o[y][x] = rock_sheet + BLOB_CELL[m]
        for (x, y), gid in self.lights.items():
            v[y][x] = gid

    def door_fits(self, x, y):
        def wall(a, b):
            return self.is_wall(a, b)

        def walk(a, b):
            return self.walk_at(a, b)

        return ((wall(x - 1, y) and wall(x + 1, y) and walk(x, y - 1) and walk(x, y + 1)) or
                (wall(x, y - 1) and wall(x, y + 1) and walk(x - 1, y) and walk(x + 1, y)))

    def check(self):
        """Every open cell is reached from the arrival (doors open on a step)."""
        sx, sy = self.d["start"]
        seen = {(sx, sy)}
        todo = [(sx, sy)]
        while todo:
            x, y = todo.pop()
            for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if (nx, ny) not in seen and self.walk_at(nx, ny):
                    seen.add((nx, ny))
                    todo.append((nx, ny))
        lost = [(x, y) for y in range(self.h) for x in range(self.w) if self.walk_at(x, y) and (x, y) not in seen]
        if lost:
            raise SystemExit(f"floor {self.d['id']}: {len(lost)} open cells the arrival does not reach, "
                             f"the first at {lost[0]}")


def lay(floor, spec):
    layout = Layout(floor, spec)
    layout.anchor_rooms()
    layout.filler_rooms()
    edges = layout.edges()
    main = layout.main_route(edges)
    for r in layout.rooms:
        layout.carve_room(r)
    for a, b in edges:
        layout.carve_corridor(a, b, (a, b) in main)
    layout.dress()
    layout.check()
    layout.write()
