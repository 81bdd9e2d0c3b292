#!/usr/bin/env python3
"""The stub's dialog templates, read two ways: from resources/stub.rc as the resource compiler
compiles it, and from a built image's RT_DIALOG resources.

    dialog_templates.py --header OUT.h STUB.rc HEADER...

writes the table the Linux stand-in builds its dialogs from, so that it shows exactly the
controls, texts and positions of the stub. The headers (ui/resource_ids.h, extract/scan/texts.h)
give the names stub.rc uses for ids and texts. tests/stub/dialog_templates_test.py checks the built
stub's compiled templates against what read_rc() makes of the same file.

Only the statements stub.rc uses are understood, each with the resource compiler's default
styles (windres and rc.exe agree on these); anything else stops the build, so that a new kind
of control is added here on purpose rather than left out of the stand-in.
"""
import re
import struct
import sys

from pe_layout import PE

# The Win32 values of the names stub.rc uses.
CONSTANTS = {
    'WS_POPUP': 0x80000000, 'WS_CHILD': 0x40000000, 'WS_VISIBLE': 0x10000000, 'WS_CAPTION': 0x00C00000,
    'WS_BORDER': 0x00800000, 'WS_SYSMENU': 0x00080000, 'WS_GROUP': 0x00020000, 'WS_TABSTOP': 0x00010000,
    'DS_MODALFRAME': 0x80, 'DS_SETFONT': 0x40,
    'ES_LEFT': 0x0, 'ES_AUTOHSCROLL': 0x80,
    'BS_PUSHBUTTON': 0x0, 'BS_DEFPUSHBUTTON': 0x1,
    'SS_LEFT': 0x0, 'SS_ICON': 0x3, 'SS_LEFTNOWORDWRAP': 0xC, 'SS_NOPREFIX': 0x80, 'SS_PATHELLIPSIS': 0x8000,
}
CHILD = CONSTANTS['WS_CHILD'] | CONSTANTS['WS_VISIBLE']

# The predefined classes a template names by atom.
ATOMS = {0x80: 'Button', 0x81: 'Edit', 0x82: 'Static', 0x83: 'ListBox', 0x84: 'ScrollBar', 0x85: 'ComboBox'}


class Control:
    def __init__(self, id, window_class, style, text, x, y, cx, cy, exstyle=0):
        self.id, self.window_class, self.style, self.exstyle = id, window_class, style, exstyle
        self.text = text  # a str, or an int for a resource ordinal (an icon's)
        self.x, self.y, self.cx, self.cy = x, y, cx, cy

    def fields(self):
        return (self.id, self.window_class.lower(), self.style, self.exstyle, self.text,
                self.x, self.y, self.cx, self.cy)


class Dialog:
    def __init__(self, id):
        self.id = id
        self.style = self.exstyle = 0
        self.x = self.y = self.cx = self.cy = 0
        self.caption = ''
        self.font = None  # (points, face)
        self.controls = []

    def fields(self):
        return (self.id, self.style, self.exstyle, self.x, self.y, self.cx, self.cy, self.caption, self.font)


# ---- stub.rc ------------------------------------------------------------------------------

def tokens(line):
    """Splits a statement into quoted texts, numbers, names and the separators , | ( )."""
    out = []
    for m in re.finditer(r'"((?:[^"]|"")*)"|([A-Za-z_][A-Za-z0-9_]*)|(-?0[xX][0-9A-Fa-f]+|-?[0-9]+)|([,|()])|(\S)',
                         line):
        quoted, name, number, separator, other = m.groups()
        if quoted is not None:
            out.append(('text', quoted.replace('""', '"').replace('\\n', '\n').replace('\\t', '\t')))
        elif name is not None:
            out.append(('name', name))
        elif number is not None:
            out.append(('number', int(number, 0)))
        elif separator is not None:
            out.append(('sep', separator))
        else:
            raise ValueError('cannot read %r in %r' % (other, line))
    return out


