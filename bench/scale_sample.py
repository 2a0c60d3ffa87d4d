#!/usr/bin/env python3
"""Writes a large SAF-T (PT) file that the schema accepts by repeating the invoices of a
valid sample, each copy with its own invoice numbers (series FA 2016C1, FA 2016C2, ...).

    bench/scale_sample.py SAMPLE.xml SIZE_MB OUT.xml

The sample must be valid and hold SalesInvoices with InvoiceNo values "SERIES/N". Only
the invoices repeat, so the identity keys grow with the file as they would in a real one
(one InvoiceNo per invoice). The declared control totals are left as they are. The file
ends with a line break, as the program writes files (a file without one is copied when
it is loaded, which the check does not need to pay for here).
"""
import re
import sys


def main():
    sample, size_mb, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    data = open(sample, 'rb').read()
    start = data.index(b'<Invoice>')
    start = data.rindex(b'\n', 0, start) + 1
    end = data.index(b'</SalesInvoices>')
    end = data.rindex(b'\n', 0, end) + 1
    head, invoices, tail = data[:start], data[start:end], data[end:]
    target = size_mb * 1024 * 1024
    copies = max(1, (target - len(head) - len(tail)) // len(invoices))
    number = re.compile(rb'(<InvoiceNo>[^ <]+ )([^/<]+)/')
    with open(out, 'wb') as f:
        f.write(head)
        f.write(invoices)
        for c in range(1, copies):
            f.write(number.sub(lambda m: m.group(1) + m.group(2) + b'C%d/' % c, invoices))
        f.write(tail)
        if not tail.endswith(b'\n'):
            f.write(b'\r\n' if b'\r\n' in head else b'\n')


if __name__ == '__main__':
    main()
