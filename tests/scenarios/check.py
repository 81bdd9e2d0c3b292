#!/usr/bin/env python3
"""Plays one scenario with one runner and compares what the user saw and what was written.

    check.py --runner native|wine --bin BUILD_HOST --win32 BUILD_WIN32 SCENARIO

SCENARIO is a .scn file. Its comment header names the fixture to run (`# archive: NAME`,
made by mkfixture behind the real stub). Beside it, NAME.expected holds the transcript and,
optionally, NAME.tree the listing of drive D: afterwards (path, size, CRC-32, attributes and
last-write time in UTC; the stand-in's zone and Wine's TZ are both UTC+1 without summer time).
NAME.wine.expected and NAME.wine.tree, where present, hold what differs under Wine; a tree
of just "# no files" accepts any folders but no file, and "any" in place of a file's time
accepts any time (for files the scenario itself put there).
With `# focus: yes` the Wine driver also prints, before its first answer to a dialog, which
control has the keyboard focus and which is the default button (see NAME.wine.expected).
Exit status 77 tells CTest that the runner does not play this scenario.
"""
import argparse
import contextlib
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def header(scenario, key):
    for line in open(scenario, encoding='utf-8'):
        m = re.match(r'#\s*%s:\s*(.*)' % key, line)
        if m:
            return m.group(1).strip()
    return None


def dos_attributes(path):
    try:
        value = os.getxattr(path, 'user.DOSATTRIB').rstrip(b'\0').decode()
        attributes = int(value.split(',')[0].split(':')[-1], 16) if value.startswith('0x') else int(value, 0)
    except (OSError, ValueError):
        attributes = 0x20 if os.path.isfile(path) else 0
    if not os.access(path, os.W_OK) or not (os.stat(path).st_mode & 0o222):
        attributes |= 0x01
    return attributes & 0x27  # AttributesKept in extract/scan/records.h: read-only, hidden, system, archive


def windows_name(raw):
    # Wine keeps names in UTF-8 on the host, the stand-in keeps the code page 1252 bytes.
    try:
        return raw.decode('utf-8')
    except UnicodeDecodeError:
        return raw.decode('cp1252', errors='replace')


def listing(drive_root):
    lines = []
    for folder, dirs, files in os.walk(drive_root.encode()):
        dirs.sort()
        for name in sorted(dirs + files):
            full = os.path.join(folder, name)
            rel = 'D:\\' + windows_name(os.path.relpath(full, drive_root.encode())).replace('/', '\\')
            if os.path.isdir(full):
                lines.append('%s/ attr=0x%02x' % (rel, dos_attributes(full) & 0x07))
            else:
                data = open(full, 'rb').read()
                # Last-write time in UTC, to the second: DOS times have two-second steps.
                when = time.strftime('%Y-%m-%dT%H:%M:%S', time.gmtime(os.stat(full).st_mtime))
                lines.append('%s %d %08x attr=0x%02x %s' % (rel, len(data), zlib.crc32(data),
                                                            dos_attributes(full) & 0x07, when))
    return sorted(lines)


def stub_in(win32):
    """The real stub of the Win32 build, or None (after saying so) when it was not built."""
    stub = os.path.join(win32, 'sfxstub.exe')
    if os.path.exists(stub):
        return stub
    print('no stub at ' + stub)
    return None


@contextlib.contextmanager
def work_folder(prefix, keep):
    """A fresh temporary folder, removed afterwards unless kept."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        yield work
    finally:
        if keep:
            print('kept ' + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


def fresh_root(work, name):
    """work/NAME with empty drives C: and D: below it, as the runners take --root."""
    root = os.path.join(work, name)
    shutil.rmtree(root, ignore_errors=True)
    for letter in 'cd':
        os.makedirs(os.path.join(root, letter))
    return root


def runner_command(runner, bin_dir):
    if runner == 'native':
        return [os.path.join(bin_dir, 'sfxrun')]
    return ['bash', os.path.join(ROOT, 'scripts', 'wine-run.sh')]


def play(command, scenario, root, program, timeout, env=None):
    """One run of a runner; the stand-in's zone and Wine's TZ are both UTC+1."""
    env = dict(env or os.environ, TZ='CET-1')
    return subprocess.run(command + ['--scenario', scenario, '--root', root, program],
                          capture_output=True, text=True, env=env, timeout=timeout)


def print_diff(a, b, name_a, name_b):
    for line in difflib.unified_diff(a, b, name_a, name_b, lineterm=''):
        print(line)


def for_runner(scenario, name, runner, suffix):
    # NAME.wine.expected overrides NAME.expected for the Wine runner, and so on.
    folder = os.path.dirname(scenario)
    special = os.path.join(folder, name + '.' + runner + suffix)
    return special if os.path.exists(special) else os.path.join(folder, name + suffix)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runner', choices=['native', 'wine'], required=True)
    parser.add_argument('--bin', required=True)
    parser.add_argument('--win32', required=True)
    parser.add_argument('--keep', action='store_true')
    parser.add_argument('--write-tree', action='store_true', help='store the listing as NAME.tree')
    parser.add_argument('scenario')
    args = parser.parse_args()

    name = os.path.splitext(os.path.basename(args.scenario))[0]
    fixture = header(args.scenario, 'archive')
    stub = stub_in(args.win32)
    if not stub:
        return 77
    with work_folder('korvalin-scn-', args.keep) as work:
        program = os.path.join(work, 'program.exe')
        command = [os.path.join(args.bin, 'mkfixture'), fixture, stub, program]
        setuprec = os.path.join(args.win32, 'setuprec.exe')
        if os.path.exists(setuprec):
            command.append(setuprec)
        subprocess.run(command, check=True)
        root = fresh_root(work, 'root')
        env = dict(os.environ)
        if header(args.scenario, 'focus') == 'yes':
            env['SFXDRIVE_REPORT_FOCUS'] = '1'
        result = play(runner_command(args.runner, args.bin), args.scenario, root, program, 600, env)
        if result.returncode == 77:
            print('skipped: ' + result.stdout.strip())
            return 77
        got = result.stdout.splitlines()
        expected = open(for_runner(args.scenario, name, args.runner, '.expected'),
                        encoding='utf-8').read().splitlines()
        failed = False
        if got != expected or result.returncode != 0:
            failed = True
            print('transcript differs (runner status %d):' % result.returncode)
            print_diff(expected, got, 'expected', args.runner)
            if result.stderr:
                print('stderr:\n' + result.stderr[-3000:])
        tree_file = for_runner(args.scenario, name, args.runner, '.tree')
        if args.write_tree:
            open(tree_file, 'w', encoding='utf-8').write(''.join(l + '\n' for l in listing(os.path.join(root, 'd'))))
        elif os.path.exists(tree_file):
            want = sorted(l for l in open(tree_file, encoding='utf-8').read().splitlines() if l)
            have = listing(os.path.join(root, 'd'))
            if want == ['# no files']:
                # Where the run stops depends on timing: only folders may be left.
                want = [l for l in have if l.split(' ', 1)[0].endswith('/')]
            # A file the scenario put there before the run has no fixed time: "any" accepts any.
            anytime = {l.rsplit(' ', 1)[0] for l in want if l.endswith(' any')}
            have = [l.rsplit(' ', 1)[0] + ' any' if l.rsplit(' ', 1)[0] in anytime else l for l in have]
            if want != have:
                failed = True
                print('destination differs:')
                print_diff(want, have, 'expected', args.runner)
        return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
