"""Checks generated SAF-T (PT) files against the authority's schema (XSD 1.1, with Debian's
python3-xmlschema) and checks that their control totals add up.

Usage: check_saft.py XSD --valid FILE... [--invalid FILE...]

Files after --valid must pass both checks; files after --invalid must fail the schema.
For every valid file the control totals are also checked again after TotalCredit of
SalesInvoices is raised by one cent, which must be found. Prints one line per file and
exits 1 when any expectation fails.
"""

import decimal
import sys
import xml.etree.ElementTree as ET

import xmlschema

NS = "{urn:OECD:StandardAuditFile-Tax:PT_1.04_01}"


def amount(element, name):
    child = element.find(NS + name)
    return decimal.Decimal(child.text.strip()) if child is not None else decimal.Decimal(0)


def control_total_problems(root):
    """What does not add up: NumberOfEntries counts every document; TotalDebit and
    TotalCredit add the lines' DebitAmount and CreditAmount of the documents that are not
    cancelled (A) or invoiced (F); each document's GrossTotal is its NetTotal plus its
    TaxPayable, its NetTotal the difference of its lines' credits and debits."""
    problems = []
    sections = [
        ("SalesInvoices", "Invoice", "InvoiceStatus"),
        ("Payments", "Payment", "PaymentStatus"),
    ]
    for section_name, document_name, status_name in sections:
        section = root.find(f"{NS}SourceDocuments/{NS}{section_name}")
        if section is None:
            continue
        documents = section.findall(NS + document_name)
        declared_entries = int(section.find(NS + "NumberOfEntries").text)
        if declared_entries != len(documents):
            problems.append(f"{section_name}: NumberOfEntries {declared_entries}, "
                            f"documents {len(documents)}")
        debit = credit = decimal.Decimal(0)
        for document in documents:
            status = document.find(f"{NS}DocumentStatus/{NS}{status_name}").text
            lines = document.findall(NS + "Line")
            line_debit = sum((amount(line, "DebitAmount") for line in lines), decimal.Decimal(0))
            line_credit = sum((amount(line, "CreditAmount") for line in lines), decimal.Decimal(0))
            totals = document.find(NS + "DocumentTotals")
            net, tax, gross = (amount(totals, n) for n in ("NetTotal", "TaxPayable", "GrossTotal"))
            if gross != net + tax or net != abs(line_credit - line_debit):
                problems.append(f"{section_name}: totals of document {document[0].text}")
            if status not in ("A", "F"):
                debit += line_debit
                credit += line_credit
        for name, sum_of_lines in (("TotalDebit", debit), ("TotalCredit", credit)):
            declared = amount(section, name)
            if declared != sum_of_lines:
                problems.append(f"{section_name}: {name} {declared}, lines add up to {sum_of_lines}")
    return problems


def kinds_present(root):
    """The kinds of document whose totals rules the file exercises."""
    invoices = root.findall(f"{NS}SourceDocuments/{NS}SalesInvoices/{NS}Invoice")
    payments = root.findall(f"{NS}SourceDocuments/{NS}Payments/{NS}Payment")
    kinds = {invoice.find(NS + "InvoiceType").text for invoice in invoices}
    if any(i.find(f"{NS}DocumentStatus/{NS}InvoiceStatus").text == "A" for i in invoices):
        kinds.add("cancelled invoice")
    if payments:
        kinds.add("receipt")
    if any(p.find(f"{NS}DocumentStatus/{NS}PaymentStatus").text == "A" for p in payments):
        kinds.add("cancelled receipt")
    return kinds


def main(argv):
    schema = xmlschema.XMLSchema11(argv[1])
    expect_valid = None
    failures = 0
    for arg in argv[2:]:
        if arg in ("--valid", "--invalid"):
            expect_valid = arg == "--valid"
            continue
        errors = list(schema.iter_errors(arg))
        root = ET.parse(arg).getroot()
        if not expect_valid:
            ok = bool(errors)
            print(f"{'ok' if ok else 'FAILED'}: {arg}: the schema refuses it "
                  f"({len(errors)} errors; first: {errors[0].reason if errors else '-'})")
            failures += not ok
            continue
        for error in errors[:10]:
            print(f"  schema: {error.path}: {error.reason}")
        problems = control_total_problems(root)
        for problem in problems:
            print(f"  control totals: {problem}")
        missing = {"FT", "FS", "FR", "NC", "cancelled invoice", "receipt"} - kinds_present(root)
        if missing:
            print(f"  the file has no {', '.join(sorted(missing))}")
        # The totals check finds a total that is one cent off.
        section = root.find(f"{NS}SourceDocuments/{NS}SalesInvoices")
        declared = section.find(NS + "TotalCredit")
        declared.text = str(decimal.Decimal(declared.text) + decimal.Decimal("0.01"))
        caught = any("TotalCredit" in p for p in control_total_problems(root))
        if not caught:
            print("  control totals: a TotalCredit one cent off went unnoticed")
        ok = not errors and not problems and not missing and caught
        print(f"{'ok' if ok else 'FAILED'}: {arg}: the schema accepts it and its totals add up")
        failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
