#!/usr/bin/env python3
"""Plays one hostile program natively and on the real stub under Wine, and compares.

    wine_sample.py --bin BIN --win32 BUILD_WIN32 case ID
    wine_sample.py --bin BIN --win32 BUILD_WIN32 input FILE IMAGE

BIN holds hostile_program and sfxrun. The program is a row of the hostile table (`case`) or
a kept fuzz input (`input`, with the test image it followed there), behind the real stub.
The user extracts into D:\\Ziel and gives every message box its negative answer (No, or OK
for an error); the answers are found by playing the program natively first, one more each
time the stand-in meets a box the scenario does not answer yet. Then the same scenario runs
under Wine, and:
  - both transcripts must be the same, and so must the files below D:\\Ziel (names, sizes,
    CRC-32, attributes, times, as the scenario checker lists them);
  - under Wine nothing may exist outside D:\\Ziel: on D: nothing else, on C: nothing but
    the program itself.
Exit status 77 tells CTest that there is no stub to play.
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'scenarios'))
import check  # noqa: E402  (the scenario checker's runs and listing of a drive)

MAX_BOXES = 400
UNANSWERED = re.compile(r'^error: a message box "(.*)" waits for an answer, but no actions are left$')


def scenario_text(answers):
    lines = ['# made by wine_sample.py', 'program C:\\Temp\\paket.exe', 'dest set "D:\\Ziel"', 'dest extract']
    return ''.join(l + '\n' for l in lines + ['box ' + a for a in answers])


def play(command, scenario, root, program):
    result = check.play(command, scenario, root, program, 900)
    return result.returncode, result.stdout.splitlines(), result.stderr


def outside(root):
    """What the run left outside D:\\Ziel, as paths below the drive roots."""
    found = []
    for letter in 'cd':
        top = os.path.join(root, letter)
        for folder, dirs, files in os.walk(top):
            for name in dirs + files:
                rel = os.path.relpath(os.path.join(folder, name), top).replace(os.sep, '\\')
                if letter == 'd' and (rel == 'Ziel' or rel.startswith('Ziel\\')):
                    continue
                if letter == 'c' and rel in ('Temp', 'Temp\\paket.exe'):
                    continue
                found.append('%s:\\%s' % (letter.upper(), rel))
    return sorted(found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin', required=True)
    parser.add_argument('--win32', required=True)
    parser.add_argument('--keep', action='store_true')
    parser.add_argument('kind', choices=['case', 'input'])
    parser.add_argument('what', nargs='+')
    args = parser.parse_args()

    stub = check.stub_in(args.win32)
    if not stub:
        return 77
    with check.work_folder('korvalin-wine-sample-', args.keep) as work:
        program = os.path.join(work, 'program.exe')
        maker = [os.path.join(args.bin, 'hostile_program'), args.kind]
        if args.kind == 'case':
            maker += [args.what[0], stub, program]
        else:
            maker += [args.what[0], args.what[1], stub, program]
        subprocess.run(maker, check=True)

        scenario = os.path.join(work, 'sample.scn')
        answers = []
        while True:
            with open(scenario, 'w', encoding='utf-8') as f:
                f.write(scenario_text(answers))
            native_root = check.fresh_root(work, 'native')
            status, native, err = play(check.runner_command('native', args.bin), scenario, native_root, program)
            m = UNANSWERED.match(native[-1]) if native else None
            if status != 2 or not m:
                break
            if len(answers) == MAX_BOXES:
                print('more than %d message boxes' % MAX_BOXES)
                return 1
            # Questions end in "?" (the replace question may add an attribute line), errors do not.
            answers.append('no' if '?' in m.group(1) else 'ok')
        if status != 0:
            print('the native run did not play (status %d):\n%s\n%s' % (status, '\n'.join(native), err[-3000:]))
            return 1

        wine_root = check.fresh_root(work, 'wine')
        status, wine, err = play(check.runner_command('wine', args.bin), scenario, wine_root, program)
        if status == 77:
            print('skipped: Wine runner unavailable')
            return 77
        failed = False
        if status != 0 or wine != native:
            failed = True
            print('transcripts differ (Wine runner status %d):' % status)
            check.print_diff(native, wine, 'native', 'wine')
            if err:
                print('stderr:\n' + err[-3000:])
        left = outside(wine_root)
        if left:
            failed = True
            print('under Wine, written outside D:\\Ziel:\n  ' + '\n  '.join(left[:50]))
        native_tree = check.listing(os.path.join(native_root, 'd'))
        wine_tree = check.listing(os.path.join(wine_root, 'd'))
        if native_tree != wine_tree:
            failed = True
            print('drive D: differs:')
            check.print_diff(native_tree, wine_tree, 'native', 'wine')
        if not failed:
            print('%d lines, %d answers, same under Wine' % (len(native), len(answers)))
        return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
