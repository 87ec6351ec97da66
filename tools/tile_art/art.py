"""The painters of the tile art: ground textures that tile without seams,
blob sheets whose edges join, walls, and small objects on transparent
cells. Every painter draws into an Image at an offset, from a seed, so a
cell's look depends on its name and position only."""
import functools
import math

from pixels import Image, blend, hexc, mix, name_seed, shade, unit

T = 16
CLEAR = (0, 0, 0, 0)


@functools.lru_cache(maxsize=1 << 16)
def periodic_noise(seed, x, y, period=16, cell=4):
    """Smooth value noise that repeats every `period` pixels, so a texture
    cell laid beside itself shows no seam."""
    n = period // cell
    gx, gy = x / cell, y / cell
    x0, y0 = int(math.floor(gx)), int(math.floor(gy))
    fx, fy = gx - x0, gy - y0
    fx = fx * fx * (3 - 2 * fx)
    fy = fy * fy * (3 - 2 * fy)

    def v(ix, iy):
        return unit(seed, ix % n, iy % n)

    a = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * fx
    b = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * fx
    return a + (b - a) * fy


# Ground materials: base colours dark to light, and a style.
MATERIALS = {
    "grass": (["2f5a26", "3b6e2c", "467f33", "54903b"], "grass"),
    "grass_lush": (["2a5a2a", "347034", "3f823a", "4d9544"], "grass"),
    "grass_dry": (["5d6a2f", "6e7a36", "7f8a40", "939c4d"], "grass"),
    "grass_dead": (["4f4a33", "5e573a", "6c6442", "7b734d"], "grass"),
    "dirt": (["5a4028", "6b4c30", "7a5938", "8a6843"], "dirt"),
    "mud": (["3a2c1e", "463524", "52402c", "5e4a34"], "dirt"),
    "sand": (["b89c66", "c7ab72", "d4b97f", "e0c78f"], "sand"),
    "beach": (["c2a878", "cfb585", "dbc292", "e6cf9f"], "sand"),
    "snow": (["c8d3dc", "d6dfe6", "e3eaef", "f0f4f7"], "snow"),
    "ice": (["7fa8c4", "8fb7d1", "a3c7de", "bcd9ea"], "ice"),
    "ash": (["3c3836", "4a4542", "57514d", "645d58"], "dirt"),
    "basalt": (["2a2626", "352f2e", "403836", "4b423f"], "stone"),
    "stone": (["5b5b60", "68686d", "76767b", "85858a"], "stone"),
    "cave": (["4a4540", "56504a", "625b54", "6f675f"], "stone"),
    "flagstone": (["5e5a55", "6d6862", "7c766f", "8b857d"], "flag"),
    "cobble": (["5d5954", "726d66", "847e76", "958f86"], "cobble"),
    "plaza": (["8d8478", "9b9286", "a89f93", "b5ada1"], "plaza"),
    "sandstone": (["a88a5c", "b89968", "c6a774", "d3b481"], "plaza"),
    "marble": (["b8b4ae", "c6c2bc", "d3cfc9", "e0ddd8"], "plaza"),
    "planks": (["5c3b22", "6d4728", "7d5430", "8c6139"], "planks"),
    "dark_planks": (["3d281a", "4a311f", "573a25", "63432b"], "planks"),
    "crystal_floor": (["3b3f63", "464b75", "525887", "606699"], "flag"),
    "ashen": (["3a3434", "463e3e", "524848", "5e5252"], "stone"),
    "scorched": (["3a2a20", "4a3426", "5a3e2c", "6a4932"], "dirt"),
    "moss": (["2e4a2a", "3a5a33", "46693c", "547a46"], "grass"),
    "seabed": (["8c7a56", "9a8862", "a7956e", "b3a27a"], "sand"),
    "lava": (["8a1f08", "c0390c", "e8641a", "ffb13a"], "lava"),
    "deep_sea": (["0f2a4a", "133258", "173b66", "1c4575"], "water"),
    "water": (["1e4f86", "245b96", "2b68a6", "3577b5"], "water"),
    "red_water": (["5a1418", "6e1a1e", "822125", "96292c"], "water"),
    "bog_water": (["2c3a22", "34442a", "3d4f31", "475a38"], "water"),
    "fairy": (["5a4a8a", "6a5a9a", "7b6aab", "8d7cbc"], "grass"),
    "warped": (["2a3a4a", "30485a", "37566a", "3f647a"], "grass"),
    "occult": (["2e2230", "3a2b3c", "463448", "523e54"], "flag"),
    "roof_red": (["6a2a22", "7e3329", "923d31", "a6483a"], "roof"),
    "roof_blue": (["2a3a5a", "33466a", "3c527a", "465e8a"], "roof"),
    "roof_slate": (["3a3c44", "454851", "51545e", "5d606b"], "roof"),
    "roof_thatch": (["7a6230", "8a7038", "9a7e41", "aa8c4b"], "roof"),
    "plaster": (["b8a88c", "c4b597", "d0c1a3", "dbcdb0"], "plaster"),
    "brick": (["6e3a2a", "804532", "92503a", "a45c44"], "brick"),
    "castle": (["5a5a62", "68686f", "76767d", "85858b"], "brick"),
    "hedge": (["1f4020", "284d28", "315a30", "3b6839"], "grass"),
    "field": (["6a5a2a", "7a6a30", "8b7a38", "9c8a42"], "field"),
}


