#!/usr/bin/env python3
"""Writes the small damaged images beside this script: files of a few hundred
bytes whose headers claim windows of millions of pixels. Loaders must refuse
them without allocating for the claimed size. Run it again to regenerate."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def segment(marker, body):
    return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body


def jpeg(frame_marker, width, height, tables, scan, data):
    """One grey component; the quantisation table is all 1s."""
    out = b"\xFF\xD8"
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(frame_marker, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    for table_class in tables:
        # One code of one bit, for symbol 0: a DC difference of 0, or an
        # end of block.
        out += segment(0xC4, bytes([table_class << 4]) + b"\x01" + b"\x00" * 15 + b"\x00")
    out += segment(0xDA, b"\x01\x01\x00" + scan)
    return out + data + b"\xFF\xD9"


def pcx(width, height, data):
    header = bytearray(128)
    header[0:4] = b"\x0A\x05\x01\x08"
    header[4:12] = struct.pack("<HHHH", 0, 0, width - 1, height - 1)
    header[65] = 1
    header[66:68] = struct.pack("<H", width)
    return bytes(header) + data + b"\x0C" + bytes(768)


def png(width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


FIXTURES = {
    # Progressive: the first DC scan of 8000 x 8000, 16 bytes of it present.
    "progressive_8000.jpg": jpeg(0xC2, 8000, 8000, [0], b"\x00\x00\x00", bytes(16)),
    # Baseline: DC and AC tables, then 16 bytes of the scan.
    "baseline_8000.jpg": jpeg(0xC0, 8000, 8000, [0, 1], b"\x00\x3F\x00", bytes(16)),
    # An 8000 x 8000 window over two bytes of data (a run of 63 zeros).
    "window_8000.pcx": pcx(8000, 8000, b"\xFF\x00"),
    # RGBA 8000 x 8000 whose data holds the first rows only.
    "rows_8000.png": png(8000, 8000, bytes(4 * 32001)),
}

for name, content in FIXTURES.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(content)
