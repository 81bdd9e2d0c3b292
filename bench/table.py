#!/usr/bin/env python3
"""What users wait for: whole extractions of four corpora, ours against the tools they know,
natively and under Wine, in paired rounds. scripts/bench.sh builds what it needs and runs it.

usage: table.py --work DIR --out DIR --rounds N --host DIR --win32 DIR --tools DIR
                [--sevenza 7za.exe] [--no-wine] [--corpora HBTL]

Corpora: H, about 25 MB in 118 larger files of installed Debian packages (make_corpus.py --few);
B, T and L from make_corpora.py. Each is packed with mksfx's defaults in front of the stub.
Natively: sfxrun against unzip -o, and mksfx --test against unzip -tq, on the same archive.
Under Wine: the real stub, played by sfxdrive through scripts/wine-run.sh, against 7za.exe
extracting the same archive and against the floor: floor.exe writing the same bytes into the
same files without decoding anything. Under Wine the figure is each program's own lifetime
from creation to exit (sfxdrive and lifetime.exe report it); the wall time of the whole
command (Wine's start, for ours the driver and the copy of the archive onto the disk too) is
printed beside it. Each round runs every command once, the order turned round every other
round, after one round that warms up and is not kept, and after which every tool's output is
compared with the corpus; ratios are taken round by round and printed as the median with
the lowest and highest. Results: OUT/table.txt (the table) and OUT/table.json (every run).
"""
import argparse
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAMES = {'H': 'H: 25 MB, 118 files', 'B': 'B: 100 MB, 3,895 files', 'T': 'T: 10,000 files of 1 KB',
         'L': 'L: one 200 MB file'}


def step(text):
    print('== ' + text, file=sys.stderr, flush=True)


def windows(path):
    return 'Z:' + os.path.realpath(path).replace('/', '\\')


def rmtree(path):
    if os.path.lexists(path):
        shutil.rmtree(path)