def palette(name):
    cols, style = MATERIALS[name]
    return [hexc(c) for c in cols], style


@functools.lru_cache(maxsize=None)
def ground_base(material, frame=0):
    """A ground texture's pixels before its marks, row by row. They depend on
    the material and the frame alone, not on the variant, so a material laid
    in a thousand cells is worked out once."""
    cols, style = palette(material)
    seed = name_seed(material)
    pixels = []
    for y in range(T):
        for x in range(T):
            n = periodic_noise(seed, x, y)
            fine = unit(seed, 7, x, y)
            k = n * 0.75 + fine * 0.25
            i = 0 if k < 0.3 else 1 if k < 0.55 else 2 if k < 0.8 else 3
            c = cols[i]
            if style == "water":
                # Ripples run along rows and drift one step every frame.
                w = math.sin((x + frame * 4) * math.pi / 8 + math.sin(y * math.pi / 8) * 1.5)
                band = math.sin((y * 2 + frame * 4) * math.pi / 8 + x * 0.0)
                if w > 0.8 and band > 0.2:
                    c = cols[3]
                elif w < -0.85:
                    c = cols[0]
                else:
                    c = cols[1] if k < 0.6 else cols[2]
            elif style == "lava":
                # Dark crust plates drifting on the melt, split by bright
                # seams: the seams follow the fine noise's middle line.
                fine_n = periodic_noise(seed + 3, x + frame, y)
                w = 0.65 * fine_n + 0.35 * periodic_noise(seed + 7, x, y + frame, cell=8)
                c = (cols[3] if abs(fine_n - 0.5) < 0.06 else cols[2] if w > 0.6 else
                     cols[1] if w > 0.42 else cols[0])
            elif style == "cobble":
                c = cobble_pixel(cols, seed, x, y)
            elif style == "plaza":
                c = slab_pixel(cols, seed, x, y, 8)
            elif style == "flag":
                c = flag_pixel(cols, seed, x, y)
            elif style == "planks":
                c = plank_pixel(cols, seed, x, y)
            elif style == "roof":
                c = roof_pixel(cols, seed, x, y)
            elif style == "brick":
                c = brick_pixel(cols, seed, x, y)
            elif style == "plaster":
                c = cols[1] if k < 0.5 else cols[2]
            elif style == "field":
                c = cols[0] if x % 4 == 0 else cols[2] if (y + x // 4) % 3 == 0 else cols[1]
            pixels.append(c)
    return tuple(pixels)


def paint_ground(img, ox, oy, material, variant=0, frame=0):
    """A 16 x 16 ground texture; `variant` moves only its small marks, so
    variants of one material join without a seam."""
    cols, style = palette(material)
    vseed = mix(name_seed(material), variant + 1)
    base = ground_base(material, frame)
    for y in range(T):
        for x in range(T):
            img.set(ox + x, oy + y, base[y * T + x])
    # Small marks that differ by variant: grass blades, pebbles, snow glints.
    marks = {"grass": 5, "dirt": 3, "sand": 3, "snow": 2, "stone": 2, "ice": 2, "field": 0}.get(style, 0)
    for m in range(marks):
        mx = int(unit(vseed, m, 1) * 14) + 1
        my = int(unit(vseed, m, 2) * 13) + 2
        if style == "grass":
            img.set(ox + mx, oy + my, shade(cols[3], 1.15))
            img.set(ox + mx, oy + my - 1, shade(cols[3], 1.05))
            img.set(ox + mx - 1, oy + my, cols[0])
        elif style in ("dirt", "stone"):
            img.set(ox + mx, oy + my, shade(cols[3], 1.1))
            img.set(ox + mx + 1, oy + my, cols[0])
        else:
            img.set(ox + mx, oy + my, shade(cols[3], 1.08))


def cobble_pixel(cols, seed, x, y):
    # Rounded stones on a staggered grid of 5 x 4 with dark joints.
    row = y // 4
    sx = (x + (row % 2) * 2) % 16
    cx = sx % 5
    cy = y % 4
    stone = mix(seed, (sx // 5) + row * 7) % 3
    if cy == 3 or cx == 4 or (sx >= 15):
        return cols[0]
    c = cols[1 + stone]
    if cy == 0 and cx < 3:
        c = shade(c, 1.12)
    return c


def slab_pixel(cols, seed, x, y, size):
    # Long slabs laid in staggered courses, with soft joints: a square reads
    # as paving, not as a grid.
    course = y // size
    sx = (x + (course % 2) * size) % 16
    joint = blend(cols[0], cols[1], 0.55)
    if y % size == size - 1 or sx == 15:
        return joint
    slab = mix(seed, course, (x + (course % 2) * size) // 16) % 3
    c = cols[1 + slab] if slab < 2 else blend(cols[1], cols[2], 0.5)
    if y % size == 0:
        c = shade(c, 1.05)
    return c


def flag_pixel(cols, seed, x, y):
    # Irregular slabs: rows of different heights, joints offset per row.
    bands = (0, 5, 11, 16)
    r = 0 if y < 5 else 1 if y < 11 else 2
    off = (0, 6, 3)[r]
    col = (x + off) % 16
    if y in (4, 10, 15) or col in (7, 15):
        return cols[0]
    k = mix(seed, r, col // 8) % 3
    c = cols[1 + k]
    if y == bands[r]:
        c = shade(c, 1.1)
    return c


def plank_pixel(cols, seed, x, y):
    board = y // 4
    if y % 4 == 3:
        return cols[0]
    joint = (board * 7 + 3) % 16
    if x == joint:
        return cols[0]
    k = mix(seed, board) % 3
    c = cols[1 + k]
    if (x * 3 + board * 5) % 11 == 0:
        c = shade(c, 0.9)
    return c


def roof_pixel(cols, seed, x, y):
    row = y // 4
    sx = (x + (row % 2) * 2) % 4
    if y % 4 == 3:
        return cols[0]
    c = cols[1 + (mix(seed, row, (x + (row % 2) * 2) // 4) % 3)]
    if sx == 3:
        c = shade(c, 0.85)
    if y % 4 == 0:
        c = shade(c, 1.1)
    return c


def brick_pixel(cols, seed, x, y):
    row = y // 4
    bx = (x + (row % 2) * 4) % 8
    if y % 4 == 3 or bx == 7:
        return shade(cols[0], 0.8)
    return cols[1 + mix(seed, row, (x + (row % 2) * 4) // 8) % 3]


# The 47 blob cells: a neighbour set N, E, S, W and the corners NE, SE, SW,
# NW, where a corner counts only with both its sides. The 16 sets whose
# corners are all filled sit where the grass autotile table puts them; the
# other 31 fill the free cells in a fixed order.
SKIP = {10, 21, 44, 45, 46, 47, 53, 54}
CARDINAL_CELL = {0: 36, 1: 35, 2: 3, 3: 2, 4: 33, 5: 34, 6: 0, 7: 1, 8: 25, 9: 24, 10: 14, 11: 13, 12: 22, 13: 23,
                 14: 11, 15: 12}


def blob_layout():
    """Cell index -> (n, e, s, w, ne, se, sw, nw) as booleans."""
    configs = []
    for bits in range(256):
        n, e, s, w = bool(bits & 8), bool(bits & 4), bool(bits & 2), bool(bits & 1)
        ne, se, sw, nw = bool(bits & 16), bool(bits & 32), bool(bits & 64), bool(bits & 128)
        if (ne and not (n and e)) or (se and not (s and e)) or (sw and not (s and w)) or (nw and not (n and w)):
            continue
        configs.append((n, e, s, w, ne, se, sw, nw))
    layout = {}
    rest = []
    for c in configs:
        n, e, s, w, ne, se, sw, nw = c
        full = (ne == (n and e)) and (se == (s and e)) and (sw == (s and w)) and (nw == (n and w))
        if full:
            mask = (8 if n else 0) | (4 if e else 0) | (2 if s else 0) | (1 if w else 0)
            layout[CARDINAL_CELL[mask]] = c
        else:
            rest.append(c)
    free = [i for i in range(55) if i not in SKIP and i not in layout]
    assert len(free) == len(rest) == 31
    for i, c in zip(free, rest):
        layout[i] = c
    return layout


BLOB = blob_layout()


def edge_jitter(seed, t):
    """0 or 1 along an edge, 0 at both ends so neighbouring cells meet."""
    if t <= 1 or t >= 14:
        return 0
    return 1 if unit(seed, t) > 0.55 else 0


def blob_inside(config, x, y, margin, seed, south=None):
    """Whether pixel (x, y) of a cell lies inside the blob shape of `config`;
    `south` replaces the margin on the south side (a wall's face)."""
    n, e, s, w, ne, se, sw, nw = config
    ms = margin if south is None else south
    d = {"n": y, "s": 15 - y, "w": x, "e": 15 - x}
    if not n and d["n"] < margin + edge_jitter(seed + 1, x):
        return False
    if not s and d["s"] < ms + (edge_jitter(seed + 2, x) if south is None else 0):
        return False
    if not w and d["w"] < margin + edge_jitter(seed + 3, y):
        return False
    if not e and d["e"] < margin + edge_jitter(seed + 4, y):
        return False
    # Rounded outer corners and notched inner corners.
    for has_a, has_b, diag, dx, dy, my in ((n, e, ne, d["e"], d["n"], margin), (s, e, se, d["e"], d["s"], ms),
                                           (s, w, sw, d["w"], d["s"], ms), (n, w, nw, d["w"], d["n"], margin)):
        if not has_a and not has_b:
            rx, ry = margin + 2, my + 2
            if dx < rx and dy < ry and ((rx - dx) / rx) ** 2 + ((ry - dy) / ry) ** 2 > 0.55:
                return False
        elif has_a and has_b and not diag:
            if ((dx + 0.5) / (margin + 0.5)) ** 2 + ((dy + 0.5) / (my + 0.5)) ** 2 < 1:
                return False
    return True


def paint_blob_cell(img, ox, oy, config, inner, outer=None, margin=4, edge=None, frame=0, variant=0):
    """One blob cell: `inner` material inside the shape, `outer` (or nothing)
    around it, and a one-pixel edge line where they meet."""
    cell = Image(T, T)
    paint_ground(cell, 0, 0, inner, variant, frame)
    out = None
    if outer is not None:
        out = Image(T, T)
        paint_ground(out, 0, 0, outer, variant)
    seed = name_seed(inner) % 1000
    inside = [[blob_inside(config, x, y, margin, seed) for x in range(T)] for y in range(T)]
    edge_c = edge if edge is not None else shade(palette(inner)[0][0], 0.8)
    for y in range(T):
        for x in range(T):
            if inside[y][x]:
                border = any(not inside[y + dy][x + dx] for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                             if 0 <= x + dx < T and 0 <= y + dy < T)
                img.set(ox + x, oy + y, edge_c if border else cell.get(x, y))
            elif out is not None:
                c = out.get(x, y)
                # A darker rim just outside the shape reads as its shadow or wet edge.
                near = any(inside[y + dy][x + dx] for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                           if 0 <= x + dx < T and 0 <= y + dy < T)
                img.set(ox + x, oy + y, shade(c, 0.88) if near else c)


def blob_sheet(inner, outer=None, margin=4, edge=None, frame=0):
    img = Image(11 * T, 5 * T)
    for index, config in BLOB.items():
        paint_blob_cell(img, (index % 11) * T, (index // 11) * T, config, inner, outer, margin, edge, frame, index)
    return img


@functools.lru_cache(maxsize=None)
def stone_offsets(seed):
    """Where each stone of the rock's 2 x 2 repeat sits in its 8-pixel cell.
    Every pixel of a wall looks at sixteen stones, and these are all of them:
    drawn once per seed, not sixteen times a pixel."""
    return {(ix, iy): (unit(seed, 11, ix, iy) * 6, unit(seed, 13, ix, iy) * 6) for ix in (0, 1) for iy in (0, 1)}


def rock_pixel(cols, seed, x, y):
    """Living rock seen from above: stones of a few pixels, each lit from the
    north-west, split by dark cracks. The stones' centres repeat every 16
    pixels, so neighbouring cells join without a seam."""
    best, second, lit = 99.0, 99.0, 0.0
    offsets = stone_offsets(seed)
    for cy in range(-1, 3):
        for cx in range(-1, 3):
            ox, oy = offsets[(cx % 2, cy % 2)]
            px = cx * 8 + 1 + ox
            py = cy * 8 + 1 + oy
            d = math.hypot(x + 0.5 - px, y + 0.5 - py)
            if d < best:
                best, second = d, best
                lit = (px - x - 0.5) + (py - y - 0.5)
            elif d < second:
                second = d
    if second - best < 1.1:
        return shade(cols[0], 0.55)
    k = 3 if lit > 2.5 else 2 if lit > -0.5 else 1 if lit > -3 else 0
    if unit(seed, 17, x, y) > 0.88:
        k = max(0, k - 1)
    return shade(cols[k], 0.82)


def paint_wall_cell(img, ox, oy, config, top, face, margin=3, rocky=False):
    """A wall seen from above and a little south: the top surface inside the
    blob shape, and a front face below it where no wall continues south.
    A rocky top is cut stone by stone, so living rock never reads as one
    more stretch of the floor's ground."""
    s = config[2]
    face_h = 0 if s else 6
    topc, _ = palette(top)
    facec, _ = palette(face)
    seed = name_seed(top) % 1000
    south = None if s else face_h
    inside = [[blob_inside(config, x, y, margin, seed, south) for x in range(T)] for y in range(T)]
    for y in range(T):
        for x in range(T):
            if inside[y][x]:
                k = periodic_noise(seed, x, y)
                c = topc[2] if k > 0.55 else topc[1] if k > 0.25 else topc[0]
                if rocky:
                    c = rock_pixel(topc, seed, x, y)
                rim = any(0 <= x + dx < T and 0 <= y + dy < T and not inside[y + dy][x + dx]
                          for dx, dy in ((1, 0), (-1, 0), (0, -1), (0, 1)))
                img.set(ox + x, oy + y, shade(topc[3], 1.15) if rim else c)
            elif not s and y >= 16 - face_h and inside[15 - face_h][x]:
                row = y - (16 - face_h)
                c = brick_pixel(facec, seed, x, row + 1)
                if row == 0:
                    c = shade(c, 0.6)
                elif row == face_h - 1:
                    c = shade(c, 0.75)
                img.set(ox + x, oy + y, c)


def wall_sheet(top, face, rocky=False):
    img = Image(11 * T, 5 * T)
    for index, config in BLOB.items():
        paint_wall_cell(img, (index % 11) * T, (index // 11) * T, config, top, face, rocky=rocky)
    return img


# ---------------------------------------------------------------- objects

def outline(img, ox, oy, w=T, h=T, colour=(20, 14, 10, 255)):
    """A dark outline around every opaque shape of a cell, so objects read
    against any ground."""
    solid = [[img.get(ox + x, oy + y)[3] > 0 for x in range(w)] for y in range(h)]
    for y in range(h):
        for x in range(w):
            if solid[y][x]:
                continue
            if any(0 <= x + dx < w and 0 <= y + dy < h and solid[y + dy][x + dx]
                   for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                img.set(ox + x, oy + y, colour)


def disc(img, cx, cy, r, c, shade_dir=True):
    for y in range(int(cy - r - 1), int(cy + r + 2)):
        for x in range(int(cx - r - 1), int(cx + r + 2)):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            if dx * dx + dy * dy <= r * r:
                k = 1.0
                if shade_dir:
                    k = 1.18 if dx + dy < -r * 0.6 else 0.82 if dx + dy > r * 0.7 else 1.0
                img.set(x, y, shade(c, k))


def shadow(img, ox, oy, cx, cy, rx, ry):
    for y in range(T):
        for x in range(T):
            dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
            if dx * dx + dy * dy <= 1 and img.get(ox + x, oy + y)[3] == 0:
                img.set(ox + x, oy + y, (0, 0, 0, 70))


def sprite(name, seed_text=None):
    """A 16 x 16 object on a clear cell, chosen by words in its name."""
    img = Image(T, T)
    s = name_seed(seed_text or name)
    n = name.lower()

    def has(*words):
        return any(w in n for w in words)

    hue = [hexc(c) for c in ("6a4a8a", "3a7a9a", "9a4a4a", "4a8a4a", "8a7a3a")][s % 5]
    if has("pine"):
        shadow(img, 0, 0, 8, 14, 5, 2)
        img.rect(7, 12, 2, 3, hexc("5a3a22"))
        for i, (y, r) in enumerate(((3, 2), (6, 4), (9, 6))):
            for yy in range(y - 2, y + 3):
                half = int(r * (yy - (y - 3)) / 5) + 1
                for xx in range(8 - half, 8 + half):
                    img.set(xx, yy, shade(hexc("2d5a34"), 1.15 if xx < 8 else 0.85))
    elif has("dead_tree"):
        img.rect(7, 6, 2, 9, hexc("4a3a2a"))
        for (x, y) in ((5, 5), (4, 4), (10, 4), (11, 3), (9, 6), (6, 7)):
            img.set(x, y, hexc("4a3a2a"))
    elif has("tree", "sapling", "palm"):
        shadow(img, 0, 0, 8, 14, 6, 2)
        trunk = hexc("6a4426")
        img.rect(7, 10, 2, 5, trunk)
        leaf = hexc("7a9a3a") if has("palm") else hexc("3a7a34")
        r = 3 if has("sapling") else 5.5
        disc(img, 8, 7 if r > 4 else 9, r, leaf)
        if has("palm"):
            for d in range(-5, 6):
                img.set(8 + d, 4 + abs(d) // 2, leaf)
    elif has("bush", "fern", "shrub", "frozen_bush", "reeds", "weeds", "grass", "kelp", "seaweed", "thorn"):
        base = hexc("9ab8c8") if has("frozen") else hexc("5a6a2a") if has("reeds", "weeds") else \
            hexc("2f7a5a") if has("kelp", "seaweed", "sea_grass") else hexc("3f7a32")
        if has("reeds", "weeds", "grass", "kelp", "seaweed"):
            for i in range(6):
                x = 3 + i * 2
                hgt = 5 + (mix(s, i) % 6)
                for y in range(15 - hgt, 15):
                    img.set(x + (1 if (y + i) % 4 == 0 and has("wavy", "kelp", "seaweed") else 0), y,
                            shade(base, 0.8 + 0.4 * (y - 15 + hgt) / hgt))
        else:
            shadow(img, 0, 0, 8, 13, 6, 2)
            disc(img, 6, 10, 3.5, base)
            disc(img, 10, 10, 3.5, base)
            disc(img, 8, 8, 3.5, shade(base, 1.05))
            if has("berry", "flower"):
                img.set(6, 8, hexc("c03040"))
    elif has("flower", "petals", "leaves", "needles", "moss", "lichen", "clover"):
        colours = [hexc("d8d040"), hexc("e05a7a"), hexc("7a8ae0"), hexc("f0f0f0")]
        if has("blue"):
            colours = [hexc("5a7ae0")]
        if has("pink", "petals"):
            colours = [hexc("e87aa8"), hexc("f0a0c0")]
        if has("leaves"):
            colours = [hexc("b8782a"), hexc("a05a22"), hexc("c89a3a")]
        if has("needles"):
            colours = [hexc("6a5a2a"), hexc("4a5a2a")]
        if has("moss", "lichen"):
            colours = [hexc("4a7a3a"), hexc("5a8a40")]
        for i in range(9):
            x = 2 + int(unit(s, i, 1) * 12)
            y = 3 + int(unit(s, i, 2) * 11)
            c = colours[i % len(colours)]
            img.set(x, y, c)
            if not has("needles", "leaves", "moss"):
                img.set(x, y + 1, hexc("3a6a2a"))
            else:
                img.set(x + 1, y, shade(c, 0.85))
    elif has("mushroom", "toadstool"):
        cap = hexc("c03a2a") if has("red") else hexc("8a5ac0") if has("cave") else hexc("c08a4a")
        img.rect(7, 9, 2, 5, hexc("e8dcc0"))
        disc(img, 8, 8, 4, cap)
        if has("spot", "red"):
            img.set(6, 7, hexc("f8f0e0"))
            img.set(9, 6, hexc("f8f0e0"))
    elif has("crystal", "geode", "shard", "gem"):
        c = hexc("40d0e0") if has("cyan") else hexc("e070c0") if has("pink") else hexc("9a60e0") if has("violet") \
            else hexc("202028") if has("obsidian") else hexc("70c0e8")
        for k, (bx, h) in enumerate(((5, 8), (8, 11), (11, 7))):
            for y in range(15 - h, 15):
                wdt = 1 + (y - (15 - h)) // 3
                for x in range(bx - wdt // 2, bx + (wdt + 1) // 2 + 1):
                    img.set(x, y, shade(c, 1.3 if x <= bx else 0.85))
    elif has("skull", "bone", "ribcage", "remains"):
        bone = hexc("e6dcc4")
        if has("skull"):
            disc(img, 8, 8, 4, bone)
            img.rect(6, 11, 5, 2, bone)
            img.set(6, 8, (30, 20, 20, 255))
            img.set(9, 8, (30, 20, 20, 255))
        else:
            for i in range(5):
                x = 3 + int(unit(s, i) * 9)
                y = 6 + int(unit(s, i, 3) * 7)
                img.rect(x, y, 4, 1, bone)
                img.set(x, y - 1, bone)
                img.set(x + 3, y + 1, bone)
    elif has("tomb", "grave", "rune_stone", "obelisk", "monolith"):
        st = hexc("7a7a82") if not has("rune") else hexc("5a6a7a")
        shadow(img, 0, 0, 8, 14, 6, 2)
        img.rect(4, 4, 8, 11, st)
        img.rect(5, 3, 6, 1, st)
        img.rect(4, 4, 1, 11, shade(st, 1.2))
        img.rect(11, 4, 1, 11, shade(st, 0.75))
        if has("rune"):
            for (x, y) in ((7, 6), (8, 7), (7, 8), (8, 9), (7, 10)):
                img.set(x, y, hexc("60e0ff"))
        else:
            img.rect(7, 6, 2, 5, shade(st, 0.7))
            img.rect(6, 7, 4, 1, shade(st, 0.7))
    elif has("banner", "flag"):
        img.rect(7, 1, 1, 14, hexc("5a4028"))
        img.rect(8, 2, 5, 7, hue)
        img.rect(8, 9, 2, 1, hue)
        img.rect(11, 9, 2, 1, hue)
        img.set(10, 5, hexc("e8c040"))
    elif has("candle", "candelabra", "brazier", "lamp", "lantern", "torch"):
        base = hexc("c8b8a0") if not has("purple") else hexc("7a4aa0")
        if has("candelabra"):
            img.rect(7, 6, 2, 9, hexc("a08030"))
            img.rect(4, 6, 8, 1, hexc("a08030"))
            for x in (4, 8, 11):
                img.rect(x, 3, 1, 3, base)
                img.set(x, 2, hexc("ffd060"))
        else:
            img.rect(7, 8, 2, 7, base)
            img.set(7, 7, hexc("ffd060"))
            img.set(8, 6, hexc("fff0a0"))
            img.set(7, 6, hexc("ff9a30"))
    elif has("chain"):
        for y in range(1, 15):
            img.set(7 + (y % 2), y, hexc("8a8a90"))
    elif has("spike", "stalagmite", "vent"):
        c = hexc("6a6a70") if has("iron") else hexc("7a6a5a") if has("stalag") else hexc("4a3a32")
        for k, (bx, h) in enumerate(((5, 7), (9, 11), (12, 6))):
            for y in range(15 - h, 15):
                wdt = 1 + (y - (15 - h)) * 3 // h
                for x in range(bx - wdt, bx + wdt + 1):
                    img.set(x, y, shade(c, 1.2 if x < bx else 0.85))
        if has("vent"):
            img.rect(6, 12, 5, 2, hexc("ff8a20"))
            img.set(8, 11, hexc("ffd060"))
    elif has("egg"):
        disc(img, 8, 9, 4.5, hexc("d8c8a8"))
        img.set(7, 7, hexc("a06040"))
        img.set(10, 10, hexc("a06040"))
    elif has("gold", "coin", "ore", "scrap"):
        c = hexc("e8c040") if has("gold", "coin") else hexc("8a7a6a")
        for i in range(6):
            x = 4 + int(unit(s, i) * 8)
            y = 8 + int(unit(s, i, 1) * 5)
            img.rect(x, y, 2, 2, shade(c, 0.9 + 0.3 * unit(s, i, 2)))
    elif has("quill", "feather"):
        for i in range(10):
            img.set(4 + i, 13 - i, hexc("f0e8d8"))
            img.set(5 + i, 13 - i, hexc("d8c8b0"))
        img.set(3, 14, hexc("202020"))
    elif has("ash", "pile", "snow_mound", "mound", "rubble", "pebble", "rock", "stone", "boulder"):
        c = hexc("5a5450") if has("ash") else hexc("e8eef2") if has("snow") else hexc("7a766e")
        if has("pebble", "rubble"):
            for i in range(7):
                x = 2 + int(unit(s, i) * 12)
                y = 4 + int(unit(s, i, 1) * 10)
                img.rect(x, y, 2, 1, shade(c, 0.8 + 0.4 * unit(s, i, 2)))
        else:
            shadow(img, 0, 0, 8, 13, 6, 2)
            disc(img, 8, 10, 5 if has("boulder", "mound") else 4, c)
    elif has("coral", "anemone"):
        c = hexc("e0704a") if not has("purple") else hexc("a04ac0")
        if has("brain", "table", "rubble"):
            disc(img, 8, 10, 5, c)
            for x in range(4, 13, 2):
                img.set(x, 10, shade(c, 0.7))
        else:
            for b in range(4):
                x = 4 + b * 3
                for y in range(6 + (b % 2) * 2, 15):
                    img.set(x + (y % 3 == 0), y, shade(c, 0.9 + b * 0.08))
            if has("anemone"):
                for x in range(4, 13):
                    img.set(x, 6 + (x % 2), hexc("f0a0c0"))
    elif has("ice_block", "block", "crate", "barrel"):
        c = hexc("a8d0e8") if has("ice") else hexc("8a6038")
        img.rect(3, 4, 10, 10, c)
        img.rect(3, 4, 10, 1, shade(c, 1.2))
        img.rect(3, 13, 10, 1, shade(c, 0.7))
        if has("crate"):
            for i in range(10):
                img.set(3 + i, 4 + i, shade(c, 0.75))
    else:
        # Something that belongs to its theme: a small standing stone.
        shadow(img, 0, 0, 8, 13, 5, 2)
        disc(img, 8, 10, 4, hue)
    outline(img, 0, 0)
    return img


def wall_tile(top, face):
    """A single wall cell (a theme's wall): top surface above, a face below."""
    img = Image(T, T)
    config = (True, True, False, True, False, False, False, False)
    paint_wall_cell(img, 0, 0, config, top, face, margin=0)
    # A theme wall stands among its own kind: fill the top fully.
    for y in range(T):
        for x in range(T):
            if img.get(x, y)[3] == 0:
                img.set(x, y, palette(top)[0][1])
    return img
