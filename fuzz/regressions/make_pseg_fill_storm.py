#!/usr/bin/env python3
"""Writes fuzz/regressions/oxm_fuzz_kit_formats/pseg_fill_storm: a page
segment of 8192 x 8192 pixels whose two corner bytes are written black and
then cleared by 100 fills of the whole page, each after writing them again.
The first byte picks the kit fuzz target's ".pse" name."""
import os
import struct

SIDE = 8192


def record(kind, data=b""):
    return b"\x5a" + struct.pack(">H", 8 + len(data)) + kind.to_bytes(3, "big") + b"\x00\x00\x00" + data


def cell(x, y, width, height, fill_width=0xFFFF, fill_height=0xFFFF):
    return record(0xD3AC7B, struct.pack(">6H", x, y, width, height, fill_width, fill_height))


def descriptor(width, height):
    data = bytearray(36)
    struct.pack_into(">2H", data, 18, width, height)
    return record(0xD3A67B, bytes(data))


def main():
    raster = record(0xD3EE7B, b"\xff")
    body = b""
    for _ in range(100):
        body += cell(0, 0, 8, 1) + raster + cell(0, SIDE - 1, 8, 1) + raster
        body += cell(0, 0, 8, 1, SIDE, SIDE)
    page = record(0xD3A87B) + descriptor(SIDE, SIDE) + body + record(0xD3A97B)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "oxm_fuzz_kit_formats", "pseg_fill_storm"), "wb") as out:
        out.write(b"\x03" + page)


if __name__ == "__main__":
    main()
