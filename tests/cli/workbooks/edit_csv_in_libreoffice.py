# Opens list --csv's file in LibreOffice Calc through UNO as a person opens a
# CSV (UTF-8, comma, English (USA) settings, special numbers detected), types
# edits into cells as a person would (setFormula parses the input as typing
# does; a leading apostrophe makes the rest a text), and saves it as CSV UTF-8.
#   edit_csv_in_libreoffice.py PORT maps.csv edited.csv
import sys, time, uno
from com.sun.star.beans import PropertyValue

def prop(name, value):
    p = PropertyValue(); p.Name = name; p.Value = value; return p

port, source, target = sys.argv[1], sys.argv[2], sys.argv[3]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
for _ in range(60):
    try:
        context = resolver.resolve("uno:socket,host=localhost,port=%s;urp;StarOffice.ComponentContext" % port); break
    except Exception:
        time.sleep(1)
desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
csv = "Text - txt - csv (StarCalc)"
doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0,
                                   (prop("Hidden", True), prop("FilterName", csv),
                                    prop("FilterOptions", "44,34,76,1,,1033,false,true")))
sheet = doc.Sheets.getByIndex(0)
# Map 13 renamed, map 16's level name typed as a text, map 2's music number.
for ref, typed in [("C14", "星辰之海"), ("C17", "'10-13"), ("H3", "21")]:
    sheet.getCellRangeByName(ref).setFormula(typed)
doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", csv), prop("FilterOptions", "44,34,76,1")))
doc.close(True)
