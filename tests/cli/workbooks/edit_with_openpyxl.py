# Opens a workbook with openpyxl (Debian's python3-openpyxl 3.0.9), saves it
# unedited, then with the edits that edit_in_libreoffice.py types.
import sys
import openpyxl

source, saved, edited = sys.argv[1:4]
workbook = openpyxl.load_workbook(source)
workbook.save(saved)
sheet = workbook.worksheets[0]
for ref, value in [("C2", "星辰之海"), ("I3", "hidden"), ("H4", 21), ("C5", "3-4-5"),
                   ("C7", "10-12"), ("H7", 7), ("I7", "hidden")]:
    sheet[ref] = value
workbook.save(edited)
