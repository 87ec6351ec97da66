"""Land towns grown from a seed: a street graph from the gates and the square
through a few wandering junctions, a town wall with gates where the streets
leave it, building lots along the streets with a door onto them, lamps and
street furniture, the land's own features (piers, canals, terraces, graves)
and the hunting grounds around as terrain (terrain.py).

A floor description opts in with a "town" block; expand() turns the block
into the description's ordinary entries (paths, houses, walls, props,
obstacles, water, overlay) before the floor is built, and finish() joins
the land's ground sheet at its edges and closes any pocket of ground the
arrival cannot reach once it is. Every tile the program or the content names on
the floor (stairs, stones, NPCs and where they are spoken to, signs, lore,
harbours, hunting grounds, spawns) is kept clear of anything generated."""
import copy
import json
import math
import pathlib
import re
import sys

import terrain
from terrain import Rand, fractal, noise

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "tile_art"))

from town import TOWN  # noqa: E402

WATER = range(5800, 5855)
DOORS = (6101, 6102, 6112, 6113)
TORCH = 6100
LAMP_HEAD = 13034
BRAZIER = 14247
CANDLES = 13032
JACK_O_LANTERN = 13030
# Gids that block when they lie on the items or overlay layer.
COLLIDE = {4030, 5920, 5200, 854, 6109} | set(range(6930, 6946)) | set(range(6105, 6109)) | set(range(6950, 6960))
# Land ground sheets joined at their edges: plan gid (the sheet's full cell) -> sheet base.
SHEET_FULL = {11777 + 12: 11777, 10753 + 12: 10753, 10241 + 12: 10241}


def gid(v):
    return TOWN[v] if isinstance(v, str) else v


def walk_gids():
    """The theme decor the collision table lets a player walk over, read
    from the same C++ table as the tile art."""
    sys.path.insert(0, str(ROOT / "tools" / "tile_art"))
    import tile_art
    themes, _ = tile_art.read_themes()
    out = {6111}
    for t in themes:
        out.add(t["floor"])
        if t["alt"]:
            out.add(t["alt"])
        out.update(t["walk"])
    return out


WALK = walk_gids()


# ------------------------------------------------------------ named places

def named_tiles(desc):
    """Every tile on this floor that something outside the map names."""
    fid = desc["id"]
    out = {tuple(desc["start"])}
    for s in desc.get("stairs", []):
        out.add(tuple(s["at"]))
    for s in desc.get("teleportStones", []):
        x, y = s["at"]
        out |= {(x, y), (x, y - 1)}
    for key in ("signs", "spawns", "altars", "chests"):
        for s in desc.get(key, []):
            out.add(tuple(s["at"]))
    src = (ROOT / "sim" / "npc" / "npc_catalog.cpp").read_text()
    placements = json.loads((ROOT / "assets" / "import" / "npc_placements.json").read_text())["npcs"]
    for m in re.finditer(r'\{"([a-z_]+)",\s*(-?\d+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),', src):
        if int(m.group(2)) != fid:
            continue
        out |= {(int(m.group(3)), int(m.group(4))), (int(m.group(5)), int(m.group(6)))}
        p = placements.get(m.group(1))
        if p:
            out |= {(p["x"], p["y"]), (p["approachX"], p["approachY"])}
    for e in json.loads((ROOT / "assets" / "import" / "lore.json").read_text())["lore"]:
        if e.get("floor") == fid and "x" in e:
            out.add((e["x"], e["y"]))
    for g in json.loads((ROOT / "assets" / "import" / "hunting_grounds.json").read_text())["huntingGrounds"]:
        if g["floor"] == fid:
            out.add((g["x"], g["y"]))
    # The harbour where the ships put in, on the surface floor of its land
    # (a land's index n has the floor (n + 1) * 100).
    lands = (ROOT / "sim" / "map" / "floor_ids.cpp").read_text()
    index = {m.group(1): int(m.group(2)) for m in re.finditer(r'\{"([a-z_]+)",\s*"[^"]*",\s*(\d+)\}', lands)}
    ports = (ROOT / "sim" / "map" / "ship_travel.cpp").read_text()
    table = re.search(r"ShipTravel::ports\(\)\s*\{(.*?)\};", ports, re.S)
    for m in re.finditer(r'\{"([a-z_]+)",\s*(\d+),\s*(\d+),', table.group(1) if table else ""):
        if m.group(1) in index and (index[m.group(1)] + 1) * 100 == fid:
            out.add((int(m.group(2)), int(m.group(3))))
    for extra in desc["town"].get("named", []):
        out.add(tuple(extra))
    return out


