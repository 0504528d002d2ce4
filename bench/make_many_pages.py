#!/usr/bin/env python3
"""Writes a TIFF file of many one-row bilevel pages: page i (0-based, counted
from FIRST) is 8 + i % 13 pixels wide at 72 pixels per inch, so the page
widths of a PDF made from it show its page order.
   make_many_pages.py OUT.tif PAGES [FIRST]"""
import struct
import sys


def main():
    out, pages = sys.argv[1], int(sys.argv[2])
    first = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    # Header, then the shared strip and resolution, then the directories.
    strip_at, resolution_at, first_ifd = 8, 10, 18
    entries = 11
    ifd_size = 2 + entries * 12 + 4
    data = bytearray(struct.pack('<2sHI', b'II', 42, first_ifd))
    data += bytes([0xA5, 0x5A]) + struct.pack('<II', 72, 1)
    for k in range(pages):
        width = 8 + (first + k) % 13
        at = first_ifd + k * ifd_size
        following = at + ifd_size if k + 1 < pages else 0
        fields = [
            (256, 4, 1, width),            # ImageWidth
            (257, 4, 1, 1),                # ImageLength
            (258, 3, 1, 1),                # BitsPerSample
            (259, 3, 1, 1),                # Compression: none
            (262, 3, 1, 0),                # Photometric: min-is-white
            (273, 4, 1, strip_at),         # StripOffsets
            (278, 4, 1, 1),                # RowsPerStrip
            (279, 4, 1, (width + 7) // 8), # StripByteCounts
            (282, 5, 1, resolution_at),    # XResolution
            (283, 5, 1, resolution_at),    # YResolution
            (296, 3, 1, 2),                # ResolutionUnit: inch
        ]
        assert len(fields) == entries
        data += struct.pack('<H', entries)
        for tag, kind, count, value in fields:
            data += struct.pack('<HHII', tag, kind, count, value)
        data += struct.pack('<I', following)
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
