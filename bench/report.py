#!/usr/bin/env python3
"""Turns the measurements of scripts/bench.sh into a table and results.csv.

usage: report.py RESULTS_FOLDER

Reads what bench.sh left there (decoders.json from Google Benchmark, pairs.txt, check.txt,
callgrind.txt, whole/*.json and wine.json from hyperfine, stub.txt,
archives.txt) and writes RESULTS_FOLDER/results.csv with one row per measure: group, measure,
value, unit, goal, met.
A goal is met when the value reaches it; otherwise the row says how far it is (value / goal).
"""
import csv
import glob
import json
import os
import statistics
import sys

rows = []


def row(group, measure, value, unit, goal=None, higher=True):
    met = ''
    if goal is not None:
        ok = value >= goal if higher else value < goal
        met = 'yes' if ok else 'no (%.2f of the goal)' % (value / goal if higher else goal / value)
    rows.append({'group': group, 'measure': measure, 'value': value, 'unit': unit,
                 'goal': '' if goal is None else ('>= %g' % goal if higher else '< %g' % goal), 'met': met})


def decoders(folder):
    path = os.path.join(folder, 'decoders.json')
    if not os.path.exists(path):
        return
    data = json.load(open(path))
    for b in sorted(data['benchmarks'], key=lambda b: b['run_name']):
        if b.get('aggregate_name') == 'median':
            name = b['run_name']
            row('in process, MB/s of output (median)', name.replace('/real_time', ''),
                round(b['bytes_per_second'] / 1e6, 1), 'MB/s')


GOALS = {
    ('inflate/deflate/ours', 'inflate/deflate/zlib'): (1.0, 'aim 1.3'),
    ('inflate/deflate/ours', 'inflate/deflate/libdeflate'): (0.7, ''),
    ('crc32/ours', 'crc32/bytewise'): (4.0, ''),
}


def pairs(folder):
    path = os.path.join(folder, 'pairs.txt')
    if not os.path.exists(path):
        return
    for line in open(path):
        a, b, ratio, mba, mbb = line.split()
        goal, note = GOALS.get((a, b), (None, ''))
        measure = '%s vs %s (speed ratio, paired)' % (a, b.split('/')[-1])
        if note:
            measure += ' [%s]' % note
        row('in process, ratios', measure, float(ratio), 'x', goal)


def check(folder):
    path = os.path.join(folder, 'check.txt')
    if not os.path.exists(path):
        return
    f = open(path).read().split()
    values = dict(zip(f[0::2], map(int, f[1::2])))
    row('no allocation while decoding', 'entries decoded with a correct CRC', values['entries'] - values['failed'],
        'entries', values['entries'])
    countable = values['allocations'] >= 0
    row('no allocation while decoding', 'heap allocations during decoding' + ('' if countable else ' (not countable)'),
        values['allocations'], 'calls', 1 if countable else None, higher=False)


def callgrind(folder):
    path = os.path.join(folder, 'callgrind.txt')
    if not os.path.exists(path):
        return
    for line in open(path):
        f = line.split()
        if len(f) == 3 and f[1].isdigit() and f[2].isdigit() and int(f[2]):
            row('instructions (callgrind, sample of ~8 MB)', f[0], round(int(f[1]) / int(f[2]), 2), 'instr/byte')


def whole(folder):
    groups = {}
    for path in sorted(glob.glob(os.path.join(folder, 'whole', '*.json'))):
        label = os.path.basename(path).rsplit('-', 1)[0]
        times = {}
        for r in json.load(open(path))['results']:
            tool = 'sfxrun' if 'sfxrun' in r['command'] else r['command'].split()[0]
            times[tool] = r['mean']
        groups.setdefault(label, []).append(times)
    for label, runs in groups.items():
        ours = [t['sfxrun'] for t in runs]
        row('whole extraction into tmpfs, %s archive' % label, 'sfxrun (median s)', round(statistics.median(ours), 3), 's')
        for tool in ('unzip', '7z'):
            ratios = [t[tool] / t['sfxrun'] for t in runs if tool in t]
            if not ratios:
                continue
            goal = 1.5 if (label == 'deflate' or (tool == 'unzip' and label in ('shrink', 'implode'))) else None
            row('whole extraction into tmpfs, %s archive' % label,
                '%s (median s)' % tool, round(statistics.median([t[tool] for t in runs]), 3), 's')
            row('whole extraction into tmpfs, %s archive' % label,
                'sfxrun vs %s (speed ratio, median of %d paired rounds, %.2f..%.2f)' %
                (tool, len(ratios), min(ratios), max(ratios)), round(statistics.median(ratios), 3), 'x', goal)


def wine(folder):
    path = os.path.join(folder, 'wine.json')
    if not os.path.exists(path):
        return
    res = json.load(open(path))['results']
    stub = next(r for r in res if 'wine-run' in r['command'])
    native = next(r for r in res if 'sfxrun' in r['command'])
    row('the stub under Wine (no goal)', 'stub under Wine, deflate archive (median s)', round(stub['median'], 3), 's')
    row('the stub under Wine (no goal)', 'sfxrun natively (median s)', round(native['median'], 3), 's')
    row('the stub under Wine (no goal)', 'Wine / native', round(stub['median'] / native['median'], 2), 'x')


def stub(folder):
    path = os.path.join(folder, 'stub.txt')
    if not os.path.exists(path):
        return
    sections = {}
    size = 0
    for line in open(path):
        f = line.split()
        if f[0] == 'file':
            size = int(f[1])
        elif f[0] == 'section':
            sections[f[1]] = int(f[2], 16)
    row('the stub', 'sfxstub.exe file size', size, 'bytes', 24 * 1024, higher=False)
    static = sum(sections.get(s, 0) for s in ('.data', '.rdata', '.bss'))
    row('the stub', 'static data (.data + .rdata + .bss: %s)' %
        ' + '.join(str(sections.get(s, 0)) for s in ('.data', '.rdata', '.bss')), static, 'bytes', 128 * 1024,
        higher=False)
    row('the stub', 'code (.text)', sections.get('.text', 0), 'bytes')


def archives(folder):
    path = os.path.join(folder, 'archives.txt')
    if not os.path.exists(path):
        return
    for line in open(path):
        name, size = line.split()
        row('archives of the corpus', name, round(int(size) / 1e6, 2), 'MB')


def main():
    folder = sys.argv[1]
    for part in (check, pairs, decoders, callgrind, whole, wine, stub, archives):
        part(folder)
    with open(os.path.join(folder, 'results.csv'), 'w', newline='') as f:
        w = csv.DictWriter(f, fieldnames=['group', 'measure', 'value', 'unit', 'goal', 'met'])
        w.writeheader()
        w.writerows(rows)
    corpus = os.path.join(folder, 'corpus.txt')
    if os.path.exists(corpus):
        print(open(corpus).read().rstrip())
    group = None
    width = max(len(r['measure']) for r in rows) if rows else 10
    for r in rows:
        if r['group'] != group:
            group = r['group']
            print('\n' + group)
        print('  %-*s %12s %-10s %-8s %s' % (width, r['measure'], r['value'], r['unit'], r['goal'], r['met']))
    print('\n' + os.path.join(folder, 'results.csv'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
