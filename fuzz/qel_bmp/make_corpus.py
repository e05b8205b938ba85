#!/usr/bin/env python3
"""Writes the seed corpus of the monochrome bitmap reader: valid files of each
header kind and row order, and broken ones (one defect each)."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def rows(width, height):
    stride = (width + 31) // 32 * 4
    out = b""
    for y in range(height):
        row = bytearray(stride)
        for x in range(width):
            if (x + y) % 3 == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        out += bytes(row)
    return out


def info_bmp(width, height, header=40, palette=(b"\0\0\0\0", b"\xff\xff\xff\0"),
             bits=1, compression=0, clr_used=2, pixels=None):
    h = abs(height)
    data = rows(width, h) if pixels is None else pixels
    pal = b"".join(palette)
    info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression,
                       len(data), 2835, 2835, clr_used, 0)
    info += b"\0" * (header - len(info))
    off = 14 + header + len(pal)
    return b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off) + info + pal + data


def core_bmp(width, height):
    data = rows(width, height)
    pal = b"\0\0\0" + b"\xff\xff\xff"
    info = struct.pack("<IHHHH", 12, width, height, 1, 1)
    off = 14 + 12 + len(pal)
    return b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off) + info + pal + data


def main():
    os.makedirs(HERE, exist_ok=True)
    good = info_bmp(20, 6)
    files = {
        "ok_info": good,
        "ok_topdown": info_bmp(9, -4),
        "ok_core": core_bmp(17, 3),
        "ok_v4": info_bmp(33, 2, header=108),
        "ok_v5_black_last": info_bmp(8, 8, header=124,
                                     palette=(b"\xff\xff\xff\0", b"\0\0\0\0")),
        "bad_signature": b"BA" + good[2:],
        "bad_header_size": good[:14] + struct.pack("<I", 64) + good[18:],
        "bad_4bit": info_bmp(20, 6, bits=4),
        "bad_rle": info_bmp(20, 6, compression=1),
        "bad_colours": info_bmp(20, 6, clr_used=3),
        "bad_huge": info_bmp(0x7fffffff, 1, pixels=b""),
        "bad_cut": good[:-3],
        "bad_offset": good[:10] + struct.pack("<I", 0xfffffff0) + good[14:],
        "bad_short": good[:20],
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name + ".bmp"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
