#!/usr/bin/env python3
"""Turns the text picture resources/icon.txt into a 32 x 32, 16-colour .ico file."""
import struct
import sys

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# The picture's digit 6 is olive (palette index 3) to give the parcel its brown.
REMAP = {6: 3}


def main(source, target):
    rows = [line.rstrip('\n') for line in open(source) if not line.startswith('#')]
    rows = [r for r in rows if r]
    assert len(rows) == 32 and all(len(r) == 32 for r in rows), "icon must be 32 x 32"
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        nibbles = []
        bits = 0
        maskrow = bytearray()
        for x, ch in enumerate(row):
            if ch == '.':
                nibbles.append(0)
                bits |= 1 << (7 - x % 8)
            else:
                v = int(ch, 16)
                nibbles.append(REMAP.get(v, v))
            if x % 8 == 7:
                maskrow.append(bits)
                bits = 0
        for i in range(0, 32, 2):
            xor.append((nibbles[i] << 4) | nibbles[i + 1])
        mask += maskrow
    header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + palette + bytes(xor) + bytes(mask)
    icondir = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 16, 0, 1, 4, len(image), 6 + 16)
    with open(target, 'wb') as f:
        f.write(icondir + entry + image)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
