#!/usr/bin/env python3
"""make_noise_tiff.py PATH SIDE SEED: an uncompressed 8-bit gray TIFF of
SIDE x SIDE random pixels in one strip, written in pieces (never held whole)."""
import os, random, struct, sys

path, side, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = side * side
entries = [  # tag, type, count, value
    (256, 4, 1, side), (257, 4, 1, side), (258, 3, 1, 8), (259, 3, 1, 1),
    (262, 3, 1, 1), (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, side), (279, 4, 1, size),
]
ifd_offset = 8
data_offset = ifd_offset + 2 + 12 * len(entries) + 4
with open(path, "wb") as f:
    f.write(b"II*\x00" + struct.pack("<I", ifd_offset))
    f.write(struct.pack("<H", len(entries)))
    for tag, typ, count, value in entries:
        if tag == 273:
            value = data_offset
        if typ == 3:
            f.write(struct.pack("<HHIHH", tag, typ, count, value, 0))
        else:
            f.write(struct.pack("<HHII", tag, typ, count, value))
    f.write(struct.pack("<I", 0))
    rng = random.Random(seed)
    piece = 1 << 24
    left = size
    while left > 0:
        n = min(piece, left)
        f.write(rng.randbytes(n))
        left -= n