# --------------------------------------------------------------- the plan

def plan_of(desc):
    """The floor as its description lays it, before the art is dressed over
    it: ground gids are still the description's words."""
    import mapgen

    class Plan(mapgen.Floor):
        def dress(self):
            pass

    p = Plan(desc)
    p.build()
    return p


def passable(f, x, y):
    if not f.inside(x, y):
        return False
    g, o = f.layers["ground"][y][x], f.layers["obstacles"][y][x]
    i, v = f.layers["items"][y][x], f.layers["overlay"][y][x]
    if g <= 0 or g in WATER:
        return False
    if o and o not in WALK and o not in DOORS:
        return False
    return i not in COLLIDE and v not in COLLIDE


def open_cell(f, x, y):
    """Ground a building or a prop may take: nothing on it, no water."""
    return (f.inside(x, y) and f.layers["obstacles"][y][x] == 0 and f.layers["items"][y][x] == 0 and
            f.layers["ground"][y][x] > 0 and f.layers["ground"][y][x] not in WATER)


def within(r, x, y):
    x0, y0, w, h = r
    return x0 <= x < x0 + w and y0 <= y < y0 + h


class Town:
    def __init__(self, desc):
        self.d = copy.deepcopy(desc)
        self.t = self.d["town"]
        self.rnd = Rand(self.t["seed"])
        self.keep = named_tiles(self.d)
        # Keep a ring round each named tile, so nothing stands right on
        # top of where a player is put or an NPC is spoken to.
        self.near = {(x + dx, y + dy) for x, y in self.keep for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
        self.reserved = [tuple(r) for r in self.t.get("reserved", [])]
        self.quarters = [tuple(q) for q in self.t["quarters"]]
        self.street = set()
        for key in ("paths", "houses", "props", "obstacles", "water", "overlay", "areas", "gardens"):
            self.d.setdefault(key, [])

    # ------------------------------------------------------------ streets

    def streets(self):
        """A spanning tree over the gates, the square and a few junctions
        drawn in the town, plus one more link for a loop, each link a street
        that sways; the gates' streets run on out into the land."""
        t = self.t
        nodes = [tuple(n) for n in t.get("nodes", [])]
        fixed = len(nodes)
        tries = 0
        while len(nodes) < fixed + t.get("junctions", 4) and tries < 400:
            tries += 1
            qx, qy, qw, qh = self.rnd.pick(self.quarters)
            p = (self.rnd.between(qx + 6, qx + qw - 7), self.rnd.between(qy + 5, qy + qh - 6))
            if any(abs(p[0] - q[0]) + abs(p[1] - q[1]) < 14 for q in nodes):
                continue
            if any(within(r, *p) for r in self.reserved):
                continue
            nodes.append(p)
        edges = []
        inside = {0}
        while len(inside) < len(nodes):
            best = min(((math.dist(nodes[a], nodes[b]), a, b) for a in inside for b in range(len(nodes))
                        if b not in inside), default=None)
            _, a, b = best
            edges.append((a, b))
            inside.add(b)
        extra = sorted((math.dist(nodes[a], nodes[b]), a, b) for a in range(len(nodes)) for b in range(a + 1, len(nodes))
                       if (a, b) not in edges and (b, a) not in edges)
        for _, a, b in extra[:t.get("loops", 1)]:
            edges.append((a, b))
        ground = gid(t.get("streetGround", 3901))
        for a, b in edges:
            (ax, ay), (bx, by) = nodes[a], nodes[b]
            # Along one axis, then the other, with the bend drawn by the
            # seed; the sway keeps either leg from being a ruler's.
            corner = [bx, ay] if self.rnd.below(2) else [ax, by]
            self.d["paths"].append({"points": [[ax, ay], corner, [bx, by]], "width": 2,
                                    "ground": ground, "sway": t.get("sway", 1.2), "bridge": t.get("bridges", False)})
        for out in t.get("outbound", []):
            if not out.get("afterLots"):
                self.outbound_path(out)

    def outbound_path(self, out):
        self.d["paths"].append({"points": out["points"], "width": out.get("width", 2),
                                "ground": gid(out.get("ground", self.t.get("streetGround", 3901))),
                                "sway": out.get("sway", 2.0), "bridge": out.get("bridge", False)})

    def late_streets(self):
        """Streets laid once the lots are: a link from a gate to a street
        the lots already face joins them without moving a single lot."""
        for out in self.t.get("outbound", []):
            if out.get("afterLots"):
                self.outbound_path(out)

    def wall(self, plan):
        """The town wall along the sides the description names; a street
        that crosses it is a gate, flanked by lights."""
        w = self.t.get("wall")
        if not w:
            return
        cells = []
        for (ax, ay), (bx, by) in zip(w["line"], w["line"][1:]):
            n = max(abs(bx - ax), abs(by - ay))
            cells += [(ax + (bx - ax) * k // n, ay + (by - ay) * k // n) for k in range(n + 1)]
        wall_gid = gid(w["gid"])
        placed = set()
        for x, y in cells:
            if not plan.inside(x, y) or (x, y) in self.near:
                continue
            g = plan.layers["ground"][y][x]
            if g in WATER or g <= 0 or plan.layers["obstacles"][y][x] or plan.layers["items"][y][x]:
                continue
            if g in self.street_gids():
                continue
            self.d["obstacles"].append({"at": [x, y], "gid": wall_gid})
            placed.add((x, y))
        light = w.get("light", TORCH)
        for x, y in placed:
            # A gate is a run of street in the wall line; light both jambs.
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if (nx, ny) in cells and (nx, ny) not in placed and plan.layers["ground"][ny][nx] in self.street_gids():
                    self.d["overlay"].append({"rect": [x, y, 1, 1], "gid": light})
                    break
        self.wall_cells = placed

    def street_gids(self):
        return {3901, 3902, gid(self.t.get("streetGround", 3901))} | {gid(o.get("ground", 3901))
                                                                      for o in self.t.get("outbound", [])}

    # ------------------------------------------------------------- houses

    def lots(self, plan, gardens=False):
        """Buildings along the streets: each stands a step or two off a
        street with its door facing it and a short walk from the door; then
        fenced plots in the room the buildings leave, their gates the same way."""
        t = self.t
        hs = t["gardenLots"] if gardens else t["houses"]
        street = sorted({(x, y) for qx, qy, qw, qh in self.quarters for y in range(qy, qy + qh)
                         for x in range(qx, qx + qw)
                         if plan.inside(x, y) and plan.layers["ground"][y][x] in self.street_gids()})
        taken = set()
        placed = 0
        for _ in range(hs["count"] * 2000):
            if placed >= hs["count"] or not street:
                break
            sx, sy = self.rnd.pick(street)
            w, h = self.rnd.pick(hs["sizes"])
            gap = self.rnd.between(1, 2)
            north = self.rnd.below(3) > 0
            if north:
                # Above the street, the door onto it.
                door = (sx + self.rnd.between(-(w // 2), w // 2), sy - gap)
                rx, ry = door[0] - self.rnd.between(2, w - 3), door[1] - h + 1
                walk = [(door[0], y) for y in range(door[1] + 1, sy + 1)]
            else:
                # Below it: the door looks south and a path goes round the
                # house's side up to the street.
                rx, ry = sx - self.rnd.between(0, w - 1), sy + gap + 1
                door = (rx + self.rnd.between(2, w - 3), ry + h - 1)
                side = rx - 1 if self.rnd.below(2) else rx + w
                step = -1 if side < door[0] else 1
                walk = [(x, ry + h) for x in range(door[0], side + step, step)]
                walk += [(side, y) for y in range(ry + h - 1, sy - 1, -1)]
            rect = (rx, ry, w, h)
            if not any(qx < rx and rx + w < qx + qw and qy < ry and ry + h < qy + qh for qx, qy, qw, qh in self.quarters):
                continue
            if any(self.overlaps(rect, r) for r in self.reserved):
                continue
            cells = [(x, y) for y in range(ry - 1, ry + h + 1) for x in range(rx - 1, rx + w + 1)]
            # The row on the street side may be street; the house itself
            # and its other margins may not.
            front = ry + h if north else ry - 1
            if any(c in taken or c in self.near or
                   (not passable(plan, *c) if c[1] == front else
                    not open_cell(plan, *c) or plan.layers["ground"][c[1]][c[0]] in self.street_gids())
                   for c in cells):
                continue
            if any(not passable(plan, *c) or c in taken and c not in cells for c in walk):
                continue
            taken.update(cells)
            if gardens:
                self.d["gardens"].append({"rect": list(rect), "gate": list(door), "crop": self.rnd.pick(hs["crops"])})
            else:
                house = {"rect": list(rect), "roof": self.rnd.pick(hs["roofs"]),
                         "front": self.rnd.pick(hs["fronts"]), "floor": hs.get("floor", 3904), "doors": [list(door)]}
                if hs.get("chimneys") and self.rnd.chance(0.5):
                    house["chimney"] = True
                if placed % 5 == 2:
                    house["shopSign"] = True
                self.d["houses"].append(house)
                self.house_rects.append(rect)
            yard = gid(t.get("yardGround", "path_0"))
            if north and len(walk) > 1:
                self.d["paths"].append({"points": [[door[0], door[1] + 1], [door[0], sy]], "width": 1,
                                        "ground": yard, "sway": 0})
            elif not north:
                self.d["paths"].append({"points": [list(walk[0]), [side, ry + h], [side, sy]], "width": 1,
                                        "ground": yard, "sway": 0})
            taken.update(walk)
            placed += 1
        if placed < hs.get("least", hs["count"] * 0.6):
            raise SystemExit(f"floor {self.d['id']}: room for {placed} of {hs['count']} houses")

    @staticmethod
    def overlaps(a, b, margin=1):
        ax, ay, aw, ah = a
        bx, by, bw, bh = b
        return ax - margin < bx + bw and bx < ax + aw + margin and ay - margin < by + bh and by < ay + ah + margin

    def furnish(self, plan):
        """Inside each generated building: a few pieces against the back
        and side walls, never in the line from the door."""
        pieces = [gid(p) for p in self.t["houses"].get("furniture", ["crate", "barrel", "sack"])]
        for rx, ry, w, h in self.house_rects:
            door_x = next(hh["doors"][0][0] for hh in self.d["houses"] if tuple(hh["rect"]) == (rx, ry, w, h))
            spots = [(x, ry + 2) for x in range(rx + 1, rx + w - 1)]
            spots = [s for s in spots if abs(s[0] - door_x) > 1]
            for k in range(min(2, len(spots))):
                x, y = spots[self.rnd.below(len(spots))]
                if (x, y) not in self.near and open_cell(plan, x, y):
                    self.d["props"].append({"at": [x, y], "gid": self.rnd.pick(pieces)})
            # A torch by the door lights the street at night.
            self.d["overlay"].append({"rect": [door_x + (1 if self.rnd.below(2) else -1), ry + h - 1, 1, 1],
                                      "gid": TORCH})

    # -------------------------------------------------------------- props

    def lamps(self, plan):
        """Lamps beside the streets every dozen steps or so: a post that
        blocks, its light in the overlay above it."""
        light = gid(self.t.get("lamp", {}).get("light", LAMP_HEAD))
        post = gid(self.t.get("lamp", {}).get("post", "lamp_post"))
        every = self.t.get("lamp", {}).get("every", 11)
        lit = []
        cells = sorted({(x, y) for qx, qy, qw, qh in self.quarters for y in range(qy, qy + qh)
                        for x in range(qx, qx + qw)})
        for x, y in cells:
            if True:
                if plan.layers["ground"][y][x] not in self.street_gids() or (x, y) in self.near:
                    continue
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if not open_cell(plan, nx, ny) or plan.layers["ground"][ny][nx] in self.street_gids():
                        continue
                    if (nx, ny) in self.near or any(abs(nx - a) + abs(ny - b) < every for a, b in lit):
                        continue
                    if not self.beside_free(plan, nx, ny):
                        continue
                    lit.append((nx, ny))
                    self.d["props"].append({"at": [nx, ny], "gid": post})
                    if ny > 0:
                        self.d["overlay"].append({"rect": [nx, ny - 1, 1, 1], "gid": light})
                    break
        return lit

    def beside_free(self, plan, x, y):
        """A blocking piece here leaves every neighbour's way round it."""
        around = [(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1) if (dx, dy) != (0, 0)]
        return all(open_cell(plan, *c) or not passable(plan, *c) for c in around) and \
            sum(1 for c in around if not passable(plan, *c)) <= 1

    def scatter_props(self, plan, rect, pieces, count, seed_step=0):
        x0, y0, w, h = rect
        placed = 0
        for _ in range(count * 30):
            if placed >= count:
                break
            x, y = x0 + self.rnd.below(w), y0 + self.rnd.below(h)
            if (x, y) in self.near or not open_cell(plan, x, y) or not self.beside_free(plan, x, y):
                continue
            if plan.layers["ground"][y][x] in self.street_gids() - {3902}:
                continue
            self.d["props"].append({"at": [x, y], "gid": gid(self.rnd.pick(pieces))})
            plan.layers["obstacles"][y][x] = 1
            placed += 1

    # ----------------------------------------------------- land features

    def piers(self, plan):
        for p in self.t.get("piers", []):
            (x, y0), y1 = p["from"], p["to"]
            self.d["paths"].append({"points": [[x, y0], [x, y1]], "width": p.get("width", 2), "ground": 3904,
                                    "sway": 0, "bridge": True})
            for y in range(y0 + 2, y1, 4):
                for px in (x - 1, x + p.get("width", 2)):
                    self.d["water_posts"] = self.d.get("water_posts", []) + [[px, y]]

    def lakes(self):
        """A lake with a ragged shore, the quays it names kept dry."""
        for lk in self.t.get("lakes", []):
            cx, cy, rx, ry = lk["ellipse"]
            for y in range(cy - ry - 2, cy + ry + 3):
                for x in range(cx - rx - 2, cx + rx + 3):
                    edge = 1 + 0.3 * (fractal(self.t["seed"] + 7, x, y, 5.0) - 0.5)
                    if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 > edge or (x, y) in self.near:
                        continue
                    if any(within(k, x, y) for k in lk.get("keepLand", [])):
                        continue
                    self.d["water"].append({"rect": [x, y, 1, 1], "gid": 5812})

    def canals(self):
        for c in self.t.get("canals", []):
            x0, y0, w, h = c["rect"]
            self.d["water"].append({"rect": [x0, y0, w, h], "gid": 5812})

    def terraces(self, plan):
        """Raised sandstone terraces: a paved top inside a low wall, with a
        stair gap in its front."""
        for r in self.t.get("terraces", []):
            x0, y0, w, h = r["rect"]
            self.d["areas"].append({"rect": [x0 + 1, y0 + 1, w - 2, h - 2], "ground": 7120})
            gaps = {tuple(g) for g in r.get("gaps", [])}
            for x in range(x0, x0 + w):
                for y in (y0, y0 + h - 1):
                    if (x, y) not in gaps and (x, y) not in self.near:
                        self.d["obstacles"].append({"at": [x, y], "gid": 7100})
            for y in range(y0 + 1, y0 + h - 1):
                for x in (x0, x0 + w - 1):
                    if (x, y) not in gaps and (x, y) not in self.near:
                        self.d["obstacles"].append({"at": [x, y], "gid": 7100})
            for p in r.get("palms", []):
                self.d["props"].append({"at": p, "gid": 7121})
            for b in r.get("braziers", []):
                self.d["overlay"].append({"rect": [b[0], b[1], 1, 1], "gid": BRAZIER})

    def graveyard(self, plan):
        for g in self.t.get("graveyards", []):
            x0, y0, w, h = g["rect"]
            self.d["areas"].append({"rect": [x0, y0, w, h], "ground": 10753 + 12})
            for y in range(y0 + 1, y0 + h - 1, 2):
                for x in range(x0 + 1, x0 + w - 1, 2):
                    if (x, y) in self.near or not open_cell(plan, x, y) or self.rnd.chance(0.25):
                        continue
                    self.d["props"].append({"at": [x, y], "gid": self.rnd.pick([3440, 3440, TOWN["grave"]])})
                    if self.rnd.chance(0.2) and y > 0:
                        self.d["overlay"].append({"rect": [x, y - 1, 1, 1], "gid": CANDLES})

    # ------------------------------------------------------------ grounds

    def grounds(self, plan):
        for g in self.t.get("grounds", []):
            self.hunting_ground(plan, g)

    def hunting_ground(self, plan, g):
        """Terrain instead of a scatter: woods thick and thin by a coarse
        noise, clearings where it is low, rock outcrops where a second noise
        peaks, a pond or two, a ruin, and the land's small decor on the open
        ground; a track winds through it from the town."""
        kind = terrain.GROUND_KINDS[g["kind"]]
        x0, y0, w, h = g["rect"]
        seed = g.get("seed", self.t["seed"])
        rnd = Rand(seed)
        spawn_rects = [tuple(s["rect"]) for s in self.d.get("spawnAreas", [])]
        # Spread-out spawn areas need their room; water stays out of them.
        spread_rects = [tuple(s["rect"]) for s in self.d.get("spawnAreas", []) if s.get("spacing", 1) > 1]
        if kind.get("pond") and g.get("ponds", 1):
            for _ in range(g.get("ponds", 1)):
                cx, cy = x0 + rnd.between(w // 5, w - w // 5), y0 + rnd.between(h // 5, h - h // 5)
                rx, ry = rnd.between(3, 6), rnd.between(2, 4)
                for y in range(cy - ry - 2, cy + ry + 3):
                    for x in range(cx - rx - 2, cx + rx + 3):
                        edge = 1 + 0.35 * (noise(seed + 5, x, y, 2.5) - 0.5)
                        if any(within(r, x, y) for r in spread_rects):
                            continue
                        if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= edge and open_cell(plan, x, y) and \
                                (x, y) not in self.near and x0 < x < x0 + w - 1 and y0 < y < y0 + h - 1:
                            self.d["water"].append({"rect": [x, y, 1, 1], "gid": 5812})
                            plan.layers["ground"][y][x] = 5812
        for track in g.get("tracks", []):
            self.d["paths"].append({"points": track, "width": 2, "ground": gid(kind["track"]), "sway": 2.2})
        if g.get("ground"):
            self.d["areas"].append({"rect": [x0, y0, w, h], "ground": g["ground"]})
        ruin = g.get("ruin")
        if ruin:
            rx, ry, rw, rh = ruin
            self.d["areas"].append({"rect": [rx + 1, ry + 1, rw - 2, rh - 2], "ground": kind["ruin_floor"]})
            for x in range(rx, rx + rw):
                for y in range(ry, ry + rh):
                    edge = x in (rx, rx + rw - 1) or y in (ry, ry + rh - 1)
                    if not edge or (x, y) in self.near:
                        continue
                    # A ruin's wall is broken: stretches stand, others are fallen.
                    if noise(seed + 9, x, y, 2.0) < 0.55:
                        self.d["obstacles"].append({"at": [x, y], "gid": kind["ruin"]})
            for px, py in ((rx + 2, ry + 2), (rx + rw - 3, ry + 2), (rx + 2, ry + rh - 3), (rx + rw - 3, ry + rh - 3)):
                if (px, py) not in self.near:
                    self.d["props"].append({"at": [px, py], "gid": kind.get("obelisk", TOWN["statue"])})
        plan = plan_of(self.d)
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                if (x, y) in self.near or not open_cell(plan, x, y):
                    continue
                if plan.layers["ground"][y][x] not in (self.d["ground"], 3922, 3900, 3903, 11789, 10765, *g.get("over", [])):
                    continue
                in_spawn = any(within(r, x, y) for r in spawn_rects)
                wood = fractal(seed, x, y, 9.0)
                rock = fractal(seed + 3, x, y, 6.0)
                if rock > g.get("rocks", 0.78) and not in_spawn:
                    self.d["obstacles"].append({"at": [x, y], "gid": kind["rock"]})
                elif wood > g.get("woodline", 0.56) + (g.get("spawnBump", 0.1) if in_spawn else 0) and \
                        terrain.lattice(seed + 1, x, y) < 0.45 and not self.tree_beside(x, y):
                    self.d["obstacles"].append({"at": [x, y], "gid": gid(rnd.pick(kind["trees"]))})
                    self.trees.add((x, y))
                elif terrain.lattice(seed + 2, x, y) < g.get("decor", 0.06) and not any(within(r, x, y) for r in self.roofed()):
                    self.d["obstacles"].append({"at": [x, y], "gid": gid(rnd.pick(kind["decor"]))})
                elif kind.get("graves") and terrain.lattice(seed + 4, x, y) < 0.012 and not in_spawn:
                    self.d["obstacles"].append({"at": [x, y], "gid": gid(rnd.pick(kind["graves"]))})
                    if rnd.chance(0.4):
                        # A candle left on a grave: a light in the wood at night.
                        self.d["overlay"].append({"rect": [x, y, 1, 1], "gid": rnd.pick([CANDLES, JACK_O_LANTERN])})

    def tree_beside(self, x, y):
        if any(within(r, x, y) for r in self.roofed()):
            return True
        return any((x + dx, y + dy) in self.trees for dx in (-1, 0, 1) for dy in (-1, 0, 1))

    def roofed(self):
        return [tuple(b["rect"]) for b in self.d.get("buildings", []) + self.d["houses"]]

    def land(self, plan):
        """Trees in the open land between the grounds and the town, in clumps."""
        for r in self.t.get("woods", []):
            x0, y0, w, h = r["rect"]
            seed = r.get("seed", 1)
            trees = [gid(v) for v in r["trees"]]
            for y in range(y0, y0 + h):
                for x in range(x0, x0 + w):
                    if (x, y) in self.near or not open_cell(plan, x, y):
                        continue
                    if plan.layers["ground"][y][x] in self.street_gids() or self.tree_beside(x, y):
                        continue
                    if any(within(k, x, y) for k in r.get("keepClear", [])):
                        continue
                    # The hunting grounds have their own terrain.
                    if any(within(tuple(g["rect"]), x, y) for g in self.t.get("grounds", [])):
                        continue
                    if fractal(seed, x, y, 8.0) > r.get("line", 0.55) and terrain.lattice(seed + 1, x, y) < 0.5:
                        self.d["obstacles"].append({"at": [x, y], "gid": trees[terrain.lattice(seed + 2, x, y) < 0.5
                                                                                 and len(trees) > 1]})
                        self.trees.add((x, y))
                    elif terrain.lattice(seed + 3, x, y) < r.get("decor", 0.03) and r.get("decorGids") and \
                            not any(within(k, x, y) for k in self.roofed()):
                        self.d["obstacles"].append({"at": [x, y], "gid": gid(r["decorGids"][x % len(r["decorGids"])])})

    # ---------------------------------------------------------------- all

    def expand(self):
        self.house_rects = []
        self.trees = set()
        self.wall_cells = set()
        self.lakes()
        self.canals()
        self.streets()
        plan = plan_of(self.d)
        self.wall(plan)
        plan = plan_of(self.d)
        self.lots(plan)
        plan = plan_of(self.d)
        if self.t.get("gardenLots"):
            self.lots(plan, gardens=True)
            plan = plan_of(self.d)
        self.late_streets()
        plan = plan_of(self.d)
        self.furnish(plan)
        self.terraces(plan)
        self.graveyard(plan)
        self.piers(plan)
        plan = plan_of(self.d)
        self.lamps(plan)
        plan = plan_of(self.d)
        for s in self.t.get("props", []):
            self.scatter_props(plan, s["rect"], s["pieces"], s["count"])
        plan = plan_of(self.d)
        self.grounds(plan)
        plan = plan_of(self.d)
        self.land(plan)
        for x, y in self.d.pop("water_posts", []):
            self.d["obstacles"].append({"at": [x, y], "gid": TOWN["dock_post"]})
        return self.d


def expand(desc):
    if "town" not in desc:
        return desc
    return Town(desc).expand()


def finish(floor):
    """After the art is laid: the land's ground sheet joined at its edges,
    and any ground the arrival cannot reach closed with brush, so no patch
    is shown that nobody can stand on. A named tile left unreachable is the
    description's fault and stops the build."""
    d = floor.desc
    if "town" not in d:
        return
    g = floor.layers["ground"]
    plan_g = [row[:] for row in g]
    import mapgen
    for y in range(floor.h):
        for x in range(floor.w):
            base = SHEET_FULL.get(plan_g[y][x])
            if base is None:
                continue
            m = 0
            for bit, (dx, dy) in ((8, (0, -1)), (4, (1, 0)), (2, (0, 1)), (1, (-1, 0))):
                nx, ny = x + dx, y + dy
                if not floor.inside(nx, ny) or SHEET_FULL.get(plan_g[ny][nx]) == base:
                    m |= bit
            g[y][x] = base + mapgen.BLOB_CELL[m]
    start = tuple(d["start"])
    reached = {start}
    todo = [start]
    while todo:
        x, y = todo.pop()
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if (nx, ny) not in reached and passable(floor, nx, ny):
                reached.add((nx, ny))
                todo.append((nx, ny))
    keep = named_tiles(d)
    for x, y in keep:
        if passable(floor, x, y) and (x, y) not in reached:
            raise SystemExit(f"floor {d['id']}: the named tile {x},{y} cannot be reached from the arrival")
    closed = 0
    brush = [TOWN[p] for p in d["town"].get("brush", ["bush_round", "rock_small"])]
    for y in range(floor.h):
        for x in range(floor.w):
            if passable(floor, x, y) and (x, y) not in reached and floor.layers["obstacles"][y][x] not in DOORS:
                floor.layers["obstacles"][y][x] = brush[mapgen.cell_hash(d["id"], x, y) % len(brush)]
                closed += 1
    if closed > 0.02 * len(reached):
        raise SystemExit(f"floor {d['id']}: {closed} tiles of ground are cut off from the arrival")
    # A house whose door opens onto ground nobody reaches (brushed over just
    # now) shows a wall there, not a door that cannot be walked to.
    o = floor.layers["obstacles"]
    for y in range(floor.h):
        for x in range(floor.w):
            if o[y][x] not in DOORS:
                continue
            sides = [(x, y - 1), (x, y + 1)] if not passable(floor, x - 1, y) else [(x - 1, y), (x + 1, y)]
            if any((sx, sy) in reached for sx, sy in sides):
                continue
            wall = o[y][x - 1] if floor.inside(x - 1, y) and o[y][x - 1] not in DOORS else o[y][x + 1]
            o[y][x] = wall
