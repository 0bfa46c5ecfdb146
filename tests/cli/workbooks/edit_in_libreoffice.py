# Opens a workbook in LibreOffice Calc through UNO, types edits into cells as a
# person would (setFormula parses the input as typing does), saves as .xlsx.
import sys, time, uno
from com.sun.star.beans import PropertyValue

def prop(name, value):
    p = PropertyValue(); p.Name = name; p.Value = value; return p

source, target = sys.argv[1], sys.argv[2]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
for _ in range(60):
    try:
        context = resolver.resolve("uno:socket,host=localhost,port=2002;urp;StarOffice.ComponentContext"); break
    except Exception:
        time.sleep(1)
desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (prop("Hidden", True),))
sheet = doc.Sheets.getByIndex(0)
for ref, typed in [("C2", "星辰之海"), ("I3", "hidden"), ("H4", "21"), ("C5", "3-4-5"),
                   ("C7", "10-12"), ("H7", "7"), ("I7", "hidden")]:
    sheet.getCellRangeByName(ref).setFormula(typed)
doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", "Calc MS Excel 2007 XML"),))
doc.close(True)
