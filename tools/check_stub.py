#!/usr/bin/env python3
"""Fails the build when the stub breaks one of its standing rules.

- neither 50 4B 03 04 nor 50 4B 05 06 anywhere (the archive scan starts at offset 0);
- imports only the calls the extractor is meant to make, from the four system DLLs;
- PE subsystem version 4.0 (Windows 95);
- no instruction newer than the Pentium (no cmov, fcomi, MMX, SSE, ...);
- the protections later Windows offer: NX compatible, dynamic base, no SEH, terminal-server
  aware, relocations not stripped; and no access to %fs, through which a handler would be
  registered;
- a relocation table that covers every absolute address: each one an instruction names in
  .text, and each word that differs from the twin image linked at another base (given as
  the second argument), in .text, .rdata and every other section. A word the loader would
  not move would point into the old place once ASLR has moved the image.

    check_stub.py STUB TWIN
    check_stub.py --no-signature PROGRAM...   only the first rule, for mksfx, which must not
                                              look like an archive to the tools that scan it
"""
import re
import struct
import subprocess
import sys

from pe_layout import PE

ALLOWED = {
    'KERNEL32.dll': {
        'GetModuleHandleA', 'GetModuleFileNameA', 'GlobalAlloc', 'GlobalFree', 'ExitProcess',
        'CreateFileA', 'ReadFile', 'WriteFile', 'SetFilePointer', 'GetFileSize', 'CloseHandle',
        'DeleteFileA', 'GetFileAttributesA', 'SetFileAttributesA', 'DosDateTimeToFileTime',
        'LocalFileTimeToFileTime', 'SetFileTime', 'CreateDirectoryA', 'GetCurrentDirectoryA',
        'SetCurrentDirectoryA', 'GetFullPathNameA', 'GetDiskFreeSpaceA', 'lstrcmpiA', 'GetTickCount',
    },
    'USER32.dll': {
        'CreateDialogParamA', 'DestroyWindow', 'GetMessageA', 'PeekMessageA', 'IsDialogMessageA',
        'TranslateMessage', 'DispatchMessageA', 'PostQuitMessage', 'MessageBoxA', 'GetSystemMetrics',
        'GetWindowRect', 'MoveWindow', 'SendDlgItemMessageA', 'OemToCharBuffA',
    },
    'COMCTL32.dll': {'InitCommonControls'},
    'SHELL32.dll': {'SHBrowseForFolderA', 'SHGetPathFromIDListA', 'SHGetMalloc', 'ShellExecuteA'},
}

# Mnemonics that need a Pentium Pro or later, and register names of MMX and SSE.
NEWER = re.compile(r'\b(cmov\w*|fcmov\w*|f(u)?comip?|ud2|sysenter|sysexit|rdpmc|'
                   r'prefetch\w*|[lsm]fence|movnti|clflush|popcnt|lzcnt|tzcnt|movbe|'
                   r'pause|emms|femms)\b|%x?mm\d|%ymm\d')


# DllCharacteristics the image must carry.
PROTECTIONS = {
    0x0040: 'DYNAMIC_BASE',
    0x0100: 'NX_COMPAT',
    0x0400: 'NO_SEH',
    0x8000: 'TERMINAL_SERVICE_AWARE',
}
RELOCS_STRIPPED = 0x0001
MARKER = b'KorvalinCRC:'  # the stamp's four bytes follow it; the twin is not stamped
# Direct branches and calls name their target, but encode it relative to the next instruction.
DIRECT_BRANCH = re.compile(r'(j\w+|call|loop\w*)$')


def fail(message):
    sys.exit('check_stub: ' + message)


def check_no_signature(path, data):
    for signature in (b'PK\x03\x04', b'PK\x05\x06'):
        if signature in data:
            fail('%s holds the ZIP signature %s at %d' % (path, signature.hex(), data.index(signature)))


def main(path, twin):
    data = open(path, 'rb').read()
    check_no_signature(path, data)

    pe = struct.unpack_from('<I', data, PE['PeHeaderPointerAt'])[0]
    major, minor = struct.unpack_from('<HH', data, pe + PE['PeOptionalHeaderAt'] + PE['PeOptSubsystemVersionAt'])
    if (major, minor) != (4, 0):
        fail('subsystem version is %d.%d, not 4.0' % (major, minor))

    dump = objdump(path, '-p')
    dll = None
    imports = []
    for line in dump.splitlines():
        m = re.match(r'\s*DLL Name: (\S+)', line)
        if m:
            dll = m.group(1).upper().replace('.DLL', '.dll')
            continue
        m = re.match(r'\s+[0-9a-f]+\s+[0-9a-f]+\s+(\w+)$', line)
        if dll and m:
            imports.append((dll, m.group(1)))
    if not imports:
        fail('no imports found: objdump output not understood')
    for dll, name in imports:
        if name not in ALLOWED.get(dll, ()):
            fail('imports %s from %s, which is not on the allowlist' % (name, dll))

    code = objdump(path, '-d', '--no-show-raw-insn')
    for line in code.splitlines():
        if '\t' in line and NEWER.search(line.split('\t', 1)[1]):
            fail('instruction newer than the Pentium: ' + line.strip())
        if '%fs' in line:
            fail('the code touches %%fs, where exception handlers are registered: %s' % line.strip())

    relocations = check_protections(path, dump)
    check_instructions(path, dump, relocations)
    covered = check_twin(path, dump, data, twin, relocations)

    print('sfxstub.exe: %d bytes, %d imports, subsystem 4.0, Pentium code, no ZIP signature, '
          'DEP, ASLR with %d relocations, no SEH, terminal-server aware'
          % (len(data), len(imports), covered))


