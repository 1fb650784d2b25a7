#!/usr/bin/env python3
"""Builds the reference tables of formatted and list-directed input from gfortran.

Each case file (input_listin_cases.def, input_formatin_cases.def) holds one case a line,
fields separated by tabs:
    list-directed:  mode  kinds  input
    formatted:      mode  kinds  format  input
mode S reads from one internal record, mode U from a file whose records are separated by
"\\n" in the input; "\\t" is a tab and "\\s{N}" stands for N blanks (trailing blanks that an
editor would not keep).  kinds gives the items in order: i integer, r real(4),
d real(8), l logical, a character(len=8), t character(len=60).  Items start as sentinels
(-99, -99.0, .true., '????????' blank-padded to the length) so that an item the read leaves
alone shows it.

The script writes a Fortran program with one read per case (into a temporary directory: it
is all repetition of the templates in case_routine below), compiles it with gfortran, runs
it and writes the results as test data beside the platform tests:
the case fields, then iostat, the run time's message, and each item's value (reals as the
hex of their bits, texts in brackets).  Run it from anywhere:
    python3 tools/fortran_reference/input_reference.py
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTDATA = os.path.join(HERE, '..', '..', 'platform', 'tests', 'testdata')

DECL = {'i': 'integer', 'r': 'real(4)', 'd': 'real(8)', 'l': 'logical', 'a': 'character(len=8)',
        't': 'character(len=60)'}
INIT = {'i': '-99', 'r': '-99.0', 'd': '-99.0d0', 'l': '.true.', 'a': "'????????'", 't': "'????????'"}


def unescape(s):
    s = re.sub(r'\\s\{(\d+)\}', lambda m: ' ' * int(m.group(1)), s)
    return s.replace('\\t', '\t')


def fortran_literal(s):
    # Tabs and other characters go in through char() so the source stays plain.
    if s == '':
        return "''"
    parts = []
    buf = ''
    for ch in s:
        if ch == '\t':
            if buf:
                parts.append("'" + buf.replace("'", "''") + "'")
                buf = ''
            parts.append('char(9)')
        else:
            buf += ch
    if buf:
        parts.append("'" + buf.replace("'", "''") + "'")
    return ' // '.join(parts)


def read_cases(path, formatted):
    cases = []
    with open(path) as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            n = 4 if formatted else 3
            if len(fields) < n:
                fields += [''] * (n - len(fields))
            cases.append(fields[:n])
    return cases


def case_routine(k, case, formatted):
    mode, kinds = case[0], case[1]
    fmt = case[2] if formatted else None
    inp = case[-1]
    names = ['v%d' % j for j in range(len(kinds))]
    out = ['subroutine case%d()' % k, '  implicit none', '  integer :: ios', '  character(len=200) :: msg']
    for j, c in enumerate(kinds):
        out.append('  %s :: %s' % (DECL[c], names[j]))
    for j, c in enumerate(kinds):
        out.append('  %s = %s' % (names[j], INIT[c]))
    out.append("  msg = ''")
    items = ', '.join(names)
    control = fortran_literal(fmt) if formatted else '*'
    if mode == 'S':
        text = unescape(inp)
        out.insert(4, '  character(len=%d) :: inp' % len(text))
        out.append('  inp = %s' % fortran_literal(text))
        out.append('  read(inp, %s, iostat=ios, iomsg=msg) %s' % (control, items))
    else:
        out.append("  open(20, file='input_reference.tmp', status='replace')")
        recs = inp.split('\\n')
        if inp != '':
            for r in recs:
                out.append("  write(20, '(A)') %s" % fortran_literal(unescape(r)))
        out.append('  rewind(20)')
        out.append('  read(20, %s, iostat=ios, iomsg=msg) %s' % (control, items))
        out.append("  close(20, status='delete')")
    out.append("  write(*, '(I0,A,I0,A,A)', advance='no') %d, char(9), ios, char(9), trim(msg)" % k)
    for j, c in enumerate(kinds):
        v = names[j]
        if c == 'i':
            out.append("  write(*, '(A,I0)', advance='no') char(9), %s" % v)
        elif c == 'r':
            out.append("  write(*, '(A,Z8.8)', advance='no') char(9), transfer(%s, 0_4)" % v)
        elif c == 'd':
            out.append("  write(*, '(A,Z16.16)', advance='no') char(9), transfer(%s, 0_8)" % v)
        elif c == 'l':
            out.append("  write(*, '(A,L1)', advance='no') char(9), %s" % v)
        else:
            out.append("  write(*, '(A,A,A,A)', advance='no') char(9), '[', %s, ']'" % v)
    out.append("  write(*, '(A)') ''")
    out.append('end subroutine case%d' % k)
    return out


def build(def_name, out_name, formatted, workdir):
    cases = read_cases(os.path.join(HERE, def_name), formatted)
    src = []
    for k, c in enumerate(cases):
        src += case_routine(k, c, formatted)
    prog = ['program input_reference', '  implicit none']
    prog += ['  call case%d()' % k for k in range(len(cases))]
    prog += ['end program input_reference']
    f90 = os.path.join(workdir, 'input_' + out_name.replace('.txt', '.f90'))
    with open(f90, 'w') as f:
        f.write('! Generated by input_reference.py from %s: one read per case.\n' % def_name)
        f.write('\n'.join(src + prog) + '\n')
    exe = os.path.join(workdir, 'prog')
    subprocess.run(['gfortran', '-O0', '-o', exe, f90], check=True)
    res = subprocess.run([exe], check=True, capture_output=True, text=True, cwd=workdir).stdout
    rows = {}
    for line in res.splitlines():
        fields = line.split('\t')
        rows[int(fields[0])] = fields[1:]
    with open(os.path.join(TESTDATA, out_name), 'w') as f:
        f.write('# Reference results of the gfortran run time, written by '
                'tools/fortran_reference/input_reference.py from %s.\n' % def_name)
        f.write('# Fields (tab-separated): mode kinds %sinput | iostat message values...\n'
                % ('format ' if formatted else ''))
        for k, c in enumerate(cases):
            f.write('\t'.join(c + rows[k]) + '\n')
    print('%s: %d cases' % (out_name, len(cases)))


def main():
    with tempfile.TemporaryDirectory() as work:
        build('input_listin_cases.def', 'listin_cases.txt', False, work)
        build('input_formatin_cases.def', 'formatin_cases.txt', True, work)


if __name__ == '__main__':
    sys.exit(main())