def same_tree(a, b):
    return subprocess.run(['diff', '-r', '-q', a, b], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def generator_stamp(kind):
    """Changes whenever the corpus could: the generator's own bytes (and for H the packages)."""
    h = hashlib.sha256()
    script = 'make_corpus.py' if kind == 'H' else 'make_corpora.py'
    with open(os.path.join(REPO, 'bench', script), 'rb') as f:
        h.update(f.read())
    if kind == 'H':
        listing = subprocess.run([sys.executable, os.path.join(REPO, 'bench', 'make_corpus.py'), '--list', '--few'],
                                 capture_output=True, text=True, check=True).stdout.split()
        versions = subprocess.run(['dpkg-query', '-W', '-f=${Package} ${Version}\n'] + listing,
                                  capture_output=True, text=True).stdout
        h.update(versions.encode())
    return h.hexdigest()


def corpus(work, kind):
    """The corpus and the floor's input, made again only when the generator changed."""
    tree = os.path.join(work, 'corpus-' + kind)
    stamp_file = tree + '.stamp'
    stamp = generator_stamp(kind)
    if os.path.isdir(tree) and os.path.exists(stamp_file):
        with open(stamp_file) as f:
            if f.read() == stamp:
                return tree
    step('making corpus %s' % kind)
    if kind == 'H':
        subprocess.run([sys.executable, os.path.join(REPO, 'bench', 'make_corpus.py'), tree, '--few'],
                       stdout=subprocess.DEVNULL, check=True)
    else:
        subprocess.run([sys.executable, os.path.join(REPO, 'bench', 'make_corpora.py'), kind, tree], check=True)
    subprocess.run([sys.executable, os.path.join(REPO, 'bench', 'make_corpora.py'), '--manifest', tree,
                    tree + '.manifest', tree + '.contents'], check=True)
    with open(stamp_file, 'w') as f:
        f.write(stamp)
    return tree


class Run:
    """One command: how to clear its output, how to run it, where its lifetime appears."""

    def __init__(self, name, argv, clear=(), lifetime=None, env=None, ok=(0,)):
        self.name, self.argv, self.clear, self.lifetime, self.env, self.ok = name, argv, clear, lifetime, env, ok

    def once(self):
        for path in self.clear:
            rmtree(path)
        env = dict(os.environ, **(self.env or {}))
        start = time.perf_counter()
        code = subprocess.run(self.argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env).returncode
        wall = time.perf_counter() - start
        if code not in self.ok:
            raise SystemExit('error: %s exited with %d: %s' % (self.name, code, ' '.join(self.argv)))
        life = None
        if self.lifetime:
            with open(self.lifetime) as f:
                lines = f.read().split()
            if not lines:
                raise SystemExit('error: %s reported no lifetime' % self.name)
            life = int(lines[0]) / 1e6
            os.remove(self.lifetime)
        return {'wall': wall, 'lifetime': life}


def rounds(runs, count, check=None):
    """count kept rounds after a warm-up, whose outputs check() looks at; every command once a
    round, the order turned round every other one."""
    results = {r.name: [] for r in runs}
    for n in range(count + 1):
        order = runs if n % 2 == 0 else list(reversed(runs))
        for r in order:
            figure = r.once()
            if n > 0:
                results[r.name].append(figure)
        if n == 0 and check:
            check()
    return results


def spread(values):
    return {'median': statistics.median(values), 'min': min(values), 'max': max(values)}


def ratios(a, b):
    """a/b round by round."""
    return spread([x / y for x, y in zip(a, b)])


def fmt_s(s):
    return '%.3f [%.3f-%.3f]' % (s['median'], s['min'], s['max'])


def fmt_x(s):
    """A ratio whose rounds differ by more than a half is marked: the machine was busy."""
    wide = '!' if s['max'] > 1.5 * s['min'] else ''
    return '%.2f [%.2f-%.2f]%s' % (s['median'], s['min'], s['max'], wide)


def native(work, kind, tree, archive, host, count):
    scenario = os.path.join(work, 'extract.scn')
    root = os.path.join(work, 'native-root')
    unzip_out = os.path.join(work, 'native-unzip')
    ours = Run('sfxrun', [os.path.join(host, 'sfxrun'), '--scenario', scenario, '--root', root, archive],
               clear=[root])
    unzip = Run('unzip -o', ['unzip', '-o', '-q', '-d', unzip_out, archive], clear=[unzip_out], ok=(0, 1))

    def check():
        if not same_tree(tree, os.path.join(root, 'd', 'Out')):
            raise SystemExit('error: sfxrun did not give corpus %s back' % kind)
        if not same_tree(tree, unzip_out):
            raise SystemExit('error: unzip did not give corpus %s back' % kind)
    extract = rounds([ours, unzip], count, check)
    test_ours = Run('mksfx --test', [os.path.join(host, 'mksfx'), '--test', archive])
    test_unzip = Run('unzip -tq', ['unzip', '-tq', archive], ok=(0, 1))
    test = rounds([test_ours, test_unzip], count)
    rmtree(root)
    rmtree(unzip_out)
    w = lambda res, name: [f['wall'] for f in res[name]]
    return {
        'sfxrun': spread(w(extract, 'sfxrun')), 'unzip': spread(w(extract, 'unzip -o')),
        'unzip/sfxrun': ratios(w(extract, 'unzip -o'), w(extract, 'sfxrun')),
        'test': spread(w(test, 'mksfx --test')), 'unzip -tq': spread(w(test, 'unzip -tq')),
        'unzip -tq/test': ratios(w(test, 'unzip -tq'), w(test, 'mksfx --test')),
        'runs': {'extract': extract, 'test': test},
    }


def under_wine(work, kind, tree, archive, win32, tools, sevenza, count):
    scenario = os.path.join(work, 'extract.scn')
    root = os.path.join(work, 'wine-root')
    sevenza_out = os.path.join(work, 'wine-7za')
    floor_out = os.path.join(work, 'wine-floor')
    life = {name: os.path.join(work, 'lifetime-%s.txt' % name) for name in ('ours', '7za', 'floor')}
    for path in life.values():
        if os.path.exists(path):
            os.remove(path)
    lifetime_exe = os.path.join(tools, 'lifetime.exe')
    ours = Run('ours', ['bash', os.path.join(REPO, 'scripts', 'wine-run.sh'), '--scenario', scenario, '--root', root,
                        archive], clear=[root], lifetime=life['ours'],
               env={'SFXDRIVE_LIFETIME': windows(work) + '\\lifetime-ours.txt',
                    'KORVALIN_SFXDRIVE': os.path.join(win32, 'sfxdrive.exe')})
    seven = Run('7za', ['wine', lifetime_exe, windows(work) + '\\lifetime-7za.txt', windows(sevenza), 'x', '-y',
                        '-o' + windows(sevenza_out), windows(archive)], clear=[sevenza_out], lifetime=life['7za'])
    floor = Run('floor', ['wine', lifetime_exe, windows(work) + '\\lifetime-floor.txt',
                          windows(os.path.join(tools, 'floor.exe')), windows(tree + '.manifest'),
                          windows(tree + '.contents'), windows(floor_out)], clear=[floor_out], lifetime=life['floor'])

    def check():
        for name, out in (('the stub', os.path.join(root, 'd', 'Out')), ('7za.exe', sevenza_out),
                          ('floor.exe', floor_out)):
            if not same_tree(tree, out):
                raise SystemExit('error: %s under Wine did not give corpus %s back' % (name, kind))
    res = rounds([ours, seven, floor], count, check)
    for path in (root, sevenza_out, floor_out):
        rmtree(path)
    get = lambda name, what: [f[what] for f in res[name]]
    return {
        'ours': spread(get('ours', 'lifetime')), 'ours wall': spread(get('ours', 'wall')),
        '7za': spread(get('7za', 'lifetime')), '7za wall': spread(get('7za', 'wall')),
        '7za/ours': ratios(get('7za', 'lifetime'), get('ours', 'lifetime')),
        'floor': spread(get('floor', 'lifetime')),
        'ours/floor': ratios(get('ours', 'lifetime'), get('floor', 'lifetime')),
        'runs': res,
    }


def table(rows, header, keys, formats):
    widths = [max([len(h)] + [len(f(r[k])) for r in rows.values()]) for h, k, f in zip(header[1:], keys, formats)]
    first = max([len(header[0])] + [len(NAMES[k]) for k in rows])
    lines = ['  '.join([header[0].ljust(first)] + [h.rjust(w) for h, w in zip(header[1:], widths)])]
    for kind, r in rows.items():
        lines.append('  '.join([NAMES[kind].ljust(first)] + [f(r[k]).rjust(w) for k, f, w in zip(keys, formats, widths)]))
    return lines


def main():
    p = argparse.ArgumentParser()
    for name in ('--work', '--out', '--host', '--win32', '--tools'):
        p.add_argument(name, required=True)
    p.add_argument('--rounds', type=int, required=True)
    p.add_argument('--sevenza')
    p.add_argument('--no-wine', action='store_true')
    p.add_argument('--corpora', default='HBTL')
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.work, 'extract.scn'), 'w') as f:
        f.write('dest set "D:\\Out"\ndest extract\n')
    stub = os.path.join(a.win32, 'sfxstub.exe')
    results = {'native': {}, 'wine': {}, 'rounds': a.rounds, 'stub bytes': os.path.getsize(stub)}
    started = time.time()
    for kind in a.corpora:
        tree = corpus(a.work, kind)
        archive = os.path.join(a.work, kind + '.exe')
        step('packing %s' % kind)
        subprocess.run([os.path.join(a.host, 'mksfx'), '-q', '--stub', stub, tree, '-o', archive], check=True)
        step('%s natively' % kind)
        results['native'][kind] = native(a.work, kind, tree, archive, a.host, a.rounds)
        if not a.no_wine:
            step('%s under Wine' % kind)
            results['wine'][kind] = under_wine(a.work, kind, tree, archive, a.win32, a.tools, a.sevenza, a.rounds)
        os.remove(archive)
    results['seconds'] = time.time() - started

    lines = ['Whole processes, median [lowest-highest] of %d paired rounds, seconds; ratios round by round.'
             % a.rounds, '']
    if results['wine']:
        lines.append('Under Wine: each program\'s lifetime from creation to exit; "wall": the whole command.')
        lines += table(results['wine'], ['corpus', 'ours', 'ours wall', '7za', '7za wall', '7za/ours', 'floor',
                                         'ours/floor'],
                       ['ours', 'ours wall', '7za', '7za wall', '7za/ours', 'floor', 'ours/floor'],
                       [fmt_s, fmt_s, fmt_s, fmt_s, fmt_x, fmt_s, fmt_x])
        lines.append('')
    lines.append('Natively: extraction into tmpfs, and the test of every entry.')
    lines += table(results['native'], ['corpus', 'sfxrun', 'unzip -o', 'unzip/sfxrun', 'mksfx --test', 'unzip -tq',
                                       'unzip -tq/--test'],
                   ['sfxrun', 'unzip', 'unzip/sfxrun', 'test', 'unzip -tq', 'unzip -tq/test'],
                   [fmt_s, fmt_s, fmt_x, fmt_s, fmt_s, fmt_x])
    lines += ['', 'stub: %d bytes; %.0f s for the rounds' % (results['stub bytes'], results['seconds'])]
    if '!' in '\n'.join(lines):
        lines.append('!: the rounds of that ratio differ by more than a half; the machine was busy, run again')
    text = '\n'.join(lines)
    with open(os.path.join(a.out, 'table.txt'), 'w') as f:
        f.write(text + '\n')
    with open(os.path.join(a.out, 'table.json'), 'w') as f:
        json.dump(results, f, indent=1)
    print(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
