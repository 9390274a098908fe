#!/usr/bin/env python3
"""Draws vorn's 24 pictures into data/pictures/*.png (indexed, the 16 display
colours). The PNGs are what the build converts; this script is how they were
drawn, kept so that they can be drawn again after a change.

    python3 make_pictures.py            writes the PNGs beside this script
    python3 make_pictures.py --preview DIR   also writes mock-ups of the screens
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixelart import *  # noqa: E402,F401,F403

TALL = 2.4   # 640 x 200: a pixel is 2.4 times as tall as wide
SQUAT = 1.2  # 320 x 200

# ---------------------------------------------------------------- the lanes
# The floor is the same in every column, so a tile drawn at any x continues
# the floor exactly; the objects stand on the same rows.
FLOOR_ROWS = [
    DGREY, LGREY, DGREY, BLACK, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE, LBLUE, BLACK, BLACK,
    DGREY, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE, BLACK, BLACK,
]
LANE_H = 28
TILE_W = 43
FLOOR_W = 50  # reaches the arrow's column from the last grid position


def floor(w):
    p = Pic(w, LANE_H)
    for y, c in enumerate(FLOOR_ROWS):
        p.rect(0, y, w - 1, y, c)
    return p


# An object stands on its lane: the symbol is drawn over the floor's own
# rows, ringed in black so that it reads against the rails and stripes, with
# its shadow cast down and to the right on the floor. The symbol's area is
# columns 3 to 39, rows 1 to 24 (where a completed symbol is struck through);
# columns 0 and 42 stay plain floor, like the tiles that repair it.
IN_X, IN_Y, IN_W, IN_H = 3, 1, 37, 24
CLEAR = -1  # no paint: the floor shows

# The floor in shadow.
DARKER = {LGREY: DGREY, DGREY: BLACK, BLUE: BLACK, LBLUE: BLUE, BLACK: BLACK}


def symbol_art(fn):
    art = Pic(TILE_W, LANE_H, CLEAR)
    art.sample(IN_X, IN_Y, IN_W, IN_H, fn, TALL)
    if fn in HAND_DRAWN:
        HAND_DRAWN[fn](art)
    return art


def on_floor(art):
    p = floor(TILE_W)
    ground = floor(TILE_W)

    def painted(x, y):
        return 0 <= x < TILE_W and 0 <= y < LANE_H and art.get(x, y) != CLEAR

    for y in range(LANE_H):
        for x in range(1, TILE_W - 1):
            c = art.get(x, y)
            if c != CLEAR:
                p.set(x, y, c)
            elif any(painted(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                p.set(x, y, BLACK)
            elif painted(x - 2, y - 1) or painted(x - 1, y - 1):
                p.set(x, y, DARKER[ground.get(x, y)])
    return p


def symbol(fn):
    return on_floor(symbol_art(fn))


def dado_pips(p):
    # the five of the front face, drawn by hand: round at this size
    pip = ['dkkd', 'kkkk', 'dkkd']
    for x, y in [(8, 12), (22, 12), (15, 16), (8, 20), (22, 20)]:
        p.draw_text_art(x, y, pip)


# In each symbol function u runs 0..37 across and v 0..57.6 down, in display
# units (a square shows as a square).

def fiori(u, v):
    heads = [(8.5, 21, 1.15), (18.5, 11, 1.25), (28.5, 21, 1.15)]
    for cx, cy, s in heads:
        d = math.hypot(u - cx, v - cy)
        if d <= 2.6 * s:
            return YELLOW if d > 1.2 * s or (u - cx) > 0 else WHITE
        a = math.atan2(v - cy, u - cx)
        petal = 4.3 * s + 1.9 * s * math.cos(5 * (a + math.pi / 2))
        if d <= petal:
            if d > petal - 1.3:
                return MAGENTA if v > cy else LMAGENTA
            return LMAGENTA if (v < cy + 2) else (MAGENTA if d > 4.5 * s else LMAGENTA)
    # leaves
    if in_ellipse(u, v, 11.5, 41, 4.5, 2.4) and u > 8:
        return LGREEN if v < 41 else GREEN
    if in_ellipse(u, v, 25.5, 38, 4.5, 2.4) and u < 29:
        return LGREEN if v < 38 else GREEN
    # stems, gathered by a ribbon
    stems = [((8.5, 26), (17, 48)), ((18.5, 19), (18.5, 48)), ((28.5, 26), (20, 48))]
    for (x1, y1), (x2, y2) in stems:
        if y1 <= v <= y2:
            t = (v - y1) / (y2 - y1)
            x = x1 + (x2 - x1) * t
            if abs(u - x) <= 0.9:
                return GREEN if u > x else LGREEN
    if in_rect(u, v, 15, 44, 22, 47.5):
        return LRED if v < 46 else RED
    if 48 <= v <= 55 and abs(u - 18.5) <= 1 + (v - 48) * 0.35:
        return GREEN if (int(u) % 2) else LGREEN
    return None


def casa(u, v):
    # roof: a triangle over the walls, tiles in rows
    if in_poly(u, v, [(1.5, 27), (35.5, 27), (18.5, 5)]):
        if v > 25:
            return RED
        row = int((v - 5) / 4.2)
        off = 2.5 if row % 2 else 0
        if (v - 5) % 4.2 < 1.1 or (u + off) % 5 < 0.8:
            return RED
        return BROWN if u > 18.5 else LRED
    if in_rect(u, v, 25, 9, 28.5, 20):
        return DGREY if u > 27.3 else LGREY
    if in_rect(u, v, 5, 27, 32, 55.5):
        if in_rect(u, v, 16, 39, 21, 55.5):  # door
            if u > 19.6 and 46 < v < 49:
                return YELLOW
            return BROWN if u > 17 else RED
        for wx in (7.5, 24):
            if in_rect(u, v, wx, 32, wx + 5.5, 44):
                if abs(u - (wx + 2.75)) < 0.5 or abs(v - 38) < 1.2:
                    return WHITE
                return LBLUE if v < 38 else BLUE
            if in_rect(u, v, wx - 0.5, 44, wx + 6, 46.2):
                return LGREY
        return LGREY if u > 29.5 else WHITE
    return None


def dado(u, v):
    oy = 6
    front = [(2, 19 + oy), (25, 19 + oy), (25, 48 + oy), (2, 48 + oy)]
    top = [(2, 19 + oy), (25, 19 + oy), (34.5, 8 + oy), (11.5, 8 + oy)]
    side = [(25, 19 + oy), (34.5, 8 + oy), (34.5, 37 + oy), (25, 48 + oy)]
    def pip(cx, cy, rx=2.6, ry=3.3):
        return in_ellipse(u, v, cx, cy, rx, ry)
    if in_poly(u, v, front):
        if u < 3.5 or v < 20.5 + oy:
            return WHITE
        return WHITE if u < 23.6 and v < 46.5 + oy else LGREY
    if in_poly(u, v, top):
        if pip(18.2, 13.5 + oy, 3.0, 2.0):
            return RED
        return LGREY if v > 17.6 + oy else WHITE
    if in_poly(u, v, side):
        for cx, cy in [(27.5, 27 + oy), (30, 32 + oy), (32.3, 37.5 + oy)]:
            if pip(cx, cy, 1.5, 2.8):
                return BLACK
        return DGREY
    return None


def candele(u, v):
    candles = [(8.5, 26), (18.5, 16), (28.5, 30)]
    for cx, top in candles:
        # flame: a drop above the wick
        fy = top - 7.5
        d = ((u - cx) / 2.6) ** 2 + ((v - fy) / 5.5) ** 2
        if v < fy:
            d = ((u - cx) / (2.6 * (1 - (fy - v) / 7.5 + 0.05))) ** 2 + ((v - fy) / 7.5) ** 2 if v > fy - 7.5 else 9
        if d <= 1:
            if d < 0.25:
                return WHITE
            return YELLOW if d < 0.65 or v < fy else LRED
        if abs(u - cx) <= 0.5 and top - 2 <= v <= top:
            return BLACK
        if abs(u - cx) <= 3.2 and top <= v <= 48:
            if v < top + 1.6:
                return LRED if abs(u - cx) < 2.2 else RED
            # a drip of wax
            if cx - 3.2 <= u <= cx - 1.8 and v < top + 6:
                return WHITE
            if u < cx - 1.6:
                return WHITE if u < cx - 2.4 else LRED
            return LRED if u < cx + 1.4 else RED
    # the holder: a brass tray
    if in_ellipse(u, v, 18.5, 50, 17, 4.5):
        if v < 48:
            return YELLOW
        return BROWN if v > 51 else YELLOW
    if in_rect(u, v, 14, 52, 23, 56):
        return BROWN
    return None


def posate(u, v):
    # fork, knife and spoon side by side
    def metal(x, left, right):
        if x - left < 0.9:
            return WHITE
        if right - x < 0.9:
            return DGREY
        return LGREY
    # fork
    if 5 <= u <= 13:
        if 4 <= v <= 19:
            for tx in (5.2, 8, 10.8):
                if tx <= u <= tx + 2.0:
                    return metal(u, tx, tx + 2.0)
        if 19 <= v <= 24 and 5 + (v - 19) * 0.3 <= u <= 13 - (v - 19) * 0.3:
            return metal(u, 5 + (v - 19) * 0.3, 13 - (v - 19) * 0.3)
        if 24 <= v <= 54 and 7.7 <= u <= 10.3 + (0.9 if v > 36 else 0):
            return metal(u, 7.7, 10.3 + (0.9 if v > 36 else 0))
    # knife
    if 15.5 <= u <= 22:
        if 4 <= v <= 32:
            left = 16.2
            right = 21.2 - max(0, (12 - v)) * 0.55
            if left <= u <= right:
                if u - left < 1.0:
                    return WHITE
                return LGREY if u < right - 1.3 else DGREY
        if 32 <= v <= 54 and 16.2 <= u <= 20.8:
            if abs(v - 38) < 0.8 or abs(v - 47) < 0.8:
                return LGREY
            return BROWN if u > 17.5 else YELLOW
    # spoon
    if in_ellipse(u, v, 28.5, 13, 5.0, 8.5):
        if in_ellipse(u, v, 27.5, 11, 2.0, 4.0):
            return WHITE
        return LGREY if u < 31.5 else DGREY
    if 21 <= v <= 54 and 27.2 <= u <= 29.8 + (0.9 if v > 36 else 0):
        return metal(u, 27.2, 29.8 + (0.9 if v > 36 else 0))
    return None


def maschera(u, v):
    # a Venetian half-mask held on a stick: a band swept up at the ends,
    # almond eyes in gold rims, a jewel on the brow, a plume on the left
    cx = 18.5

    def band(uu, vv):
        dx = abs(uu - cx)
        if dx > 18.2:
            return False
        top = 20 - 9 * (dx / 18.2) ** 3
        bottom = 40 - 15 * (dx / 18.2) ** 1.4
        if dx < 3.4:  # the arch over the nose
            bottom -= 5 * math.sqrt(1 - dx / 3.4)
        return top <= vv <= bottom

    plume = [(9, 19), (3.5, 12), (1.5, 5), (3.5, 0.2), (8, 1.5), (12.5, 8), (13.5, 19)]
    if in_poly(u, v, plume) and not band(u, v):
        if abs(u - (11 - (19 - v) * 0.33)) < 0.6:
            return LGREY  # the quill
        return WHITE if (v * 0.45 + u) % 3.0 < 1.3 else LCYAN
    # the stick, down from the right cheek
    sx = 29 + (v - 36) * 0.14
    if 32 <= v <= 57 and abs(u - sx) <= 1.0 and not band(u, v):
        return YELLOW if u < sx else BROWN
    if not band(u, v):
        return None
    for ex in (cx - 8, cx + 8):
        d = ((u - ex) / 5.0) ** 2 + ((v - 28) / 3.8) ** 2
        if d <= 1:
            return BLACK
        if d <= 1.55:
            return YELLOW
    if not band(u, v - 2.4):
        return YELLOW  # the gold edge along the top
    if not band(u - 1.1, v) or not band(u + 1.1, v) or not band(u, v + 2.4):
        return MAGENTA
    if in_ellipse(u, v, cx, 24, 1.6, 2.2):
        return LCYAN
    if v > 33 and abs(u - cx) > 2:
        return MAGENTA  # the cheeks in shadow
    return LMAGENTA


def ombrello(u, v):
    cx, cy, rx, ry = 18.5, 30, 17.5, 24
    if v <= cy and in_ellipse(u, v, cx, cy, rx, ry):
        # scalloped hem: bites between the ribs
        ribs = 6
        k = (u - (cx - rx)) / (2 * rx) * ribs
        frac = k - math.floor(k)
        if v > cy - 5.2 * math.sin(math.pi * frac) ** 0.7 + 0.5:
            return None
        a = math.atan2(cy - v, u - cx)
        panel = int((math.pi - a) / math.pi * ribs)
        edge = ((math.pi - a) / math.pi * ribs) % 1
        if edge < 0.07 or edge > 0.93:
            return GREEN
        if panel % 2:
            return LGREEN if v < cy - 10 or edge < 0.5 else GREEN
        return LGREEN
    if abs(u - cx) <= 0.7 and cy - ry - 4 <= v <= cy - ry + 0.5:
        return LGREY
    # shaft and hooked handle
    if abs(u - cx) <= 1.1 and cy - 1 <= v <= 47:
        return LGREY if u < cx else DGREY
    d = math.hypot(u - (cx - 4.5), (v - 47) * 0.8)
    if v >= 47 and 3.2 <= d <= 5.6:
        return BROWN if v < 51 else RED
    return None


def occhiali(u, v):
    # round spectacles: a dark horn frame lit along the top, clear lenses
    # with a gleam, arms reaching back from the hinges
    cy = 30
    for cx in (9.2, 27.8):
        d = math.hypot(u - cx, (v - cy) * 0.7)
        if d <= 8.9:
            if ((u - cx) / 7.0) ** 2 + ((v - cy) / 10.2) ** 2 <= 1:
                if abs((u - cx) + (v - cy) * 0.45 + 2.2) < 1.1 and v < cy + 1:
                    return WHITE
                return LCYAN if v < cy + 3 else CYAN
            return DGREY if v < cy - 6 and abs(u - cx) < 5.5 else BLACK
    # the bridge, and the arms
    if 17.5 <= u <= 19.5 and 23 <= v <= 26:
        return DGREY
    if (u <= 1.0 or u >= 36) and 21 <= v <= 24:
        return BLACK
    return None


def luna(u, v):
    R = 22
    c1 = (21, 29)
    c2 = (30, 24)
    inside1 = math.hypot(u - c1[0], v - c1[1]) <= R
    inside2 = math.hypot(u - c2[0], v - c2[1]) <= R * 0.88
    if inside1 and not inside2:
        d2 = math.hypot(u - c2[0], v - c2[1]) - R * 0.88
        # craters and shading towards the inner edge
        for cx, cy, r in [(7, 28, 2.6), (12, 44, 1.8), (9, 16, 1.5)]:
            if math.hypot(u - cx, v - cy) <= r:
                return BROWN if u < cx + 0.5 else YELLOW
        if d2 < 1.6:
            return BROWN
        return YELLOW if math.hypot(u - 11, v - 24) > 5 or u > 8 else WHITE
    return None


def colonna(u, v):
    cx = 18.5
    # capital with two scrolls
    if 3 <= v <= 11:
        for sx in (cx - 11, cx + 11):
            d = math.hypot(u - sx, (v - 7.5))
            if d <= 4.2:
                return CYAN if (d > 2.8 or d < 1.0) else LCYAN
        if abs(u - cx) <= 11:
            if v < 5:
                return WHITE
            return LCYAN if v < 9.5 else CYAN
    if 11 <= v <= 13.5 and abs(u - cx) <= 8.5:
        return WHITE if v < 12.5 else LGREY
    # fluted shaft
    if 13.5 <= v <= 47 and abs(u - cx) <= 7:
        k = (u - (cx - 7)) % 3.5
        if k < 0.9:
            return CYAN
        return WHITE if k < 1.9 and u < cx + 2 else LCYAN
    # base
    if 47 <= v <= 50.5 and abs(u - cx) <= 9:
        return WHITE if v < 48.5 else LCYAN
    if 50.5 <= v <= 56 and abs(u - cx) <= 12:
        return LCYAN if v < 53.5 else CYAN
    return None


def stel():
    p = floor(TILE_W)
    pts = star_points(21.5, 13.2 * TALL, 21.5, 9.5)
    def fn(u, v):
        if in_poly(u, v, pts):
            inner = star_points(21.5, 13.2 * TALL, 16.5, 7.0)
            if in_poly(u, v, inner):
                return WHITE if (u < 21 and v < 12.5 * TALL) else YELLOW
            return BROWN if u > 21.5 and v > 13.2 * TALL else YELLOW
        return None
    p.sample(0, 0, TILE_W, LANE_H, fn, TALL)
    for x, y in [(4, 3), (38, 4), (6, 21), (37, 22)]:
        p.set(x, y, WHITE)
        p.set(x - 1, y, LGREY)
        p.set(x + 1, y, LGREY)
    return p


def frec():
    p = Pic(TILE_W, LANE_H, BLACK)
    # an arrow pointing at the selected lane
    def fn(u, v):
        cy = 13 * TALL
        head = [(2, cy), (17, cy - 11 * TALL * 0.5 * 1.6), (17, cy + 11 * TALL * 0.5 * 1.6)]
        if in_poly(u, v, head) or (16 <= u <= 40 and abs(v - cy) <= 4.2 * TALL * 0.5 * 1.6):
            edge = not (in_poly(u + 1.4, v, head) or (16 <= u + 1.4 <= 40)) or abs(v - cy) > 0
            return YELLOW
        return None
    p.sample(0, 0, TILE_W, LANE_H, fn, TALL)
    # shading: lower edges brown, upper edges white
    shaded = Pic(TILE_W, LANE_H, BLACK)
    for y in range(LANE_H):
        for x in range(TILE_W):
            c = p.get(x, y)
            if c == YELLOW:
                above = p.get(x, y - 1) if y > 0 else BLACK
                below = p.get(x, y + 1) if y < LANE_H - 1 else BLACK
                right = p.get(x + 1, y) if x < TILE_W - 1 else BLACK
                if above == BLACK:
                    c = WHITE
                elif below == BLACK or right == BLACK:
                    c = BROWN
            shaded.set(x, y, c)
    return shaded


def spaz():
    return Pic(TILE_W, LANE_H, BLACK)


HAND_DRAWN = {dado: dado_pips}

SYMBOLS = [('dis1', fiori), ('dis2', casa), ('dis3', dado), ('dis4', candele), ('dis5', posate),
           ('lampa', maschera), ('ombrel', ombrello), ('botti', occhiali), ('luna', luna), ('torre', colonna)]


def game_pictures():
    pics = {name: symbol(fn) for name, fn in SYMBOLS}
    pics['pavi'] = floor(FLOOR_W)
    pics['stel'] = stel()
    pics['frec'] = frec()
    pics['spaz'] = spaz()
    return pics


# ---------------------------------------------------------------- the screens
# The frame stars: 42 x 23, the star in columns 10 to 41, so that the stars
# stand clear of the texts at every place the screens draw them (the columns
# of the instructions' pages, the high-score rows, the menu picture).
STAR_W, STAR_H = 42, 23


def frame_star(light, mid, dark):
    p = Pic(STAR_W, STAR_H, BLACK)
    cx, cy = 26, 11.5 * SQUAT
    outer = star_points(cx, cy, 15.5, 6.4)
    inner = star_points(cx - 0.6, cy - 0.6, 11.5, 4.6)

    def fn(u, v):
        if not in_poly(u, v, outer):
            return None
        if in_poly(u, v, inner):
            # light from the upper left
            return light if (u - cx) + (v - cy) < -3 else mid
        return mid if (u - cx) + (v - cy) < 0 else dark
    p.sample(0, 0, STAR_W, STAR_H, fn, SQUAT)
    p.set(23, 7, WHITE)
    p.set(22, 8, WHITE)
    return p


def side_star(light, mid, dark, tilt):
    """stegia and steara: the big stars either side of the difficulty box,
    with a few sparks around them. A colour pair is dithered (orange)."""
    w, h = 48, 26
    p = Pic(w, h, BLACK)
    cx, cy = 24, 13 * SQUAT
    outer = star_points(cx, cy, 15.5, 6.6, turn=-90 + tilt)
    inner = star_points(cx - 0.6, cy - 0.6, 11.0, 4.6, turn=-90 + tilt)

    def pick(c, u, v):
        if isinstance(c, tuple):
            return c[(int(u) + int(v / SQUAT)) % 2]
        return c

    def fn(u, v):
        if not in_poly(u, v, outer):
            return None
        if in_poly(u, v, inner):
            return pick(light if (u - cx) + (v - cy) < -3 else mid, u, v)
        return pick(mid if (u - cx) + (v - cy) < 0 else dark, u, v)
    p.sample(0, 0, w, h, fn, SQUAT)
    for x, y in [(5, 4), (42, 6), (7, 21), (40, 22)]:
        p.set(x, y, WHITE)
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            p.set(x + dx, y + dy, pick(mid, x, y * SQUAT))
    return p


# Letters of the name, as polygons in a box of 1 x 1.
def letter_mask(ch, w, h, aspect, thick):
    t = thick

    def V(u, v):
        x, y = u / w, v / h
        return in_poly(x, y, [(0, 0), (t, 0), (0.5, 1 - t * 1.25 * w / (h) * 0 - 0.22), (1 - t, 0), (1, 0),
                              (0.5 + t * 0.62, 1), (0.5 - t * 0.62, 1)])

    def O(u, v):
        x, y = u / w, v / h
        outer = ((x - 0.5) / 0.5) ** 2 + ((y - 0.5) / 0.5) ** 2 <= 1
        inner = ((x - 0.5) / (0.5 - t)) ** 2 + ((y - 0.5) / (0.5 - t * w / h * aspect * 0 - 0.2)) ** 2 <= 1
        return outer and not inner

    def R(u, v):
        x, y = u / w, v / h
        stem = 0 <= x <= t and 0 <= y <= 1
        bowl_o = x <= 1 and y <= 0.6 and (x <= 0.55 or ((x - 0.55) / 0.45) ** 2 + ((y - 0.3) / 0.3) ** 2 <= 1)
        bowl_i = t < x and 0.18 < y < 0.42 and (x <= 0.55 or ((x - 0.55) / (0.45 - t)) ** 2 + ((y - 0.3) / 0.12) ** 2 <= 1)
        leg = in_poly(x, y, [(0.35, 0.55), (0.35 + t * 1.2, 0.55), (1, 1), (1 - t * 1.2, 1)])
        return stem or (bowl_o and not bowl_i) or leg

    def N(u, v):
        x, y = u / w, v / h
        left = 0 <= x <= t
        right = 1 - t <= x <= 1
        diag = in_poly(x, y, [(0, 0), (t * 1.1, 0), (1, 1), (1 - t * 1.1, 1)])
        return (left or right or diag) and 0 <= y <= 1

    return {'V': V, 'O': O, 'R': R, 'N': N}[ch]


def logo(w, h, aspect, letter_w, gap, thick, palette_top, palette_bottom, shadow):
    """The name in chrome letters: sky colours above the horizon, earth below,
    a highlight on the upper edges and a shadow behind."""
    mask = Pic(w, h, 0)
    x = (w - (4 * letter_w + 3 * gap)) // 2
    for ch in 'VORN':
        fn = letter_mask(ch, letter_w, h * aspect, aspect, thick)
        mask.sample(x, 0, letter_w, h, lambda u, v, fn=fn: 1 if fn(u, v) else None, aspect)
        x += letter_w + gap
    p = Pic(w + 4, h + 3, BLACK)
    for y in range(h):
        for x in range(w):
            if mask.get(x, y):
                for dx, dy in ((2, 1), (3, 2), (4, 3)):
                    if dy <= 2 or dx <= 3:
                        p.set(x + dx, y + dy, shadow)
    horizon = h * 0.55
    for y in range(h):
        for x in range(w):
            if not mask.get(x, y):
                continue
            if y < horizon:
                k = int(y / horizon * len(palette_top))
                c = palette_top[min(k, len(palette_top) - 1)]
            else:
                k = int((y - horizon) / (h - horizon) * len(palette_bottom))
                c = palette_bottom[min(k, len(palette_bottom) - 1)]
            if y == 0 or not mask.get(x, y - 1) or x == 0 or not mask.get(x - 1, y):
                c = WHITE
            elif y == h - 1 or not mask.get(x, y + 1) or not mask.get(x + 1, y) if x + 1 < w else True:
                c = palette_bottom[-1] if y >= horizon else palette_top[-1]
            if abs(y - horizon) < 0.5 + 0.0:
                c = WHITE
            p.set(x, y, c)
    return p


def starfield(p, seed, count, avoid=None):
    import random
    rnd = random.Random(seed)
    for _ in range(count):
        x, y = rnd.randrange(p.w), rnd.randrange(p.h)
        if avoid and avoid(x, y):
            continue
        if p.get(x, y) == BLACK:
            p.set(x, y, rnd.choice([DGREY, DGREY, LGREY, WHITE, LCYAN]))


def graf(pics):
    w, h = 209, 65
    p = Pic(w, h, BLACK)
    starfield(p, 7, 110)
    name = logo(188, 48, SQUAT, 40, 9, 0.26, [WHITE, LCYAN, LCYAN, CYAN, BLUE], [BROWN, YELLOW, YELLOW, WHITE],
                BLUE)
    p.blit(name, (w - name.w) // 2, 3, skip=BLACK)
    # a bar in the lanes' colours under the name, brightest in the middle
    bar = [BLUE, LBLUE, LCYAN, WHITE, LCYAN, LBLUE, BLUE]
    for x in range(8, w - 8):
        k = int((x - 8) / (w - 16) * len(bar))
        p.set(x, 58, bar[k])
        p.set(x, 59, DGREY if k in (0, len(bar) - 1) else BLUE)
    return p


def pres(pics):
    w, h = 604, 118
    p = Pic(w, h, BLACK)
    # keep the rows under the title texts clear (the page prints there)
    starfield(p, 11, 420, avoid=lambda x, y: y < 8 or y > 106)
    name = logo(420, 56, TALL, 88, 22, 0.22, [WHITE, WHITE, LCYAN, LCYAN, CYAN, BLUE],
                [BROWN, BROWN, YELLOW, YELLOW, WHITE], BLUE)
    p.blit(name, (w - name.w) // 2, 10, skip=BLACK)
    # the ten objects of the game on a lane beneath, as they slide in a game
    lane = floor(w)
    names = [n for n, _ in SYMBOLS]
    x0 = (w - (10 * 43 + 9 * 12)) // 2
    for i, n in enumerate(names):
        lane.blit(pics[n], x0 + i * 55, 0)
    p.blit(lane, 0, 76)
    return p


def pros():
    """The victory frame: gold tiles, each with a cup."""
    w, h = 42, 24
    p = Pic(w, h, RED)
    p.rect(0, 0, w - 1, 0, WHITE)
    p.rect(0, 1, w - 1, 1, YELLOW)
    p.rect(0, 0, 2, h - 1, YELLOW)
    p.rect(0, 0, 0, h - 1, WHITE)
    p.rect(0, h - 2, w - 1, h - 1, BROWN)
    p.rect(w - 3, 1, w - 1, h - 1, BROWN)
    p.rect(w - 1, 0, w - 1, 0, YELLOW)
    p.rect(0, h - 1, 0, h - 1, YELLOW)

    def cup(u, v):
        cx = 21
        # bowl
        if 6 <= v <= 26 and abs(u - cx) <= 9.5 * math.sqrt(max(0, 1 - ((v - 6) / 20.5) ** 2)) + 0.5:
            if v < 8.5:
                return WHITE
            return YELLOW if u < cx + 3 else BROWN
        # handles
        for sx in (cx - 11.5, cx + 11.5):
            d = math.hypot((u - sx) * 1.0, (v - 13))
            if 3.2 <= d <= 5.0 and (u < cx - 9 or u > cx + 9):
                return YELLOW
        # stem and foot
        if 26 <= v <= 36 and abs(u - cx) <= 1.6:
            return YELLOW if u < cx + 0.5 else BROWN
        if 36 <= v <= 42 and abs(u - cx) <= 7:
            return YELLOW if v < 39 else BROWN
        return None
    p.sample(4, 3, 34, 18, cup, TALL)
    return p


def luce_pictures():
    """The instructions' flashing light: the small light is laid on by
    exclusive-or, the big one added by or; both stay within 41 x 17."""
    w, h = 41, 17
    small = Pic(w, h, BLACK)
    big = Pic(w, h, BLACK)
    cx, cy = 20.5, 8.5 * SQUAT

    def small_fn(u, v):
        du, dv = abs(u - cx), abs(v - cy)
        r = math.hypot(du, dv)
        if r < 3.0:
            return WHITE
        if (du < 1.1 and dv < 8.5) or (dv < 1.0 and du < 12):
            return LCYAN
        return None

    def big_fn(u, v):
        du, dv = abs(u - cx), abs(v - cy)
        r = math.hypot(du, dv)
        if r < 4.2:
            return WHITE
        if r < 6.5:
            return YELLOW
        if (du < 1.2 and dv < 10.2) or (dv < 1.1 and du < 20.5):
            return YELLOW if r < 13 else BROWN
        if abs(du - dv) < 1.1 and r < 12:
            return YELLOW if r < 8.5 else BROWN
        if r < 8 and (int(u) + int(v / SQUAT)) % 2 == 0:
            return BROWN
        return None
    small.sample(0, 0, w, h, small_fn, SQUAT)
    big.sample(0, 0, w, h, big_fn, SQUAT)
    return small, big


def screen_pictures(pics):
    out = {}
    out['steros'] = frame_star(WHITE, LRED, RED)
    out['stever'] = frame_star(WHITE, LGREEN, GREEN)
    out['stegia'] = side_star(WHITE, YELLOW, BROWN, -8)
    out['steara'] = side_star(YELLOW, (YELLOW, LRED), (LRED, RED), 8)
    out['graf'] = graf(pics)
    out['pres'] = pres(pics)
    out['pros'] = pros()
    out['lucina'], out['luce'] = luce_pictures()
    return out


# ---------------------------------------------------------------- previews
def line(pic, x0, y0, x1, y1, c):
    # the strike-through of a completed symbol
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
    err = dx + dy
    while True:
        pic.set(x0, y0, c)
        if (x0, y0) == (x1, y1):
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def preview_game(pics, path):
    """The lanes with every object on them, the lower ones completed (struck
    through), a star over one, as the screen shows them (2 x 5 pixels)."""
    screen = Pic(640, 200, BLACK)
    for j in range(6):
        for i in range(15):
            screen.blit(pics['pavi'], 1 + 39 * i, 2 + 28 * j)
    names = [n for n, _ in SYMBOLS]
    for i, name in enumerate(names):
        j = i % 6
        x = 41 + 70 * j if i < 6 else 330 + 60 * j
        y = 2 + 28 * j
        screen.blit(pics[name], x, y)
        if i >= 6 or j == 0:
            line(screen, x + 3, y + 1, x + 39, y + 24, LCYAN)
    screen.blit(pics['stel'], 500, 58)
    screen.blit(pics['frec'], 597, 58)
    show(path, screen, 2, 5)


def names_of_symbols():
    return [n for n, _ in SYMBOLS]


ICON_SIZES = (16, 32, 48, 64, 128, 256)


def icon(pics, size=64):
    """The desktop icon: the die of the lanes, on black, shown as the screen
    shows it, size x size pixels."""
    art = symbol_art(dado)
    p = Pic(size, size, BLACK)
    # columns 3..39 and rows 1..24 of the tile, 37 x 24, drawn square
    for y in range(size):
        for x in range(size):
            c = art.get(3 + int(x * 37 / size), 1 + int(y * 24 / size))
            p.set(x, y, BLACK if c == CLEAR else c)
    return p


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pics = game_pictures()
    pics.update(screen_pictures(pics))
    for name, pic in pics.items():
        pic.write_png(os.path.join(here, name + '.png'))
    os.makedirs(os.path.join(here, 'icon'), exist_ok=True)
    for size in ICON_SIZES:
        icon(pics, size).write_png(os.path.join(here, 'icon', 'vorn-%d.png' % size))
    if len(sys.argv) > 2 and sys.argv[1] == '--preview':
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        preview_game(pics, os.path.join(out, 'game.png'))
        row = Pic(10 * 45, 2 * LANE_H, BLACK)
        for i, name in enumerate(names_of_symbols()):
            row.blit(pics[name], 45 * i, 0)
            row.blit(pics[name], 45 * i, LANE_H)
            line(row, 45 * i + 3, LANE_H + 1, 45 * i + 39, LANE_H + 24, LCYAN)
        show(os.path.join(out, 'symbols.png'), row, 3, 7)


if __name__ == '__main__':
    main()
