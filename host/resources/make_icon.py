#!/usr/bin/env python3
"""Draws the program icon: the brand's initial letter "O" on the light rounded tile.

Writes app_icon.ico with ten images: 256 px as PNG, and 48, 32 and 16 px each with 16 colours,
256 colours and 32-bit colour with alpha. Standard library only; run it again after changing
the drawing and commit the result.
"""
import struct
import sys
import zlib

BRAND = (0x12, 0x35, 0x2F)
TILE = (0xF4, 0xF7, 0xF5)
SUPERSAMPLE = 4


def coverage(size):
    """Per pixel: (tile coverage, letter coverage), both 0..1, from a supersampled drawing."""
    radius = size * 0.22
    # The letter: a ring, a little taller than wide, as the brand mark sets it.
    outer = (size * 0.30, size * 0.35)
    inner = (size * 0.17, size * 0.225)
    centre = size / 2.0
    result = []
    for y in range(size):
        row = []
        for x in range(size):
            tile_hits = 0
            letter_hits = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    px = x + (sx + 0.5) / SUPERSAMPLE
                    py = y + (sy + 0.5) / SUPERSAMPLE
                    if in_rounded_square(px, py, size, radius):
                        tile_hits += 1
                        if in_ellipse(px, py, centre, outer) and not in_ellipse(px, py, centre, inner):
                            letter_hits += 1
            total = SUPERSAMPLE * SUPERSAMPLE
            row.append((tile_hits / total, letter_hits / max(tile_hits, 1)))
        result.append(row)
    return result


def in_rounded_square(px, py, size, radius):
    cx = min(max(px, radius), size - radius)
    cy = min(max(py, radius), size - radius)
    return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2


def in_ellipse(px, py, centre, radii):
    return ((px - centre) / radii[0]) ** 2 + ((py - centre) / radii[1]) ** 2 <= 1.0


def mix(amount):
    return tuple(round(t + (b - t) * amount) for t, b in zip(TILE, BRAND))


def png(size, cover):
    raw = bytearray()
    for row in cover:
        raw.append(0)
        for tile, letter in row:
            raw.extend(mix(letter))
            raw.append(round(tile * 255))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def and_mask(size, cover):
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(cover):
        bits = bytearray(stride)
        for x, (tile, _) in enumerate(row):
            if tile < 0.5:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask.extend(bits)
    return bytes(mask)


def dib(size, cover, bits):
    colours = {4: 16, 8: 256, 32: 0}[bits]
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)
    palette = b""
    pixels = bytearray()
    if colours:
        palette = b"".join(bytes((b, g, r, 0)) for r, g, b in (mix(i / (colours - 1)) for i in range(colours)))
    stride = ((size * bits + 31) // 32) * 4
    for row in reversed(cover):
        line = bytearray()
        if bits == 32:
            for tile, letter in row:
                r, g, b = mix(letter)
                line.extend((b, g, r, round(tile * 255)))
        else:
            indices = [round(letter * (colours - 1)) if tile >= 0.5 else 0 for tile, letter in row]
            if bits == 8:
                line.extend(indices)
            else:
                for i in range(0, size, 2):
                    line.append((indices[i] << 4) | (indices[i + 1] if i + 1 < size else 0))
        line.extend(b"\0" * (stride - len(line)))
        pixels.extend(line)
    return header + palette + bytes(pixels) + and_mask(size, cover)


def main(path):
    images = [(256, 32, png(256, coverage(256)))]
    for size in (48, 32, 16):
        cover = coverage(size)
        for bits in (4, 8, 32):
            images.append((size, bits, dib(size, cover, bits)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, bits, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bits == 4 else 0, 0, 1, bits, len(data),
                               offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(directory + entries + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app_icon.ico")
