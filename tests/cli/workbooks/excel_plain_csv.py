#!/usr/bin/python3
"""What Excel on an English Windows saves as plain "CSV" from a listing it
opened: the same cells in Windows-1252, a '?' for each character that code
page lacks, no byte-order mark, CRLF line ends.

    excel_plain_csv.py maps.csv saved-excel-cp1252.csv
"""
import sys

with open(sys.argv[1], encoding="utf-8-sig", newline="") as listing:
    text = listing.read()
with open(sys.argv[2], "wb") as saved:
    saved.write(text.encode("cp1252", errors="replace"))
