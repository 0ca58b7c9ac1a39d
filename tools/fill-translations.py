"""Gives every unfinished entry of a .ts file its source text as translation."""
import sys
import xml.etree.ElementTree as ET

path = sys.argv[1]
tree = ET.parse(path)
for message in tree.iter("message"):
    translation = message.find("translation")
    if translation is not None and translation.get("type") == "unfinished":
        translation.text = message.findtext("source")
        del translation.attrib["type"]
with open(path, "wb") as out:
    out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
    tree.write(out, encoding="utf-8", xml_declaration=False)
    out.write(b"\n")
