#!/usr/bin/env python3
"""The Win32 calls the extractor makes on the stand-in, counted per call, and two builds compared.

    call_counts.py trace --bin BUILD_HOST --stub STUB OUT_DIR
    call_counts.py compare BEFORE_DIR AFTER_DIR

`trace` plays, with BUILD_HOST's sfxrun and KORVALIN_CALL_TRACE set, every scenario of
tests/scenarios and tests/hostile (their own fixture and answers) and every archive of
../shared/fixtures (behind STUB, extracted into D:\\Ziel, each message box given its negative
answer as found by playing it), and keeps one trace per program in OUT_DIR: one line per
call, its name and the path for a call on one. Scenarios that cancel in the progress dialog
are left out: when the click comes depends on the build's pump. It prints the calls per name.

`compare` prints the counts of both sides per call and, per program, whether the second trace
is the first with calls taken out only; calls that the second makes and the first does not
are listed. GetTickCount is counted but left out of that check: it reads a clock in memory,
not the system, and the pump now reads it on every call to decide whether to look.
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, 'tests', 'scenarios'))
import check  # noqa: E402  (fixtures, roots and runs as the scenario tests make them)

WINDOW = 400
UNANSWERED = re.compile(r'^error: a message box "(.*)" waits for an answer, but no actions are left$')


def run_traced(bin_dir, scenario, root, program, trace):
    env = dict(os.environ, KORVALIN_CALL_TRACE=trace)
    return check.play([os.path.join(bin_dir, 'sfxrun')], scenario, root, program, 600, env)


def trace_scenario(bin_dir, stub, path, work, out):
    text = open(path, encoding='utf-8').read()
    fixture = check.header(path, 'archive')
    if re.search(r'^progress ', text, re.M) or fixture == 'past-4gib':
        return None
    program = os.path.join(work, 'program.exe')
    hostile = os.path.basename(os.path.dirname(path)) == 'hostile'
    maker = os.path.join(bin_dir, 'tests', 'hostile', 'bin', 'mkfixture') if hostile else os.path.join(bin_dir, 'mkfixture')
    if subprocess.run([maker, fixture, stub, program], capture_output=True).returncode != 0:
        return None
    root = check.fresh_root(work, 'root')
    run_traced(bin_dir, path, root, program, out)
    return out


def trace_zip(bin_dir, stub, zip_path, work, out):
    program = os.path.join(work, 'program.exe')
    empty = os.path.join(work, 'empty')
    open(empty, 'wb').close()
    subprocess.run([os.path.join(bin_dir, 'tests', 'hostile', 'bin', 'hostile_program'), 'input', zip_path, empty, stub, program], check=True)
    scenario = os.path.join(work, 'zip.scn')
    answers = []
    while True:
        with open(scenario, 'w', encoding='utf-8') as f:
            f.write('dest set "D:\\Ziel"\ndest extract\n' + ''.join('box %s\n' % a for a in answers))
        root = check.fresh_root(work, 'root')
        result = run_traced(bin_dir, scenario, root, program, out)
        lines = result.stdout.splitlines()
        m = UNANSWERED.match(lines[-1]) if lines else None
        if result.returncode != 2 or not m or len(answers) > 400:
            return out
        answers.append('no' if '?' in m.group(1) else 'ok')


def counts(trace):
    c = collections.Counter()
    for line in open(trace, encoding='latin-1'):
        c[line.split(' ', 1)[0].strip()] += 1
    return c


def trace(args):
    os.makedirs(args.out, exist_ok=True)
    total = collections.Counter()
    with tempfile.TemporaryDirectory(prefix='korvalin-calls-') as work:
        programs = []
        for scn in sorted(glob.glob(os.path.join(ROOT, 'tests', 'scenarios', '*.scn')) +
                          glob.glob(os.path.join(ROOT, 'tests', 'hostile', '*.scn'))):
            name = os.path.basename(os.path.dirname(scn)) + '-' + os.path.splitext(os.path.basename(scn))[0]
            if trace_scenario(args.bin, args.stub, scn, work, os.path.join(args.out, name + '.trace')):
                programs.append(name)
        fixtures = os.path.join(ROOT, '..', 'shared', 'fixtures')
        for z in sorted(glob.glob(os.path.join(fixtures, '**', '*.zip'), recursive=True)):
            name = 'fixture-' + os.path.relpath(z, fixtures).replace(os.sep, '-')[:-4]
            trace_zip(args.bin, args.stub, z, work, os.path.join(args.out, name + '.trace'))
            programs.append(name)
    for name in programs:
        total.update(counts(os.path.join(args.out, name + '.trace')))
    print('%d programs traced' % len(programs))
    for call, n in sorted(total.items()):
        print('%-22s %8d' % (call, n))


def compare(args):
    before_total, after_total = collections.Counter(), collections.Counter()
    added = collections.Counter()
    only_removed = 0
    names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(args.before, '*.trace')))
    for name in names:
        after_path = os.path.join(args.after, name)
        if not os.path.exists(after_path):
            print('%s: no trace after' % name)
            continue
        a = open(os.path.join(args.before, name), encoding='latin-1').read().splitlines()
        b = open(after_path, encoding='latin-1').read().splitlines()
        before_total.update(l.split(' ', 1)[0] for l in a)
        after_total.update(l.split(' ', 1)[0] for l in b)
        new = []
        a = [l for l in a if l != 'GetTickCount']
        b = [l for l in b if l != 'GetTickCount']
        # The second as a subsequence of the first, matched greedily: a call found within the
        # next WINDOW calls of the first is the same call; one that is not was added.
        at = 0
        for line in b:
            found = -1
            for k in range(at, min(len(a), at + WINDOW)):
                if a[k] == line:
                    found = k
                    break
            if found < 0:
                new.append(line)
            else:
                at = found + 1
        if new:
            print('%s: %d calls made after only, e.g. %s' % (name[:-6], len(new), new[:3]))
            added.update(l.split(' ', 1)[0] for l in new)
        else:
            only_removed += 1
    print('%d of %d programs: calls removed only' % (only_removed, len(names)))
    print('%-22s %9s %9s %9s' % ('call', 'before', 'after', 'added'))
    for call in sorted(set(before_total) | set(after_total)):
        print('%-22s %9d %9d %9d' % (call, before_total[call], after_total[call], added[call]))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest='what', required=True)
    t = sub.add_parser('trace')
    t.add_argument('--bin', required=True)
    t.add_argument('--stub', required=True)
    t.add_argument('out')
    c = sub.add_parser('compare')
    c.add_argument('before')
    c.add_argument('after')
    args = parser.parse_args()
    trace(args) if args.what == 'trace' else compare(args)


if __name__ == '__main__':
    main()
