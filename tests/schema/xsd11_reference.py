#!/usr/bin/env python3
"""The XSD 1.1 reference for the schema check's tests: Debian's python3-xmlschema.

    xsd11_reference.py SCHEMA.xsd FILE...

Prints one line per error: FILE<TAB>KIND<TAB>LINE<TAB>DETAIL, where KIND is
  keyref    a reference not found: DETAIL is the value, LINE 0 (the library gives no place)
  unique    a repeated value: DETAIL is the value, LINE that of the repeated element
  scope     an assertion that looks outside its element (../): LINE of the element
  xpdy0050  the library's own assertion error on an invalid value (not XSD 1.1)
  root      the root is not an element of the schema
  other     any other error (content, type, assertion): LINE of the element it names
A keyref error the library counts "(N times)" is printed N times. Lines come from
Python's expat, which the library lets us read through the element's sourceline.
"""
import re
import sys
import xml.parsers.expat as expat
from xml.etree import ElementTree

import xmlschema

Element = ElementTree._Element_Py  # takes a sourceline attribute


def parse(path):
    parser = expat.ParserCreate(namespace_separator='}')
    stack, root = [], []

    def name(n):
        return '{' + n if '}' in n else n

    def start(tag, attrs):
        e = Element(name(tag), {name(k): v for k, v in attrs.items()})
        e.sourceline = parser.CurrentLineNumber
        if stack:
            stack[-1].append(e)
        else:
            root.append(e)
        stack.append(e)

    def end(_tag):
        stack.pop()

    def text(data):
        e = stack[-1]
        if len(e):
            e[-1].tail = (e[-1].tail or '') + data
        else:
            e.text = (e.text or '') + data

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text
    parser.buffer_text = True
    with open(path, 'rb') as f:
        parser.ParseFile(f)
    return root[0]


def main():
    schema = xmlschema.XMLSchema11(sys.argv[1])
    value = re.compile(r"^value \('(.*)',\) not found for .*?(?: \((\d+) times\))?$", re.S)
    duplicate = re.compile(r"^duplicated value \('(.*)',\) for ")
    for path in sys.argv[2:]:
        for error in schema.iter_errors(parse(path)):
            reason = error.reason or ''
            line = getattr(error.elem, 'sourceline', 0) or 0
            validator = getattr(error, 'validator', None)
            test = getattr(validator, 'path', '') or ''
            m = value.match(reason)
            d = duplicate.match(reason)
            if m:
                for _ in range(int(m.group(2) or 1)):
                    print(f'{path}\tkeyref\t0\t{m.group(1)}')
            elif d:
                print(f'{path}\tunique\t{line}\t{d.group(1)}')
            elif 'XPDY0050' in reason:
                print(f'{path}\txpdy0050\t{line}\t')
            elif 'is not an element of the schema' in reason:
                print(f'{path}\troot\t{line}\t')
            elif type(validator).__name__.endswith('Assert') and '../' in test:
                print(f'{path}\tscope\t{line}\t')
            else:
                print(f'{path}\tother\t{line}\t{reason.splitlines()[0] if reason else ""}')
        sys.stdout.flush()


if __name__ == '__main__':
    main()
