#!/usr/bin/env python3
"""Makes the generated corpora of the timing table, the same bytes on every machine, and the
floor program's input.

usage: make_corpora.py B|T|L OUT_FOLDER
       make_corpora.py --manifest TREE MANIFEST CONTENTS

B: 100 MB in 3,895 files and 613 folders, sizes spread as in a program's installation;
T: 10,000 files of 1 KB in 100 folders; L: one file of 200 MB.
The content is made from a fixed seed: text (words of a made-up language with a Zipf-like
spread, lines, indentation, numbers, some source-like punctuation), binary data like programs
and their tables (little-endian records of small numbers, an instruction-like alphabet with a
skewed spread, string tables, zero padding) and stretches that do not compress (like images
or archives already compressed), so that deflate finds the ratios it finds on real trees.
Every file gets a fixed time, so archives of the same files are the same bytes.

--manifest writes what floor.exe reads: MANIFEST lists TREE's folders ("D NAME") and files
("F SIZE NAME"), names with backslashes, each folder before its contents, in byte order;
CONTENTS is the files' bytes in that order.
"""
import os
import random
import shutil
import struct
import sys

MB = 1000 * 1000
SEED = 20261218
STAMP = 1700000000
POOL = 6 * MB


def syllables(rng):
    onsets = ['', 'b', 'k', 'd', 'f', 'g', 'h', 'l', 'm', 'n', 'p', 'r', 's', 't', 'v', 'w', 'z', 'st', 'tr',
              'sch', 'br', 'kl', 'pf']
    vowels = ['a', 'e', 'i', 'o', 'u', 'ei', 'au', 'ie', 'ä', 'ü']
    codas = ['', '', 'n', 'r', 's', 't', 'ng', 'ch', 'l', 'm', 'x']
    return [rng.choice(onsets) + rng.choice(vowels) + rng.choice(codas) for _ in range(400)]


def vocabulary(rng, count):
    parts = syllables(rng)
    words = set()
    while len(words) < count:
        words.add(''.join(rng.choice(parts) for _ in range(rng.choice((1, 1, 2, 2, 2, 3, 3, 4)))))
    words = sorted(words)
    rng.shuffle(words)
    return words


