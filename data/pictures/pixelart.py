"""Small pixel-art kit for vorn's pictures: the 16 display colours, a canvas,
shapes sampled in display units (the 640 x 200 screen shows its pixels 2.4
times as tall as wide, the 320 x 200 screen 1.2 times), and indexed PNG output."""

import struct
import zlib

PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]

# One letter per colour, for the hand-drawn parts.
LETTERS = {
    '.': None, 'k': 0, 'b': 1, 'g': 2, 'c': 3, 'r': 4, 'm': 5, 'n': 6, 'w': 7,
    'd': 8, 'B': 9, 'G': 10, 'C': 11, 'R': 12, 'M': 13, 'y': 14, 'W': 15,
}

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LGREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)


class Pic:
    def __init__(self, w, h, fill=0):
        self.w, self.h = w, h
        self.px = [fill] * (w * h)

    def get(self, x, y):
        return self.px[y * self.w + x]

    def set(self, x, y, c):
        if c is not None and 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def blit(self, other, x0, y0, skip=None):
        for y in range(other.h):
            for x in range(other.w):
                c = other.get(x, y)
                if c != skip:
                    self.set(x0 + x, y0 + y, c)

    def draw_text_art(self, x0, y0, rows):
        """Hand-drawn pixels: one letter per pixel, '.' leaves the pixel."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                self.set(x0 + i, y0 + j, LETTERS[ch])

    def sample(self, x0, y0, w, h, fn, aspect, ss=4):
        """Paints the pixels of a w x h area from fn(u, v), u and v in display
        units from the area's top-left corner; each pixel takes the colour most
        of its sample points give (None leaves the pixel)."""
        for y in range(h):
            for x in range(w):
                votes = {}
                for j in range(ss):
                    for i in range(ss):
                        u = x + (i + 0.5) / ss
                        v = (y + (j + 0.5) / ss) * aspect
                        c = fn(u, v)
                        votes[c] = votes.get(c, 0) + 1
                best = max(votes.items(), key=lambda kv: (kv[1], kv[0] is not None))[0]
                if best is not None:
                    self.set(x0 + x, y0 + y, best)

    def write_png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            row = self.px[y * self.w:(y + 1) * self.w] + [0]
            for x in range(0, self.w, 2):
                raw.append((row[x] << 4) | (row[x + 1] if x + 1 < self.w else 0))

        def chunk(kind, data):
            body = kind + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

        png = b'\x89PNG\r\n\x1a\n'
        png += chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 4, 3, 0, 0, 0))
        png += chunk(b'PLTE', bytes(v for c in PALETTE for v in c))
        png += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
        png += chunk(b'IEND', b'')
        with open(path, 'wb') as f:
            f.write(png)


def write_rgb_png(path, w, h, rgb_rows):
    raw = bytearray()
    for row in rgb_rows:
        raw.append(0)
        for c in row:
            raw.extend(c)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def show(path, pic, sx, sy):
    """A view of a picture as the screen shows it: each pixel sx x sy."""
    rows = []
    for y in range(pic.h):
        row = []
        for x in range(pic.w):
            row.extend([PALETTE[pic.get(x, y)]] * sx)
        rows.extend([row] * sy)
    write_rgb_png(path, pic.w * sx, pic.h * sy, rows)


# Shapes, in display units.
def in_ellipse(u, v, cx, cy, rx, ry):
    return ((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2 <= 1.0


def in_rect(u, v, x0, y0, x1, y1):
    return x0 <= u <= x1 and y0 <= v <= y1


def in_poly(u, v, pts):
    inside = False
    n = len(pts)
    for i in range(n):
        (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % n]
        if (y1 > v) != (y2 > v):
            xc = x1 + (v - y1) * (x2 - x1) / (y2 - y1)
            if u < xc:
                inside = not inside
    return inside


def star_points(cx, cy, r_out, r_in, n=5, turn=-90.0):
    import math
    pts = []
    for k in range(2 * n):
        r = r_out if k % 2 == 0 else r_in
        a = math.radians(turn + k * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts
