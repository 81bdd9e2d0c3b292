#!/usr/bin/env python3
"""The manual page mksfx.1 from what `mksfx --help` prints, so that the two say the same.

    help_to_man.py MKSFX VERSION OUT      runs MKSFX --help and writes OUT
    help_to_man.py --check MKSFX PAGE     exits 1 when PAGE is not what MKSFX --help gives

The help is written as a manual page reads: usage lines, a description, then sections that
start with a line "Title:" at the left margin. The usage becomes SYNOPSIS, the first
paragraph DESCRIPTION, every section a section of its own, its lines kept as they are laid
out (the help's columns are its layout), one indent less.
"""
import subprocess
import sys


def Escape(line):
    line = line.replace("\\", "\\e").replace("-", "\\-")
    # A line starting with a dot or an apostrophe would be a request.
    return "\\&" + line if line[:1] in (".", "'") else line


def Page(help_text, version):
    lines = help_text.rstrip("\n").split("\n")
    usage = []
    while lines and lines[0].strip():
        usage.append(lines.pop(0).replace("Usage:", "", 1).strip())
    while lines and not lines[0].strip():
        lines.pop(0)
    description = []
    while lines and lines[0].strip():
        description.append(lines.pop(0).strip())
    summary = " ".join(description)
    name = summary.split(":", 1)[0].replace("mksfx ", "", 1)
    out = [
        '.TH MKSFX 1 "" "mksfx %s" "User Commands"' % version,
        ".SH NAME",
        "mksfx \\- " + Escape(name),
        ".SH SYNOPSIS",
        ".nf",
    ]
    out += [Escape(u) for u in usage]
    out += [".fi", ".SH DESCRIPTION"]
    body = []
    for line in lines:
        if line and not line[0].isspace() and line.endswith(":"):
            body.append(("section", line[:-1]))
        else:
            body.append(("line", line))
    # The first paragraph is filled text; what follows it before the first section too.
    out += [Escape(d) for d in description]
    in_section = False
    for kind, text in body:
        if kind == "section":
            if in_section:
                out.append(".fi")
            out += [".SH " + Escape(text.upper()), ".nf"]
            in_section = True
        elif not in_section:
            out.append(".PP" if not text.strip() else Escape(text.strip()))
        else:
            out.append(Escape(text[2:] if text.startswith("  ") else text))
    if in_section:
        out.append(".fi")
    # No blank lines in a page: they are requests of their own in some formatters.
    return "\n".join(line if line.strip() else ".sp" for line in out) + "\n"


def Help(program):
    return subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout


def main(argv):
    if len(argv) == 4 and argv[1] == "--check":
        with open(argv[3], encoding="utf-8") as page:
            written = page.read()
        version = written.split('"mksfx ', 1)[1].split('"', 1)[0] if '"mksfx ' in written else ""
        if written != Page(Help(argv[2]), version):
            print("%s is not what %s --help says" % (argv[3], argv[2]), file=sys.stderr)
            return 1
        return 0
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[3], "w", encoding="utf-8") as page:
        page.write(Page(Help(argv[1]), argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
