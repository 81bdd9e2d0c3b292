#!/usr/bin/env python3
"""Fails the build when the stub breaks one of its standing rules.

- neither 50 4B 03 04 nor 50 4B 05 06 anywhere (the archive scan starts at offset 0);
- imports only the calls the extractor is meant to make, from the four system DLLs;
- PE subsystem version 4.0 (Windows 95);
- no instruction newer than the Pentium (no cmov, fcomi, MMX, SSE, ...).
"""
import re
import struct
import subprocess
import sys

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


def fail(message):
    sys.exit('check_stub: ' + message)


def main(path):
    data = open(path, 'rb').read()
    for signature in (b'PK\x03\x04', b'PK\x05\x06'):
        if signature in data:
            fail('%s holds the ZIP signature %s at %d' % (path, signature.hex(), data.index(signature)))

    pe = struct.unpack_from('<I', data, 0x3C)[0]
    major, minor = struct.unpack_from('<HH', data, pe + 24 + 48)
    if (major, minor) != (4, 0):
        fail('subsystem version is %d.%d, not 4.0' % (major, minor))

    dump = subprocess.run(['i686-w64-mingw32-objdump', '-p', path], capture_output=True, text=True,
                          check=True).stdout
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

    code = subprocess.run(['i686-w64-mingw32-objdump', '-d', '--no-show-raw-insn', path],
                          capture_output=True, text=True, check=True).stdout
    for line in code.splitlines():
        if '\t' in line and NEWER.search(line.split('\t', 1)[1]):
            fail('instruction newer than the Pentium: ' + line.strip())

    print('sfxstub.exe: %d bytes, %d imports, subsystem 4.0, Pentium code, no ZIP signature'
          % (len(data), len(imports)))


if __name__ == '__main__':
    main(sys.argv[1])