def arguments(toks):
    """Comma-separated arguments; each a list of tokens."""
    args, current = [], []
    for kind, value in toks:
        if (kind, value) == ('sep', ','):
            args.append(current)
            current = []
        else:
            current.append((kind, value))
    args.append(current)
    return args


def value(arg, names):
    """A number, a name or an expression of them joined by |."""
    result = 0
    for kind, v in arg:
        if kind == 'number':
            result |= v & 0xFFFFFFFF
        elif kind == 'name':
            if v in names:
                result |= names[v]
            elif v in CONSTANTS:
                result |= CONSTANTS[v]
            else:
                raise ValueError('unknown name ' + v)
        elif (kind, v) != ('sep', '|'):
            raise ValueError('cannot evaluate %r' % (arg,))
    return result


def text(arg, names):
    if len(arg) == 1 and arg[0][0] == 'text':
        return arg[0][1]
    if len(arg) == 1 and arg[0][0] == 'name' and isinstance(names.get(arg[0][1]), str):
        return names[arg[0][1]]
    raise ValueError('a quoted text expected, not %r' % (arg,))


def short(v):
    """A template's 16-bit signed field: ids and positions."""
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def control(keyword, args, names):
    n = lambda i: short(value(args[i], names))  # noqa: E731
    given = lambda i, default: value(args[i], names) if len(args) > i else default  # noqa: E731
    # Text controls and buttons: "text", id, x, y, cx, cy [, style [, exstyle]]; the given style
    # is added to the statement's own.
    simple = {'LTEXT': ('Static', CONSTANTS['SS_LEFT'] | CONSTANTS['WS_GROUP']),
              'PUSHBUTTON': ('Button', CONSTANTS['BS_PUSHBUTTON'] | CONSTANTS['WS_TABSTOP']),
              'DEFPUSHBUTTON': ('Button', CONSTANTS['BS_DEFPUSHBUTTON'] | CONSTANTS['WS_TABSTOP'])}
    if keyword in simple:
        window_class, style = simple[keyword]
        return Control(n(1), window_class, CHILD | style | given(6, 0), text(args[0], names), n(2), n(3), n(4), n(5),
                       given(7, 0))
    if keyword == 'EDITTEXT':  # id, x, y, cx, cy [, style [, exstyle]]
        style = CONSTANTS['ES_LEFT'] | CONSTANTS['WS_BORDER'] | CONSTANTS['WS_TABSTOP']
        return Control(n(0), 'Edit', CHILD | style | given(5, 0), '', n(1), n(2), n(3), n(4), given(6, 0))
    if keyword == 'CONTROL':  # "text", id, class, style, x, y, cx, cy [, exstyle]
        return Control(n(1), text(args[2], names), CHILD | value(args[3], names), text(args[0], names), n(4), n(5), n(6), n(7), given(8, 0))
    if keyword == 'ICON':
        # icon, id, x, y [, cx, cy [, style [, exstyle]]]: the control takes the icon's own size,
        # and the compiler writes 0 x 0 whatever the line says.
        icon = n(0)
        return Control(n(1), 'Static', CHILD | CONSTANTS['SS_ICON'] | given(6, 0), icon, n(2), n(3), 0, 0,
                       given(7, 0))
    raise ValueError('no rule for ' + keyword)


def read_defines(paths):
    """The numbers and the plain texts (one literal without escapes) the headers define."""
    names = {}
    for path in paths:
        for line in open(path, encoding='ascii'):
            m = re.match(r'\s*#define\s+(\w+)\s+(.*?)\s*$', line)
            if not m:
                continue
            number = re.fullmatch(r'-?(0[xX][0-9A-Fa-f]+|[0-9]+)', m.group(2))
            literal = re.fullmatch(r'"([^"\\]*)"', m.group(2))
            if number:
                names[m.group(1)] = int(m.group(2), 0)
            elif literal:
                names[m.group(1)] = literal.group(1)
    return names


