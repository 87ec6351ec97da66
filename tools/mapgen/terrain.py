"""Terrain for the open land around the towns: smooth value noise, and the
hunting grounds laid from it as woods with clearings, rock outcrops, ponds
with ragged shores, ruins and winding tracks, with the land's small ground
decor between them. Everything is drawn from a seed, so the same
description gives the same ground."""
import math


def lattice(seed, x, y):
    h = (seed * 0x9E3779B1 + x * 0x85EBCA77 + y * 0xC2B2AE3D) & 0xFFFFFFFF
    h ^= h >> 15
    h = (h * 0x2C1B3C6D) & 0xFFFFFFFF
    h ^= h >> 12
    h = (h * 0x297A2D39) & 0xFFFFFFFF
    h ^= h >> 15
    return h / 0xFFFFFFFF


def noise(seed, x, y, scale):
    """Value noise in [0, 1] with features about `scale` tiles across."""
    fx, fy = x / scale, y / scale
    ix, iy = math.floor(fx), math.floor(fy)
    tx, ty = fx - ix, fy - iy
    sx, sy = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
    a, b = lattice(seed, ix, iy), lattice(seed, ix + 1, iy)
    c, d = lattice(seed, ix, iy + 1), lattice(seed, ix + 1, iy + 1)
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy


def fractal(seed, x, y, scale):
    return (noise(seed, x, y, scale) * 0.6 + noise(seed + 17, x, y, scale / 2.3) * 0.3 +
            noise(seed + 31, x, y, scale / 5.1) * 0.1)


class Rand:
    """A small deterministic generator for choices (not the floor's own, so
    the spawn nodes drawn later do not shift when a town changes)."""

    def __init__(self, seed):
        self.state = (seed * 0x5DEECE66D + 11) & 0xFFFFFFFFFFFF

    def below(self, n):
        self.state = (self.state * 0x5DEECE66D + 11) & 0xFFFFFFFFFFFF
        return (self.state >> 17) % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def pick(self, seq):
        return seq[self.below(len(seq))]

    def chance(self, p):
        return self.below(10000) < p * 10000


# What each land's hunting grounds grow: blocking trees, rocks, walkable
# ground decor, the wall of its ruins and the ground inside them.
GROUND_KINDS = {
    "fjord": {"trees": [3613, 3613, "pine_small"], "rock": 4030, "decor": [3520, 3522, 3523, 3524, 3612],
              "ruin": 5920, "ruin_floor": 3905, "track": "path_0", "pond": True},
    "shore": {"trees": ["pine_small", 3613], "rock": 4030, "decor": [3520, 3522, 3524, 3523],
              "ruin": 5920, "ruin_floor": 3905, "track": "path_1", "pond": True},
    "dunes": {"trees": [7121, 7121, "bush_round"], "rock": 3896, "decor": [3897, 3898, "rock_small"],
              "ruin": 7100, "ruin_floor": 7120, "track": "path_1", "pond": False, "obelisk": 3899},
    "reeds": {"trees": [7121, "bush_round"], "rock": 4030, "decor": [3670, 3671, 3672],
              "ruin": 7100, "ruin_floor": 7120, "track": "path_0", "pond": True},
    "haunted": {"trees": [3441, 3613, 3441, 5200], "rock": 4030, "decor": [3430, 3431, 3610, 3611],
                "ruin": 5920, "ruin_floor": 3905, "track": "path_0", "pond": True, "graves": [3440, "grave"]},
}
