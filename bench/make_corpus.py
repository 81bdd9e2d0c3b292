#!/usr/bin/env python3
"""Builds the benchmark corpus from the installed files of named Debian packages.

usage: make_corpus.py OUT_FOLDER [--few] [--list]

Three kinds of content, each filled up to its budget from its packages in the order given,
each package's regular files in byte order of their paths (dpkg -L), symbolic links skipped:
text (documentation and source), programs (executables and libraries) and images that are
compressed already. The same package versions give the same corpus on any machine. Names a
Windows folder could not hold (reserved device names, characters outside a plain set, two
names equal but for case, paths too long for the extractor's 260 characters) are left out.
Prints the package versions and the totals; --list prints the package names (with --few,
those of the smaller corpus) and exits.
--few makes the smaller corpus for the runs under Wine: about 25 MB in about 100 files, only
text and programs only, files of 48 KB or more, so that per-file costs do not hide the cost of the bytes.
"""
import os
import re
import shutil
import subprocess
import sys

MB = 1000 * 1000
KINDS = [
    ('text', 40 * MB, ['perl-modules-5.36', 'libstdc++-12-dev', 'cmake-data', 'libpython3.11-stdlib']),
    ('programs', 40 * MB, ['gdb', 'cpp-12']),
    ('images', 20 * MB, ['gnome-backgrounds']),
]
FEW_BUDGETS = {'text': 15 * MB, 'programs': 10 * MB}
FEW_SMALLEST = 48 * 1024
PLAIN = re.compile(r'^[A-Za-z0-9._+\-~@,=]+$')
RESERVED = re.compile(r'^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$', re.IGNORECASE)
MAX_PATH = 180  # below 260 with room for the destination folder


def version(package):
    return subprocess.run(['dpkg-query', '-W', '-f=${Version}', package], capture_output=True, text=True,
                          check=True).stdout


def files_of(package):
    listing = subprocess.run(['dpkg', '-L', package], capture_output=True, text=True, check=True).stdout
    for path in sorted(set(listing.split('\n'))):
        if path and os.path.isfile(path) and not os.path.islink(path):
            yield path


def entry_name(kind, package, path):
    relative = path[len('/usr/'):] if path.startswith('/usr/') else path.lstrip('/')
    return '/'.join([kind, package, relative])


def acceptable(name, seen):
    """`seen` maps every name and folder taken so far, folded to lower case, to its spelling."""
    parts = name.split('/')
    if len(name) > MAX_PATH:
        return False
    for part in parts:
        if not PLAIN.match(part) or RESERVED.match(part) or part.endswith('.'):
            return False
    for i in range(1, len(parts)):
        folder = '/'.join(parts[:i])
        if seen.get(folder.lower(), folder + '/') != folder + '/':
            return False
    return name.lower() not in seen


def take(name, seen):
    parts = name.split('/')
    for i in range(1, len(parts)):
        folder = '/'.join(parts[:i])
        seen[folder.lower()] = folder + '/'
    seen[name.lower()] = name


def main():
    few = '--few' in sys.argv
    if '--list' in sys.argv:
        print(' '.join(p for kind, _, packages in KINDS for p in packages if not few or kind in FEW_BUDGETS))
        return 0
    out = [a for a in sys.argv[1:] if not a.startswith('--')][0]
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    seen = {}
    total = 0
    count = 0
    for kind, budget, packages in KINDS:
        if few:
            if kind not in FEW_BUDGETS:
                continue
            budget = FEW_BUDGETS[kind]
        size = 0
        for package in packages:
            print('%s %s %s' % (kind, package, version(package)))
            for path in files_of(package):
                if size >= budget:
                    break
                name = entry_name(kind, package, path)
                if few and os.path.getsize(path) < FEW_SMALLEST:
                    continue
                if not acceptable(name, seen):
                    continue
                take(name, seen)
                target = os.path.join(out, name)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(path, target)
                # a fixed time, so that archives of the same files are the same bytes
                os.utime(target, (1700000000, 1700000000))
                size += os.path.getsize(target)
                count += 1
        print('%s: %.1f MB' % (kind, size / MB))
        total += size
    print('corpus: %d files, %.1f MB' % (count, total / MB))
    return 0


if __name__ == '__main__':
    sys.exit(main())
