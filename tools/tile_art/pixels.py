"""Small pixel tools of the tile art generator: an RGBA image, PNG files
written and read with zlib alone, and a seeded hash that gives the same
pixels on every machine (Python's own hash is salted per run)."""
import struct
import zlib

MASK64 = 0xFFFFFFFFFFFFFFFF


def mix(*values):
    """A splitmix64 chain over the values: the same integers give the same
    64-bit number everywhere."""
    h = 0x9E3779B97F4A7C15
    for v in values:
        h = (h + (v & MASK64) + 0x9E3779B97F4A7C15) & MASK64
        z = h
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        h = z ^ (z >> 31)
    return h


def unit(*values):
    """A number in [0, 1) from the values."""
    return (mix(*values) >> 11) / float(1 << 53)


def name_seed(text):
    """A steady seed from a name (file names pick their own variation)."""
    h = 1469598103934665603
    for b in text.encode("utf-8"):
        h = ((h ^ b) * 1099511628211) & MASK64
    return h


def hexc(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


def shade(c, k):
    """Scales a colour's brightness by k (1 keeps it)."""
    return (max(0, min(255, int(c[0] * k))), max(0, min(255, int(c[1] * k))), max(0, min(255, int(c[2] * k))), c[3])


def blend(a, b, t):
    return (int(a[0] + (b[0] - a[0]) * t), int(a[1] + (b[1] - a[1]) * t), int(a[2] + (b[2] - a[2]) * t),
            int(a[3] + (b[3] - a[3]) * t))


class Image:
    def __init__(self, width, height):
        self.w = width
        self.h = height
        self.px = bytearray(width * height * 4)

    def get(self, x, y):
        i = (y * self.w + x) * 4
        return tuple(self.px[i:i + 4])

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 4
            if c[3] >= 255 or self.px[i + 3] == 0:
                self.px[i:i + 4] = bytes(c)
            elif c[3] > 0:
                # Source over: a half-transparent stroke darkens what lies below.
                a = c[3] / 255.0
                for k in range(3):
                    self.px[i + k] = int(c[k] * a + self.px[i + k] * (1 - a))
                self.px[i + 3] = max(self.px[i + 3], c[3])

    def rect(self, x0, y0, w, h, c):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.set(x, y, c)

    def blit(self, src, dx, dy, sx=0, sy=0, w=None, h=None):
        w = src.w if w is None else w
        h = src.h if h is None else h
        for y in range(h):
            for x in range(w):
                c = src.get(sx + x, sy + y)
                if c[3]:
                    self.set(dx + x, dy + y, c)

    def crop(self, x0, y0, w, h):
        out = Image(w, h)
        for y in range(h):
            row = ((y0 + y) * self.w + x0) * 4
            out.px[y * w * 4:(y + 1) * w * 4] = self.px[row:row + w * 4]
        return out

    def flipped(self):
        out = Image(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                out.set(self.w - 1 - x, y, self.get(x, y))
        return out

    def raw(self):
        return bytes(self.px)


def encode_png(img):
    rows = bytearray()
    stride = img.w * 4
    for y in range(img.h):
        rows.append(0)
        rows += img.px[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", img.w, img.h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def decode_png(data):
    """Width, height and RGBA bytes of an 8-bit RGBA PNG without interlace;
    None for anything else (the check then reports the file as different)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos = 8
    idat = bytearray()
    w = h = None
    while pos + 8 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace != 0:
                return None
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if w is None:
        return None
    try:
        raw = zlib.decompress(bytes(idat))
    except zlib.error:
        return None
    stride = w * 4
    if len(raw) != h * (stride + 1):
        return None
    out = bytearray(h * stride)
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 0:
            # An unfiltered row, as every row this generator writes: its bytes
            # stand as they are, with no walk over them byte by byte.
            out[y * stride:(y + 1) * stride] = line
            prev = line
            continue
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif f != 0:
                return None
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return w, h, bytes(out)