def text_pool(rng, words, size):
    weights = [1.0 / (i + 8) for i in range(len(words))]
    cumulative = []
    total = 0.0
    for w in weights:
        total += w
        cumulative.append(total)
    picked = rng.choices(words, cum_weights=cumulative, k=size // 5)
    marks = ['.', ',', ';', ':', ' =', ' (', ')', ' {', '}', ' ->', '"', ' #']
    out = []
    length = 0
    i = 0
    indent = ''
    while length < size:
        n = rng.randint(4, 14)
        line = ' '.join(picked[i:i + n])
        i = (i + n) % (len(picked) - 20)
        r = rng.random()
        if r < 0.3:
            line += rng.choice(marks)
        elif r < 0.45:
            line = '%s = %d;' % (line.replace(' ', '_', 1), rng.randint(0, 99999))
        elif r < 0.5:
            line = '0x%08x %s' % (rng.getrandbits(32), line)
        if rng.random() < 0.2:
            indent = ' ' * rng.choice((0, 2, 4, 8))
        if rng.random() < 0.6:
            line = line[0].upper() + line[1:]
        line = indent + line + '\r\n' if rng.random() < 0.3 else indent + line + '\n'
        out.append(line)
        length += len(line)
    return ''.join(out).encode('cp1252', 'replace')[:size]


def binary_pool(rng, words, size):
    opcodes = [rng.getrandbits(8) for _ in range(40)]
    op_weights = [1.0 / (i + 1) ** 1.3 for i in range(len(opcodes))]
    out = bytearray()
    while len(out) < size:
        kind = rng.random()
        if kind < 0.45:  # code: a skewed alphabet of bytes, with 32-bit constants in between
            n = rng.randint(256, 8192)
            chunk = bytearray(rng.choices(opcodes, weights=op_weights, k=n))
            for _ in range(n // 64):
                at = rng.randrange(0, n - 4)
                chunk[at:at + 4] = struct.pack('<I', rng.choice((rng.getrandbits(32), 0x400000 + rng.getrandbits(16))))
            out += chunk
        elif kind < 0.7:  # tables: records of small numbers, offsets rising
            fields = rng.randint(2, 6)
            n = rng.randint(16, 600)
            offset = rng.getrandbits(20)
            for _ in range(n):
                offset += rng.choice((4, 8, 12, 16, rng.randint(1, 300)))
                values = [offset] + [rng.choice((0, 0, 0, 1, 2, rng.randint(0, 255), rng.getrandbits(12)))
                                     for _ in range(fields - 1)]
                out += struct.pack('<%dI' % fields, *values)
        elif kind < 0.85:  # string tables
            n = rng.randint(20, 300)
            out += b'\0'.join(('_'.join(rng.choices(words[:3000], k=rng.randint(1, 3)))).encode('ascii', 'replace')
                              for _ in range(n)) + b'\0'
        elif kind < 0.95:  # padding
            out += bytes(rng.choice((16, 64, 512, 4096)) * rng.randint(1, 4))
        else:  # packed resources
            out += rng.randbytes(rng.randint(512, 16384))
    return bytes(out[:size])


class Content:
    """Slices of three pools; each file takes its own stretches from random places."""

    def __init__(self, rng):
        self.rng = rng
        self.words = vocabulary(rng, 12000)
        self.pools = {'text': text_pool(rng, self.words, POOL), 'binary': binary_pool(rng, self.words, POOL),
                      'packed': rng.randbytes(POOL)}

    def bytes(self, kind, size):
        pool = self.pools[kind]
        parts = []
        left = size
        while left > 0:
            n = min(left, self.rng.randint(4096, 65536))
            at = self.rng.randrange(0, len(pool) - n)
            parts.append(pool[at:at + n])
            left -= n
        return b''.join(parts)

    def mixed(self, size):
        """A large file as installers carry them: stretches of every kind."""
        parts = []
        left = size
        while left > 0:
            n = min(left, self.rng.randint(64 * 1024, 4 * MB))
            kind = self.rng.choices(('text', 'binary', 'packed'), weights=(4, 5, 1))[0]
            parts.append(self.bytes(kind, n))
            left -= n
        return b''.join(parts)


EXTENSIONS = {'text': ['txt', 'htm', 'ini', 'c', 'h', 'inf', 'xml'], 'binary': ['dll', 'exe', 'dat', 'ocx', 'sys'],
              'packed': ['cab', 'jpg', 'png', 'gz']}


RESERVED = {'con', 'prn', 'aux', 'nul'} | {'com%d' % i for i in range(10)} | {'lpt%d' % i for i in range(10)}


def name_of(rng, words, taken, extension=None):
    while True:
        base = '_'.join(rng.choice(words[:4000]) for _ in range(rng.choice((1, 1, 2))))
        base = base.encode('ascii', 'ignore').decode()[:24]
        if base.lower() in RESERVED or not base:
            continue
        name = base + ('.' + extension if extension else '')
        if name.lower() not in taken:
            taken.add(name.lower())
            return name


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    os.utime(path, (STAMP, STAMP))


def make_b(out, content):
    rng = content.rng
    words = content.words
    folders = ['']
    taken = {'': set()}
    while len(folders) < 614:  # the top and 613 below it
        parent = rng.choice(folders[:max(1, len(folders) // 2)] + folders)
        if parent.count('/') >= 5:
            continue
        name = name_of(rng, words, taken[parent])
        path = parent + '/' + name if parent else name
        folders.append(path)
        taken[path] = set()
    # sizes: many small files, a few large ones, 100 MB in all
    raw = [rng.lognormvariate(9.0, 1.9) for _ in range(3895)]
    scale = 100 * MB / sum(raw)
    sizes = [max(1, int(r * scale)) for r in raw]
    sizes[0] += 100 * MB - sum(sizes)
    for size in sizes:
        folder = rng.choice(folders[1:] + folders[:60])
        kind = rng.choices(('text', 'binary', 'packed'), weights=(5, 4, 1))[0]
        name = name_of(rng, words, taken[folder], rng.choice(EXTENSIONS[kind]))
        write(os.path.join(out, folder, name), content.bytes(kind, size))
    for folder in folders[1:]:  # empty folders too: the archive holds them as entries
        os.makedirs(os.path.join(out, folder), exist_ok=True)


def make_t(out, content):
    rng = content.rng
    taken = {}
    for f in range(100):
        folder = 'd%02d' % f
        taken[folder] = set()
        for _ in range(100):
            kind = rng.choices(('text', 'binary'), weights=(3, 1))[0]
            name = name_of(rng, content.words, taken[folder], rng.choice(EXTENSIONS[kind]))
            write(os.path.join(out, folder, name), content.bytes(kind, 1024))


def make_l(out, content):
    write(os.path.join(out, 'daten.bin'), content.mixed(200 * MB))


def manifest(tree, listing, contents):
    with open(listing, 'w', newline='\n') as m, open(contents, 'wb') as c:
        def walk(folder, relative):
            for name in sorted(os.listdir(folder)):
                path = os.path.join(folder, name)
                rel = relative + '\\' + name if relative else name
                if os.path.isdir(path):
                    m.write('D %s\n' % rel)
                    walk(path, rel)
                else:
                    m.write('F %d %s\n' % (os.path.getsize(path), rel))
                    with open(path, 'rb') as f:
                        shutil.copyfileobj(f, c, 1 << 20)
        walk(tree, '')


def main():
    if len(sys.argv) == 5 and sys.argv[1] == '--manifest':
        manifest(*sys.argv[2:])
        return 0
    if len(sys.argv) != 3 or sys.argv[1] not in ('B', 'T', 'L'):
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 2
    kind, out = sys.argv[1:]
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    content = Content(random.Random('%d-%s' % (SEED, kind)))
    {'B': make_b, 'T': make_t, 'L': make_l}[kind](out, content)
    return 0


if __name__ == '__main__':
    sys.exit(main())
