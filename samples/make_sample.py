#!/usr/bin/python3
"""Writes sample.pdf: a small one-page PDF 1.4 file with something for Tamsel to remove.

The file holds an original part and two incremental updates, each with its own
cross-reference section and trailer. The updates leave objects behind that nothing
refers to any more; the catalogue names an XMP metadata stream; comments stand
between and inside objects. The document title is a literal string with nested
parentheses and a percent sign, and one reference follows a tab.

Run it from anywhere: python3 samples/make_sample.py
"""

import os


class Writer:
    def __init__(self):
        self.data = bytearray()
        self.pending = {}
        self.sections = []
        self.size = 0

    def raw(self, text):
        self.data += text.encode("latin-1") if isinstance(text, str) else text

    def obj(self, number, body):
        self.pending[number] = (len(self.data), "n")
        self.raw(f"{number} 0 obj\n")
        self.raw(body)
        self.raw("\nendobj\n")

    def stream(self, number, dictionary, content):
        body = f"<< {dictionary} /Length {len(content)} >>\nstream\n".encode("latin-1")
        self.obj(number, body + content + b"\nendstream")

    def free(self, number):
        self.pending[number] = (0, "f")

    def xref(self, trailer):
        if not self.sections:
            self.pending[0] = (0, "f")
        runs = []
        for number in sorted(self.pending):
            if runs and runs[-1][0] + runs[-1][1] == number:
                runs[-1][1] += 1
            else:
                runs.append([number, 1])
        offset = len(self.data)
        self.raw("xref\n")
        for first, count in runs:
            self.raw(f"{first} {count}\n")
            for number in range(first, first + count):
                position, kind = self.pending[number]
                generation = 65535 if number == 0 else (1 if kind == "f" else 0)
                self.raw(f"{position:010d} {generation:05d} {kind} \n")
            self.size = max(self.size, first + count)
        prev = f" /Prev {self.sections[-1]}" if self.sections else ""
        self.raw(f"trailer\n<< /Size {self.size} {trailer}{prev} >>\n")
        self.raw(f"startxref\n{offset}\n%%EOF\n")
        self.sections.append(offset)
        self.pending = {}


XMP = b"""<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Tamsel sample</rdf:li></rdf:Alt></dc:title>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>"""


def content(lines):
    text = ["BT", "/F1 24 Tf", "72 720 Td", "28 TL"]
    for line in lines:
        text.append(f"({line}) Tj T*")
    text.append("ET")
    return ("\n".join(text)).encode("latin-1")


def build():
    w = Writer()
    w.raw(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    w.raw("% Original part: catalogue, page tree, one page, font, metadata.\n")
    w.obj(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R % the XMP packet\n>>")
    w.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>")
    w.obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font\t<< /F1 5 0 R >> >>"
             " /Contents 4 0 R >>")
    w.stream(4, "", content(["First draft"]))
    w.obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
             " /Encoding /WinAnsiEncoding >>")
    w.stream(6, "/Type /Metadata /Subtype /XML", XMP)
    w.obj(7, "<< /Title (Tamsel sample, draft) /Producer (make_sample.py) >>")
    w.obj(8, "% left over from an earlier edit: nothing refers to it\n"
             "<< /Note (unused) >>")
    w.xref("/Root 1 0 R /Info 7 0 R")

    w.raw("% First update: new page contents; object 4 is left behind.\n")
    w.stream(9, "", content(["Tamsel sample", "Second draft"]))
    w.obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font\t<< /F1 5 0 R >> >>"
             " /Contents 9 0 R >>")
    w.xref("/Root 1 0 R /Info 7 0 R")

    w.raw("% Second update: final contents and a new title; 9 is freed.\n")
    w.stream(10, "", content(["Tamsel sample", "Sales (Q1) up 50% now"]))
    w.obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font\t<< /F1 5 0 R >> >>"
             " /Contents 10 0 R >>")
    w.obj(11, "<< /Title (Tamsel sample (final) 100% done) /Producer (make_sample.py) >>")
    w.free(9)
    w.xref("/Root 1 0 R /Info 11 0 R")
    return bytes(w.data)


if __name__ == "__main__":
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.pdf")
    with open(target, "wb") as out:
        out.write(build())
    print(target)
