#!/usr/bin/env python3
"""The differential target's reader against Python's zipfile and unzip, readers we did not write.

    zip_reader_test.py LIST_ZIP FIXTURES

For every ZIP file below FIXTURES: where zipfile opens it without trouble, our reader must
accept it too and list the same entries (name, CRC-32, sizes) in the same order; where our
reader refuses, the reason must be one it is meant to have (Zip64, which it does not read,
or a directory that does not end at the end record). Shown names are compared where a
reader we did not write decodes them: zipfile decodes the UTF-8 flag and code page 437
(code page 850 is compared through Python's own codec); zipfile does not read Info-ZIP's
Unicode path field, unzip does, so those names are compared with `unzip -Z1` in a UTF-8
locale.

Then archives made here, one per layout the reader must see as the tools do: names in
UTF-8 by the flag and by the field (a field whose CRC does not match the stored name is
ignored), a local header that names another entry, and the hostile ends it must refuse.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib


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
            name, crc, size, compressed, shown, source, local = line.split(' ')
            result[current].append({
                'raw': b'' if name == '-' else bytes.fromhex(name), 'crc': int(crc, 16), 'size': int(size),
                'compressed': int(compressed), 'shown': b'' if shown == '-' else bytes.fromhex(shown),
                'source': source, 'local': local})
    return result


def theirs(path):
    with zipfile.ZipFile(path) as z:
        return z.infolist()


def unzip_names(path):
    """The names unzip lists, in directory order, as UTF-8 bytes; None without unzip."""
    if not shutil.which('unzip'):
        return None
    env = dict(os.environ, LC_ALL='C.UTF-8', LANG='C.UTF-8')
    run = subprocess.run(['unzip', '-Z1', path], capture_output=True, env=env)
    return run.stdout.split(b'\n')[:-1] if run.returncode in (0, 1) else None


def compare(path, got, infos):
    """Differences between our listing and zipfile's (and unzip's, for Unicode path names)."""
    problems = []
    plain = [(e['raw'], e['crc'], e['size'], e['compressed']) for e in got]
    expected = [(i.orig_filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437'), i.CRC, i.file_size,
                 i.compress_size) for i in infos]
    if plain != expected:
        return ['listings differ\n  zipfile: %r\n  ours:    %r' % (expected, plain)]
    listed_by_unzip = None
    for e, info in zip(got, infos):
        if e['source'] == 'utf8-flag':
            want = info.filename.encode('utf-8', 'surrogateescape')
        elif e['source'] == 'oem':
            want = e['raw'].decode('cp850').encode('utf-8')
        else:
            if listed_by_unzip is None:
                listed_by_unzip = unzip_names(path) or []
            index = got.index(e)
            if index >= len(listed_by_unzip):
                continue
            want = listed_by_unzip[index]
        if e['shown'] != want:
            problems.append('shown name of %r (%s): ours %r, theirs %r' % (e['raw'], e['source'], e['shown'], want))
    return problems


# Archives of our own, byte by byte.
def local(name, data, flags=0, crc=None, method=0):
    crc = zlib.crc32(data) if crc is None else crc
    return struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, flags, method, 0, 0x21, crc, len(data), len(data),
                       len(name), 0) + name + data


def central(name, data, offset, flags=0, extra=b'', comment=b'', method=0):
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, flags, method, 0, 0x21, zlib.crc32(data),
                       len(data), len(data), len(name), len(extra), len(comment), 0, 0, 0, offset) + \
        name + extra + comment


def end(count, size, offset, comment=b'', comment_length=None):
    n = len(comment) if comment_length is None else comment_length
    return struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, count, count, size, offset, n) + comment


def unicode_path(for_name, utf8):
    return struct.pack('<HHBI', 0x7075, 5 + len(utf8), 1, zlib.crc32(for_name)) + utf8


def archive(entries, end_comment=b'', tail=b'', last_comment=b'', size_delta=0):
    """entries: (name, data, flags, extra, local_name). A plain archive with those knobs."""
    body, records = b'', b''
    for i, (name, data, flags, extra, local_name) in enumerate(entries):
        offset = len(body)
        body += local(local_name or name, data, flags)
        records += central(name, data, offset, flags, extra, last_comment if i == len(entries) - 1 else b'')
    return body + records + end(len(entries), len(records) + size_delta, len(body), end_comment) + tail


def zip64_in_comment():
    # A Zip64 end record and locator as the last central record's comment, right in front of
    # a consistent end record: zipfile and unzip follow the locator.
    name, data = b'a.txt', b'Hallo'
    body = local(name, data)
    fake64 = struct.pack('<IQHHIIQQQQ', 0x06064B50, 44, 45, 45, 0, 0, 0, 0, 0, 0)
    records_len = 46 + len(name) + len(fake64) + 20
    locator = struct.pack('<IIQI', 0x07064B50, 0, len(body) + records_len - 20 - 56, 1)
    records = central(name, data, 0, comment=fake64 + locator)
    return body + records + end(1, len(records), len(body))


def made_archives():
    """(file name, bytes, expectation): a refusal substring, or per entry (shown UTF-8, source, local)."""
    good = b'Hallo, Welt!\r\n'
    gruesse = 'Grüße/Übersicht €.txt'.encode()
    return [
        ('utf8-flag.zip', archive([(gruesse, good, 0x800, b'', None), ('日本.txt'.encode(), good, 0x800, b'', None)]),
         [(gruesse, 'utf8-flag', 'agrees'), ('日本.txt'.encode(), 'utf8-flag', 'agrees')]),
        ('oem.zip', archive([(b'\x81ber\xe1.txt', good, 0, b'', None)]),
         [('überß.txt'.encode(), 'oem', 'agrees')]),
        ('unicode-path.zip',
         archive([(b'liesmich2.txt', good, 0, unicode_path(b'liesmich2.txt', b'SETUP.EXE'), None),
                  (b'b.txt', good, 0, unicode_path(b'other', 'Grüße.txt'.encode()), None),
                  (b'c.txt', good, 0, b'\x01\x00\x00\x00' + unicode_path(b'c.txt', 'Café.txt'.encode()), None)]),
         [(b'SETUP.EXE', 'unicode-path', 'agrees'), (b'b.txt', 'oem', 'agrees'),
          ('Café.txt'.encode(), 'unicode-path', 'agrees')]),
        # With the UTF-8 flag, unzip, 7-Zip and bsdtar show the flagged name and leave a
        # Unicode path field alone.
        ('utf8-flag-and-unicode-path.zip',
         archive([(b'a.txt', good, 0x800, unicode_path(b'a.txt', b'b.txt'), None)]),
         [(b'a.txt', 'utf8-flag', 'agrees')]),
        ('local-names-evil.zip', archive([(b'good.txt', good, 0, b'', b'evil.exe')]),
         [(b'good.txt', 'oem', 'differs')]),
        # Comment length 0x4B50 and a comment starting 05 06: a second end signature that
        # straddles the record's own last field, whose comment would run past the file.
        ('straddling-end.zip',
         archive([(b'a.txt', good, 0, b'', None)], end_comment=b'\x05\x06' + bytes(16) + b'\xff\xff' +
                 bytes(0x4B50 - 20)), 'another end signature'),
        ('zip64-in-comment.zip', zip64_in_comment(), 'Zip64'),
        ('wrong-directory-size.zip', archive([(b'a.txt', good, 0, b'', None)], size_delta=-1),
         'does not end at the end record'),
        # A second end record in the comment: whole, it is the one taken (and names no
        # directory); cut short, it is a second answer the tools may take.
        ('second-end-in-comment.zip',
         archive([(b'a.txt', good, 0, b'', None)], end_comment=b'xx' + end(0, 0, 0) + b'yy'),
         'does not end at the end record'),
        ('second-end-cut-in-comment.zip',
         archive([(b'a.txt', good, 0, b'', None)], end_comment=b'xx' + end(0, 0, 0, comment_length=9) + b'yy'),
         'another end signature'),
        ('junk-behind.zip', archive([(b'a.txt', good, 0, b'', None)], tail=bytes(65558)), 'no whole end record'),
        ('junk-within-reach.zip', archive([(b'a.txt', good, 0, b'', None)], tail=bytes(65535)),
         [(b'a.txt', 'oem', 'agrees')]),
    ]


def check_made(list_zip, folder):
    failures = 0
    cases = made_archives()
    paths = []
    for name, data, _ in cases:
        paths.append(os.path.join(folder, name))
        with open(paths[-1], 'wb') as f:
            f.write(data)
    listed = ours(list_zip, paths)
    for path, (name, _, expectation) in zip(paths, cases):
        got = listed[path]
        if isinstance(expectation, str):
            if not (isinstance(got, str) and expectation in got):
                print('%s: expected a refusal "%s", got %r' % (name, expectation, got))
                failures += 1
            continue
        if isinstance(got, str):
            print('%s: expected entries, got %s' % (name, got))
            failures += 1
            continue
        seen = [(e['shown'], e['source'], e['local']) for e in got]
        if seen != expectation:
            print('%s: expected %r\n  got %r' % (name, expectation, seen))
            failures += 1
            continue
        # What we expect is what the tools show: zipfile, and unzip for the Unicode path field.
        try:
            problems = compare(path, got, theirs(path))
        except zipfile.BadZipFile as e:
            problems = ['zipfile refuses it: %s' % e]
        for p in problems:
            print('%s: %s' % (name, p))
        failures += len(problems)
    print('%d archives of our own checked, %d differences' % (len(cases), failures))
    return failures


def main():
    list_zip, fixtures = sys.argv[1], sys.argv[2]
    paths = sorted(os.path.join(folder, name) for folder, _, names in os.walk(fixtures)
                   for name in names if name.lower().endswith('.zip'))
    listed = ours(list_zip, paths)
    failures, compared = 0, 0
    for path in paths:
        try:
            infos = theirs(path)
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
        for problem in compare(path, got, infos):
            print('%s: %s' % (path, problem))
            failures += 1
    print('%d archives compared with zipfile, %d differences' % (compared, failures))
    with tempfile.TemporaryDirectory() as folder:
        failures += check_made(list_zip, folder)
    return 1 if failures or compared < 20 else 0


if __name__ == '__main__':
    sys.exit(main())
