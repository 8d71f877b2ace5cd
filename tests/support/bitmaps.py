"""Test bitmaps the program runs write into their program folders."""
import struct


def write_bitmap(path, width, height, seed):
    """A 24-bit bottom-up bitmap with a pattern of its own."""
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            line += bytes((((x ^ y) * 3) & 0xFF, (y * 5) & 0xFF, (x * 7 + seed * 50) & 0xFF))
        pixels += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)