def read_rc(rc_path, header_paths):
    """The DIALOG templates of an .rc file, by id, as the resource compiler makes them."""
    names = read_defines(header_paths)
    dialogs = {}
    current, inside = None, False
    for raw in open(rc_path, encoding='cp1252'):
        line = raw.strip()
        if not line or line.startswith('//') or line.startswith('#'):
            continue
        words = line.split(None, 2)
        if not inside and len(words) >= 2 and words[1] == 'DIALOG':
            current = Dialog(value(arguments(tokens(words[0]))[0], names))
            current.x, current.y, current.cx, current.cy = (value(a, names) for a in arguments(tokens(words[2])))
            dialogs[current.id] = current
            continue
        if current is None:
            continue
        keyword = words[0]
        rest = line[len(keyword):].strip()
        if not inside:
            if keyword == 'STYLE':
                current.style |= value(tokens(rest), names)
            elif keyword == 'EXSTYLE':
                current.exstyle = value(tokens(rest), names)
            elif keyword == 'CAPTION':
                current.caption = text(tokens(rest), names)
            elif keyword == 'FONT':
                points, face = arguments(tokens(rest))
                current.font = (value(points, names), text(face, names))
                current.style |= CONSTANTS['DS_SETFONT']
            elif keyword == 'BEGIN':
                inside = True
            else:
                raise ValueError('no rule for dialog statement ' + keyword)
        elif keyword == 'END':
            current, inside = None, False
        else:
            current.controls.append(control(keyword, arguments(tokens(rest)), names))
    return dialogs


# ---- a built image ------------------------------------------------------------------------

def _sections(image):
    pe = struct.unpack_from('<I', image, PE['PeHeaderPointerAt'])[0]
    count, = struct.unpack_from('<H', image, pe + PE['PeSectionCountAt'])
    optional, = struct.unpack_from('<H', image, pe + PE['PeOptionalHeaderSizeAt'])
    table = pe + PE['PeOptionalHeaderAt'] + optional
    for i in range(count):
        # name, virtual size, then the section's address, raw size and raw offset
        _, virtual_size, rva, raw_size, raw = struct.unpack_from('<8sIIII', image, table + PE['PeSectionHeaderSize'] * i)
        yield rva, max(virtual_size, raw_size), raw


def _file_offset(image, rva):
    for start, size, raw in _sections(image):
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError('RVA 0x%x in no section' % rva)


def dialog_resources(image):
    """The raw RT_DIALOG resources of a PE image, by id."""
    pe = struct.unpack_from('<I', image, PE['PeHeaderPointerAt'])[0]
    magic, = struct.unpack_from('<H', image, pe + PE['PeOptionalHeaderAt'] + PE['PeOptMagicAt'])
    # PE32+ has its data directory 16 bytes further on, behind the wider stack and heap sizes.
    directory = pe + PE['PeOptionalHeaderAt'] + PE['PeResourceDirectoryAt'] + (0 if magic == PE['PePe32Magic'] else 16)
    rva, _ = struct.unpack_from('<II', image, directory)
    base = _file_offset(image, rva)

    def entries(at):
        named, numbered = struct.unpack_from('<HH', image, base + at + 12)
        for i in range(named + numbered):
            yield struct.unpack_from('<II', image, base + at + 16 + 8 * i)

    found = {}
    for kind, below in entries(0):
        if kind != 5:  # RT_DIALOG
            continue
        for name, languages in entries(below & 0x7FFFFFFF):
            for _, leaf in entries(languages & 0x7FFFFFFF):
                data, size = struct.unpack_from('<II', image, base + leaf)
                found[name] = image[_file_offset(image, data):_file_offset(image, data) + size]
    return found


