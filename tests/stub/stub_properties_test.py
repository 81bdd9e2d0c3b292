#!/usr/bin/env python3
"""The build's stub check refuses an image that lost a protection or a relocation, and the
real stub's manifest and version resource say what they should.

    stub_properties_test.py CHECK_STUB STUB TWIN VERSION
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

CHECK, STUB, TWIN, VERSION = sys.argv[1:5] if len(sys.argv) >= 5 else (None,) * 4
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
from pe_layout import PE  # noqa: E402


def pe_offset(image):
    return struct.unpack_from('<I', image, PE['PeHeaderPointerAt'])[0]


def sections(image):
    pe = pe_offset(image)
    count = struct.unpack_from('<H', image, pe + PE['PeSectionCountAt'])[0]
    optional = struct.unpack_from('<H', image, pe + PE['PeOptionalHeaderSizeAt'])[0]
    table = pe + PE['PeOptionalHeaderAt'] + optional
    for i in range(count):
        # name, virtual size, then the section's address, raw size and raw offset
        name, _, rva, raw_size, raw = struct.unpack_from('<8sIIII', image, table + PE['PeSectionHeaderSize'] * i)
        yield name.rstrip(b'\0').decode(), rva, raw_size, raw


def file_offset(image, rva):
    for _, start, size, raw in sections(image):
        if start <= rva < start + size:
            return raw + rva - start
    raise AssertionError('RVA 0x%x in no section' % rva)


def section_rva(image, wanted):
    return next(rva for name, rva, _, _ in sections(image) if name == wanted)


def drop_relocation(image, section):
    """Turns the first relocation inside `section` into block padding."""
    pe = pe_offset(image)
    rva, size = struct.unpack_from('<II', image, pe + PE['PeOptionalHeaderAt'] + PE['PeRelocationDirectoryAt'])
    start, end = section_rva(image, section), section_rva(image, section) + 0x1000
    at = file_offset(image, rva)
    stop = at + size
    while at < stop:
        page, length = struct.unpack_from('<II', image, at)
        for entry in range(at + 8, at + length, 2):
            kind_offset = struct.unpack_from('<H', image, entry)[0]
            if kind_offset >> 12 == 3 and start <= page + (kind_offset & 0xFFF) < end:
                struct.pack_into('<H', image, entry, kind_offset & 0xFFF)
                return
        at += length
    raise AssertionError('no relocation in ' + section)


def clear_flag(offset_in_pe, bit):
    def mutate(image):
        at = pe_offset(image) + offset_in_pe
        struct.pack_into('<H', image, at, struct.unpack_from('<H', image, at)[0] & ~bit)
    return mutate


def set_flag(offset_in_pe, bit):
    def mutate(image):
        at = pe_offset(image) + offset_in_pe
        struct.pack_into('<H', image, at, struct.unpack_from('<H', image, at)[0] | bit)
    return mutate


DLL_CHARACTERISTICS = PE['PeOptionalHeaderAt'] + PE['PeOptDllCharacteristicsAt']
CHARACTERISTICS = PE['PeCharacteristicsAt']

# (what is broken, how, what the check must say)
BROKEN = [
    ('no DEP', clear_flag(DLL_CHARACTERISTICS, 0x0100), 'NX_COMPAT'),
    ('no ASLR', clear_flag(DLL_CHARACTERISTICS, 0x0040), 'DYNAMIC_BASE'),
    ('SEH allowed', clear_flag(DLL_CHARACTERISTICS, 0x0400), 'NO_SEH'),
    ('not terminal-server aware', clear_flag(DLL_CHARACTERISTICS, 0x8000), 'TERMINAL_SERVICE_AWARE'),
    ('relocations stripped', set_flag(CHARACTERISTICS, 0x0001), 'relocations are stripped'),
    ('an address in the code not relocated', lambda image: drop_relocation(image, '.text'),
     'not in the relocation table: 0x'),
    ('a jump table entry not relocated', lambda image: drop_relocation(image, '.rdata'),
     'in .rdata is not in the relocation table'),
]


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def run_check(stub, twin):
    return subprocess.run([sys.executable, CHECK, stub, twin], capture_output=True, text=True)


class CheckStub(unittest.TestCase):
    def test_the_built_stub_passes(self):
        result = run_check(STUB, TWIN)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('DEP, ASLR with', result.stdout)

    def test_refuses_each_broken_image(self):
        original = bytearray(read(STUB))
        with tempfile.TemporaryDirectory() as folder:
            for what, mutate, said in BROKEN:
                with self.subTest(what):
                    image = bytearray(original)
                    mutate(image)
                    self.assertNotEqual(image, original)
                    path = os.path.join(folder, 'broken.exe')
                    write(path, image)
                    result = run_check(path, TWIN)
                    self.assertNotEqual(result.returncode, 0, what)
                    self.assertIn(said, result.stderr)

    def test_refuses_a_twin_at_the_same_base(self):
        result = run_check(STUB, STUB)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('same base', result.stderr)


def utf16(text):
    return text.encode('utf-16-le')


class Resources(unittest.TestCase):
    def setUp(self):
        self.image = read(STUB)

    def manifest(self):
        start = self.image.index(b'<?xml')
        return self.image[start:self.image.index(b'</assembly>', start)].decode('utf-8')

    def test_manifest_declares_windows_versions_dpi_awareness_and_no_elevation(self):
        manifest = self.manifest()
        for os_id in ('e2011457-1546-43c5-a5fe-008deee3d3f0',   # Vista
                      '35138b9a-5d96-4fbd-8e2d-a2440225f93a',   # 7
                      '4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38',   # 8
                      '1f676c76-80e1-4239-95bb-83d0f6d0da78',   # 8.1
                      '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a'):  # 10 and 11
            self.assertIn('<supportedOS Id="{%s}"/>' % os_id, manifest)
        self.assertIn('<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>',
                      manifest)
        self.assertIn('<requestedExecutionLevel level="asInvoker"/>', manifest)
        self.assertIn('version="%s.0"' % VERSION, manifest)

    def test_version_resource_is_german_and_carries_the_build_version(self):
        self.assertIn(utf16('040704E4\0'), self.image)
        self.assertIn(struct.pack('<HH', 0x0407, 1252), self.image)
        for key, value in (('FileDescription', 'Korvalin Selbstentpacker'), ('ProductName', 'Korvalin SFX'),
                           ('CompanyName', 'Korvalin'), ('LegalCopyright', '\u00a9 2026 Korvalin'),
                           ('FileVersion', VERSION), ('ProductVersion', VERSION)):
            with self.subTest(key):
                at = self.image.find(utf16(key + '\0'))
                self.assertGreater(at, 0)
                text = self.image[at + len(utf16(key + '\0')):][:200]
                text = text[len(text) - len(text.lstrip(b'\0')):]  # alignment padding
                self.assertTrue(text.startswith(utf16(value + '\0')), text)


if __name__ == '__main__':
    if CHECK is None:
        sys.exit(__doc__)
    if not os.path.exists(STUB) or not os.path.exists(TWIN):
        print('no stub built at ' + STUB)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
