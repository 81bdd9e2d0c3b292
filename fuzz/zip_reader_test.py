#!/usr/bin/env python3
"""The differential target's reader against Python's zipfile, a reader we did not write.

    zip_reader_test.py LIST_ZIP FIXTURES

For every ZIP file below FIXTURES: where zipfile opens it without trouble, our reader must
accept it too and list the same entries (name, CRC-32, sizes) in the same order; where our
reader refuses, the reason must be one it is meant to have (Zip64, which it does not read,
or a directory that does not end at the end record).
"""
import os
import subprocess
import sys
import zipfile


def ours(list_zip, paths):
    out = subprocess.run([list_zip] + paths, capture_output=True, check=True).stdout.decode()
    result, current = {}, None
    for line in out.splitlines():
        if line.startswith('file '):
            current = line[5:]
            result[current] = []
        elif line.startswith('refused: '):
            result[current] = line
        else:
            name, crc, size, compressed = line.split(' ')
            result[current].append((bytes.fromhex(name), int(crc, 16), int(size), int(compressed)))
    return result


def theirs(path):
    with zipfile.ZipFile(path) as z:
        entries = []
        for info in z.infolist():
            raw = info.orig_filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
            entries.append((raw, info.CRC, info.file_size, info.compress_size))
        return entries


def main():
    list_zip, fixtures = sys.argv[1], sys.argv[2]
    paths = sorted(os.path.join(folder, name) for folder, _, names in os.walk(fixtures)
                   for name in names if name.lower().endswith('.zip'))
    listed = ours(list_zip, paths)
    failures, compared = 0, 0
    for path in paths:
        try:
            expected = theirs(path)
        except (zipfile.BadZipFile, NotImplementedError, ValueError, OSError):
            continue
        got = listed[path]
        if isinstance(got, str):
            if any(s in got for s in ('Zip64', 'does not end at the end record')):
                continue
            print('%s: zipfile reads it, we %s' % (path, got))
            failures += 1
            continue
        compared += 1
        if got != expected:
            print('%s: listings differ\n  zipfile: %r\n  ours:    %r' % (path, expected, got))
            failures += 1
    print('%d archives compared with zipfile, %d differences' % (compared, failures))
    return 1 if failures or compared < 20 else 0


if __name__ == '__main__':
    sys.exit(main())