class _Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def word(self):
        v, = struct.unpack_from('<H', self.data, self.at)
        self.at += 2
        return v

    def dword(self):
        v, = struct.unpack_from('<I', self.data, self.at)
        self.at += 4
        return v

    def signed(self):
        v, = struct.unpack_from('<h', self.data, self.at)
        self.at += 2
        return v

    def string(self):
        out = []
        while True:
            c = self.word()
            if c == 0:
                return ''.join(out)
            out.append(chr(c))

    def name_or_ordinal(self):
        if struct.unpack_from('<H', self.data, self.at)[0] == 0xFFFF:
            self.at += 2
            return self.word()
        return self.string()

    def align(self):
        self.at = (self.at + 3) & ~3


def decode_dialog(id, data):
    """A compiled DLGTEMPLATE (the classic form windres writes for DIALOG)."""
    r = _Reader(data)
    d = Dialog(id)
    d.style, d.exstyle = r.dword(), r.dword()
    if d.style & 0xFFFF0000 == 0xFFFF0000:
        raise ValueError('dialog %d is a DIALOGEX template' % id)
    count = r.word()
    d.x, d.y, d.cx, d.cy = r.signed(), r.signed(), r.signed(), r.signed()
    menu, window_class = r.name_or_ordinal(), r.name_or_ordinal()
    if menu not in ('', 0) or window_class not in ('', 0):
        raise ValueError('dialog %d names a menu or a class' % id)
    d.caption = r.string()
    if d.style & CONSTANTS['DS_SETFONT']:
        d.font = (r.word(), r.string())
    for _ in range(count):
        r.align()
        style, exstyle = r.dword(), r.dword()
        x, y, cx, cy = r.signed(), r.signed(), r.signed(), r.signed()
        control_id = r.signed()
        window_class = r.name_or_ordinal()
        if isinstance(window_class, int):
            window_class = ATOMS[window_class]
        title = r.name_or_ordinal()
        extra = r.word()
        r.at += extra
        d.controls.append(Control(control_id, window_class, style, title, x, y, cx, cy, exstyle))
    return d


def read_image(path):
    image = open(path, 'rb').read()
    return {id: decode_dialog(id, data) for id, data in dialog_resources(image).items()}


# ---- the stand-in's table -----------------------------------------------------------------

def c_string(s):
    data = s.encode('cp1252')
    out = ''
    for b in data:
        c = chr(b)
        if c == '\\' or c == '"':
            out += '\\' + c
        elif c == '\n':
            out += '\\n'
        elif 32 <= b < 127:
            out += c
        else:
            out += '\\x%02X" "' % b  # a hex escape must not swallow the next character
    return '"' + out + '"'


def header(dialogs):
    lines = ['// Generated from resources/stub.rc by tools/dialog_templates.py; do not edit.',
             '#pragma once', '', '#include "standin/dialog_shape.h"', '', 'namespace host::detail {', '']
    for id in sorted(dialogs):
        d = dialogs[id]
        lines.append('constexpr ControlShape Controls%d[] = {' % id)
        for c in d.controls:
            shown = '' if isinstance(c.text, int) else c.text
            lines.append('    {%d, %s, 0x%08Xu, %s, %d, %d, %d, %d},' % (
                c.id, c_string(c.window_class), c.style, c_string(shown), c.x, c.y, c.cx, c.cy))
        lines.append('};')
        lines.append('')
    lines.append('constexpr DialogShape DialogShapes[] = {')
    for id in sorted(dialogs):
        d = dialogs[id]
        lines.append('    {%d, 0x%08Xu, %s, %d, %d, %d, %d, Controls%d, sizeof Controls%d / sizeof Controls%d[0]},' % (
            id, d.style, c_string(d.caption), d.x, d.y, d.cx, d.cy, id, id, id))
    lines += ['};', '', '}  // namespace host::detail', '']
    return '\n'.join(lines)


def main(argv):
    if len(argv) < 5 or argv[1] != '--header':
        sys.exit(__doc__)
    content = header(read_rc(argv[3], argv[4:]))
    with open(argv[2], 'w', encoding='ascii', newline='\n') as out:
        out.write(content)


if __name__ == '__main__':
    main(sys.argv)