def objdump(path, *options):
    return subprocess.run(['i686-w64-mingw32-objdump', *options, path], capture_output=True, text=True,
                          check=True).stdout


def header_value(dump, name):
    m = re.search(r'^%s\s+(?:0x)?([0-9a-fA-F]+)\b' % name, dump, re.M)
    if not m:
        fail('no %s in the objdump output' % name)
    return int(m.group(1), 16)


def check_protections(path, dump):
    """Checks the header flags; returns the set of relocated RVAs."""
    flags = header_value(dump, 'DllCharacteristics')
    for bit, name in PROTECTIONS.items():
        if not flags & bit:
            fail('%s lacks the DllCharacteristics flag %s' % (path, name))
    if header_value(dump, 'Characteristics') & RELOCS_STRIPPED:
        fail('%s says its relocations are stripped' % path)
    relocations = set()
    for rva, kind in re.findall(r'^\s*reloc\s+\d+\s+offset\s+[0-9a-f]+\s+\[([0-9a-f]+)\]\s+(\w+)', dump, re.M):
        if kind == 'HIGHLOW':
            relocations.add(int(rva, 16))
        elif kind != 'ABSOLUTE':  # ABSOLUTE entries only pad a block
            fail('relocation of kind %s at RVA 0x%s' % (kind, rva))
    if not relocations:
        fail('%s has no relocation table' % path)
    return relocations


def sections(path):
    """name -> (VMA, size, file offset) of each section with contents."""
    found = {}
    lines = objdump(path, '-h').splitlines()
    for i, line in enumerate(lines):
        m = re.match(r'\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)', line)
        if m and i + 1 < len(lines) and 'CONTENTS' in lines[i + 1]:
            found[m.group(1)] = (int(m.group(3), 16), int(m.group(2), 16), int(m.group(4), 16))
    return found


def check_twin(path, dump, data, twin_path, relocations):
    """Every word the two links disagree on must be relocated, and every relocation must
    move its word by exactly the difference of the bases. Returns the relocation count."""
    twin = open(twin_path, 'rb').read()
    base = header_value(dump, 'ImageBase')
    delta = (header_value(objdump(twin_path, '-p'), 'ImageBase') - base) & 0xFFFFFFFF
    if delta == 0:
        fail('the twin %s is linked at the same base' % twin_path)
    mine, theirs = sections(path), sections(twin_path)
    if [(n, s, o) for n, (v, s, o) in mine.items()] != [(n, s, o) for n, (v, s, o) in theirs.items()]:
        fail('the twin %s is laid out differently' % twin_path)
    stamp = data.index(MARKER) + len(MARKER) if MARKER in data else -1
    counted = 0
    for name, (vma, size, offset) in mine.items():
        rva = vma - base
        ours, other = data[offset:offset + size], twin[offset:offset + size]
        moved = bytearray(size)
        for r in relocations:
            if rva <= r < rva + size:
                at = r - rva
                if at + 4 > size:
                    fail('relocation at RVA 0x%x runs past the end of %s' % (r, name))
                a, b = struct.unpack_from('<I', ours, at)[0], struct.unpack_from('<I', other, at)[0]
                if (b - a) & 0xFFFFFFFF != delta:
                    fail('the relocation at 0x%x in %s is not an absolute address' % (base + r, name))
                moved[at:at + 4] = b'\1\1\1\1'
                counted += 1
        for at in range(size):
            if ours[at] != other[at] and not moved[at] and not offset + at in range(stamp, stamp + 4):
                fail('the absolute address near 0x%x in %s is not in the relocation table: '
                     'ASLR would leave it pointing at the preferred base' % (vma + at, name))
    if counted != len(relocations):
        fail('%d relocations lie outside every section' % (len(relocations) - counted))
    return counted


def check_instructions(path, dump, relocations):
    """Each address in the image that an instruction names must be relocated where the
    instruction encodes it."""
    base, size = header_value(dump, 'ImageBase'), header_value(dump, 'SizeOfImage')
    code = objdump(path, '-d', '--insn-width=16')
    for line in code.splitlines():
        m = re.match(r'\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(\S+)\s*(.*)', line)
        if not m:
            continue
        address, raw, mnemonic, operands = int(m.group(1), 16), bytes.fromhex(m.group(2)), m.group(3), m.group(4)
        if DIRECT_BRANCH.match(mnemonic) and not operands.startswith('*'):
            continue
        for value in re.findall(r'(?<![-\w])0x([0-9a-f]+)', operands):
            value = int(value, 16)
            if not base <= value < base + size:
                continue
            at = raw.find(struct.pack('<I', value))
            if at < 0:
                fail('cannot find 0x%x in the bytes of: %s' % (value, line.strip()))
            if address + at - base not in relocations:
                fail('not in the relocation table: 0x%x in: %s' % (value, line.strip()))


if __name__ == '__main__':
    if len(sys.argv) >= 3 and sys.argv[1] == '--no-signature':
        for program in sys.argv[2:]:
            check_no_signature(program, open(program, 'rb').read())
        sys.exit(0)
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
