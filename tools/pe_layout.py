"""The PE header offsets of extract/scan/pe_layout.h, read from the header itself so that the
build steps and the C++ code cannot drift apart, and the image check's own constants from
extract/scan/imagecheck.h.

Each constant there is one line `constexpr uint32_t Name = value;` whose value is a number
or a sum of numbers and names defined before it.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
LINE = re.compile(r'^constexpr uint32_t (\w+) = ([^;]+);', re.M)
TERM = re.compile(r'\s*(0x[0-9A-Fa-f]+|\d+|[A-Za-z_]\w*)\s*$')


def read(header, known=None):
    """name -> value of every constant the header defines, in order."""
    values = dict(known or {})
    text = open(os.path.join(HERE, '..', header)).read()
    for name, expression in LINE.findall(text):
        total = 0
        for term in expression.split('+'):
            m = TERM.match(term)
            if not m:
                raise SystemExit('%s: cannot read the value of %s: %s' % (header, name, expression))
            word = m.group(1)
            if word[0].isdigit():
                total += int(word, 0)
            elif word in values:
                total += values[word]
            else:
                raise SystemExit('%s: %s uses %s before it is defined' % (header, name, word))
        values[name] = total
    return values


PE = read('extract/scan/pe_layout.h')
IMAGE = read('extract/scan/imagecheck.h', PE)
