#!/usr/bin/env python3
"""Stamps the stub so that its self-check passes.

The extractor folds every byte of its own image into a CRC-32 register (preset all ones,
not complemented), with the PE checksum field and the certificate-table directory entry
taken as zero, and compares the register with a reference compiled into the code. This step
clears the checksum GNU ld writes and chooses the four bytes after the marker
"KorvalinCRC:" so that the register ends at that reference. CRC-32 is affine in those four
bytes, so a 32 x 32 linear system over GF(2) gives them.

    stamp_image.py IN OUT           stamp a linked stub
    stamp_image.py --test-image OUT write a small stamped image for the native tests
"""
import struct
import sys

from pe_layout import IMAGE, PE

TARGET = IMAGE['ImageCrcTarget']
PE_OFFSET = IMAGE['ImagePeOffset']
CHECKSUM = IMAGE['ImageChecksumOffset']
CERT_DIR = IMAGE['ImageCertDirOffset']
MARKER = b'KorvalinCRC:'

TABLE = []
for i in range(256):
    c = i
    for _ in range(8):
        c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
    TABLE.append(c)


def fold(register, data):
    for b in data:
        register = (register >> 8) ^ TABLE[(register ^ b) & 0xFF]
    return register


def folded_view(image):
    view = bytearray(image)
    for start, length in ((CHECKSUM, 4), (CERT_DIR, 8)):
        view[start:start + length] = bytes(min(length, max(0, len(view) - start)))
    return view


def stamp(image):
    image = bytearray(image)
    if image.count(MARKER) != 1:
        sys.exit('stamp: the image must hold the marker exactly once')
    patch = image.index(MARKER) + len(MARKER)
    if patch in range(CHECKSUM - 3, CHECKSUM + 4) or patch in range(CERT_DIR - 3, CERT_DIR + 8):
        sys.exit('stamp: the marker lies in the signing fields')
    view = folded_view(image)
    head = fold(0xFFFFFFFF, view[:patch])
    tail = bytes(view[patch + 4:])

    def result(x):
        return fold(fold(head, struct.pack('<I', x)), tail)

    base = result(0)
    columns = [result(1 << i) ^ base for i in range(32)]
    # Gaussian elimination: find x with XOR of columns[i] for set bits i == TARGET ^ base.
    rows = []  # (pivot bit, vector, combination)
    for i, col in enumerate(columns):
        vec, comb = col, 1 << i
        for pivot, pvec, pcomb in rows:
            if vec >> pivot & 1:
                vec ^= pvec
                comb ^= pcomb
        if vec:
            pivot = vec.bit_length() - 1
            rows = [(p, v ^ vec, c ^ comb) if v >> pivot & 1 else (p, v, c) for p, v, c in rows]
            rows.append((pivot, vec, comb))
    want, x = TARGET ^ base, 0
    for pivot, vec, comb in rows:
        if want >> pivot & 1:
            want ^= vec
            x ^= comb
    if want:
        sys.exit('stamp: no solution (cannot happen for CRC-32)')
    image[patch:patch + 4] = struct.pack('<I', x)
    assert fold(0xFFFFFFFF, folded_view(image)) == TARGET
    for signature in (b'PK\x03\x04', b'PK\x05\x06'):
        if signature in image:
            sys.exit('stamp: the stamped image holds a ZIP signature')
    return bytes(image)


def stamp_stub(source, target):
    image = bytearray(open(source, 'rb').read())
    if image[:2] != b'MZ' or struct.unpack_from('<I', image, PE['PeHeaderPointerAt'])[0] != PE_OFFSET:
        sys.exit('stamp: the PE header is not at 0x%X as the check expects' % PE_OFFSET)
    if struct.unpack_from('<I', image, PE_OFFSET)[0] != PE['PeSignature']:
        sys.exit('stamp: no PE signature')
    # Unsigned images carry zeros in the fields a signing tool rewrites.
    image[CHECKSUM:CHECKSUM + 4] = bytes(4)
    if any(image[CERT_DIR:CERT_DIR + 8]):
        sys.exit('stamp: the stub already carries a certificate table')
    open(target, 'wb').write(stamp(image))


def test_image(target):
    # An image of the stub's shape in miniature: MZ, zeros where the signing fields are,
    # some text, the marker.
    image = bytearray(b'MZ' + bytes(PE_OFFSET - 2))
    struct.pack_into('<I', image, PE['PeHeaderPointerAt'], PE_OFFSET)
    image += struct.pack('<I', PE['PeSignature']) + bytes(CERT_DIR + PE['PeDirectoryEntrySize'] - PE_OFFSET - 4)
    image += b'Korvalin test image: not a program.\r\n' * 4 + MARKER + bytes(4) + b'\0' * 12
    open(target, 'wb').write(stamp(image))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == '--test-image':
        test_image(sys.argv[2])
    elif len(sys.argv) == 3:
        stamp_stub(sys.argv[1], sys.argv[2])
    else:
        sys.exit(__doc__)
