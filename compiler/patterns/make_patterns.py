#!/usr/bin/env python3
"""Draws the built-in border patterns as 24-bit BMPs beside this script.

Each pattern is 32 pixels wide and as high as the border it gives. The pictures
are committed; run this again only to change their art:  python3 make_patterns.py
"""
import math
import os
import struct

W = 32
COLOURS = {
    '.': (0, 0, 0), 'R': (255, 0, 0), 'G': (0, 255, 0), 'Y': (255, 255, 0),
    'W': (255, 255, 255), 'B': (0, 0, 255), 'C': (0, 255, 255), 'M': (255, 0, 255),
}


def write_bmp(path, rows):
    assert all(len(r) == W for r in rows), path
    h = len(rows)
    stride = (W * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(rows):  # BMP rows run bottom-up
        line = bytearray()
        for ch in row:
            r, g, b = COLOURS[ch]
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, W, h, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


# Shapes: functions (x, y, h) -> colour letter or '.'; `paint` picks the colour.
def grid(h, lit, paint):
    return [''.join(paint(x, y) if lit(x, y) else '.' for x in range(W)) for y in range(h)]


def one(c):
    return lambda x, y: c


def cycle(colours, run):
    return lambda x, y: colours[(x // run) % len(colours)]


def dashes(period, on, shift=0):
    return lambda x, y: (x + y * shift) % period < on


def chevron(period, on, h):
    mid = (h - 1) / 2
    return lambda x, y: (x - int(abs(y - mid) * 2)) % period < on


def diamond(period, h):
    mid = (h - 1) / 2
    return lambda x, y: abs(x % period - (period - 1) / 2) + abs(y - mid) <= mid + 0.5


def wave(period, h):
    return lambda x, y: abs(y - (h - 1) / 2 * (1 + math.sin(2 * math.pi * x / period))) < 0.75


def rails(inner):
    """Solid outer and inner rows, the inner shape between them."""
    return lambda x, y, h: y == 0 or y == h - 1 or inner(x, y)


def checker(run):
    return lambda x, y: ((x // run) + y) % 2 == 0


def blocks(run, rows):
    return lambda x, y: ((x // run) + (y // rows)) % 2 == 0


def rows_from(strings):
    return [s for s in strings]


def single(h, lit):
    return grid(h, lit, one('R'))


def art_single():
    p = {}
    p[1] = rows_from(['....RRRR' * 4])
    p[2] = single(1, dashes(4, 2))
    p[3] = single(2, dashes(16, 8, 8))
    p[4] = rows_from(['R' * 32, '....RRRRRRRR........RRRRRRRR....'])
    p[5] = single(2, checker(2))
    p[6] = single(3, chevron(8, 3, 3))
    p[7] = single(3, lambda x, y: y != 1 or x % 8 < 4)
    p[8] = single(3, dashes(8, 4, 2))
    p[9] = single(3, blocks(4, 3))
    p[10] = single(3, lambda x, y: y == 1 or x % 4 == 0)
    p[11] = single(3, dashes(16, 8))
    p[12] = single(4, lambda x, y: y in (0, 3) or (x // 4) % 2 == 0)
    p[13] = single(4, dashes(8, 4, 1))
    p[14] = single(4, checker(4))
    p[15] = single(4, chevron(16, 4, 4))
    p[16] = single(7, diamond(8, 7))
    p[17] = single(7, chevron(16, 4, 7))
    p[18] = single(7, wave(16, 7))
    p[19] = single(7, lambda x, y: y in (0, 6) or (y in (2, 3, 4) and x % 8 < 4))
    p[20] = single(7, dashes(8, 3, 1))
    p[21] = single(7, blocks(8, 7))
    p[22] = single(7, lambda x, y: y in (0, 1, 5, 6) or x % 16 < 2)
    p[23] = single(7, lambda x, y: diamond(16, 7)(x, y) or y in (0, 6))
    return p


RGY = 'RGY'
WBCM = 'WBCM'


def art_multi():
    p = {}
    p[1] = grid(1, dashes(8, 6), cycle(RGY, 8))
    p[2] = rows_from(['........RRRRRRRRGGGGGGGGYYYYYYYY'])
    p[3] = grid(2, lambda x, y: True, cycle(RGY, 4))
    p[4] = grid(2, checker(4), cycle('RG', 8))
    p[5] = grid(2, dashes(8, 6, 4), cycle(RGY, 8))
    p[6] = [''.join(RGY[(x // 4 + y) % 3] for x in range(W)) for y in range(2)]
    p[7] = grid(3, chevron(8, 3, 3), cycle(RGY, 8))
    p[8] = grid(3, lambda x, y: True, lambda x, y: 'RGY'[y])
    p[9] = grid(3, blocks(4, 3), cycle('RGY', 4))
    p[10] = grid(3, lambda x, y: y != 1 or x % 8 < 4, lambda x, y: 'G' if y == 1 else 'R')
    p[11] = grid(3, dashes(8, 4, 2), cycle('YR', 8))
    p[12] = grid(3, diamond(6, 3), cycle(RGY, 6))
    p[13] = grid(4, checker(4), cycle(RGY, 4))
    p[14] = grid(4, lambda x, y: True, lambda x, y: 'RYGY'[y])
    p[15] = grid(4, chevron(16, 4, 4), cycle('RG', 16))
    p[16] = grid(4, dashes(8, 4, 1), cycle(RGY, 8))
    p[17] = grid(7, diamond(8, 7), cycle(RGY, 8))
    p[18] = grid(7, chevron(16, 4, 7), cycle('RG', 16))
    p[19] = grid(7, wave(16, 7), cycle(RGY, 4))
    p[20] = grid(7, lambda x, y: y in (0, 6) or (y in (2, 3, 4) and x % 8 < 4),
                 lambda x, y: 'Y' if y in (0, 6) else 'RG'[(x // 8) % 2])
    p[21] = grid(7, blocks(8, 7), cycle(RGY, 8))
    p[22] = grid(7, lambda x, y: True, lambda x, y: 'RRGYGRR'[y])
    p[23] = grid(7, dashes(8, 3, 1), cycle(RGY, 8))
    p[24] = grid(7, lambda x, y: diamond(16, 7)(x, y) or y in (0, 6),
                 lambda x, y: 'G' if y in (0, 6) else 'R')
    p[25] = rows_from(['WWWWWWWWBBBBBBBBCCCCCCCCMMMMMMMM'])
    p[26] = grid(2, lambda x, y: True, cycle(WBCM, 4))
    p[27] = grid(2, checker(4), cycle('WB', 8))
    p[28] = grid(2, dashes(8, 6, 4), cycle('CM', 8))
    p[29] = [''.join(WBCM[(x // 4 + y) % 4] for x in range(W)) for y in range(2)]
    p[30] = grid(3, chevron(8, 3, 3), cycle(WBCM, 8))
    p[31] = grid(3, lambda x, y: True, lambda x, y: 'CWC'[y])
    p[32] = grid(3, blocks(4, 3), cycle('BM', 4))
    p[33] = grid(3, lambda x, y: y != 1 or x % 8 < 4, lambda x, y: 'Y' if y == 1 else 'B')
    p[34] = grid(3, dashes(8, 4, 2), cycle('MC', 8))
    p[35] = grid(3, diamond(6, 3), cycle(WBCM, 6))
    p[36] = grid(4, checker(4), cycle(WBCM, 4))
    p[37] = grid(4, lambda x, y: True, lambda x, y: 'BCMW'[y])
    p[38] = grid(4, chevron(16, 4, 4), cycle('WR', 16))
    p[39] = grid(4, dashes(8, 4, 1), cycle(WBCM, 8))
    p[40] = grid(7, diamond(8, 7), cycle(WBCM, 8))
    p[41] = grid(7, chevron(16, 4, 7), cycle('CM', 16))
    p[42] = grid(7, wave(16, 7), cycle(WBCM, 4))
    p[43] = grid(7, lambda x, y: y in (0, 6) or (y in (2, 3, 4) and x % 8 < 4),
                 lambda x, y: 'W' if y in (0, 6) else 'BM'[(x // 8) % 2])
    p[44] = grid(7, blocks(8, 7), cycle(WBCM, 8))
    p[45] = grid(7, lambda x, y: True, lambda x, y: 'BBCWCBB'[y])
    p[46] = grid(7, dashes(8, 3, 1), cycle('WY', 8))
    p[47] = grid(7, lambda x, y: diamond(16, 7)(x, y) or y in (0, 6),
                 lambda x, y: 'C' if y in (0, 6) else 'R')
    return p


SINGLE_HEIGHTS = [1] * 2 + [2] * 3 + [3] * 6 + [4] * 4 + [7] * 8
MULTI_HEIGHTS = ([1] * 2 + [2] * 4 + [3] * 6 + [4] * 4 + [7] * 8
                 + [1] + [2] * 4 + [3] * 6 + [4] * 4 + [7] * 8)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, art, heights in (('SingleColor', art_single(), SINGLE_HEIGHTS),
                               ('MuliColor', art_multi(), MULTI_HEIGHTS)):
        assert sorted(art) == list(range(1, len(heights) + 1)), name
        for n, rows in art.items():
            assert len(rows) == heights[n - 1], (name, n, len(rows))
            write_bmp(os.path.join(here, f'{name}_{n}.bmp'), rows)


if __name__ == '__main__':
    main()
