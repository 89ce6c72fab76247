"""Hand-made files that show the syntax real producers rarely write but the format allows: comments
between and inside objects, tabs, form feeds and NUL as white space, nested parentheses in strings,
metadata streams on images, indirect /Length, CR LF line ends, generation numbers above 0, and an
update chain that replaces, frees and adds objects. Every file draws something, so that a lost
object or a mangled reference shows in the rendered page."""

from pdfwriter import PdfWriter

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
PAGE_SIZE = b"[0 0 200 200]"


def drawing(label, colour=b"1 0 0"):
    return (b"q " + colour + b" rg 20 20 100 60 re f Q\n"
            b"q 0 0 1 RG 4 w 10 10 m 190 190 l S Q\n"
            b"BT /F1 14 Tf 20 150 Td (" + label + b") Tj ET\n")


def simple_document(w, label, page_extra=b"", catalog_extra=b""):
    """Catalogue 1, pages 2, page 3, contents 4, font 5."""
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + b">>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox " + PAGE_SIZE +
          b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R " + page_extra + b">>")
    w.stream(4, b"", drawing(label))
    w.obj(5, FONT)
    return w


def comments():
    w = PdfWriter()
    w.raw(b"% a comment line after the header\n")
    w.obj(1, b"% a comment that opens the body\n<< /Type /Catalog % the catalogue\n"
          b"/Pages 2 0 % a comment inside a reference\nR >>")
    w.raw(b"% a comment between objects\n\n")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R%touching the bracket\n] /Count 1 >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0%between two numbers\n200 200]\n"
          b"/Resources << /Font << /F1 5%a comment that splits a reference\n0%again\nR >> >>\n"
          b"/Contents 4 0 R >> % after the dictionary")
    w.stream(4, b"", drawing(b"comments % not a comment"))
    w.obj(5, FONT + b"%the last token\n")
    w.raw(b"% a comment before the table\n")
    w.xref(b"/Root 1 0 R")
    return w.data


def white_space():
    w = PdfWriter()
    w.obj(1, b"<<\t/Type\t/Catalog\f/Pages\t2\t0\tR\t>>")
    w.obj(2, b"<<\f/Type /Pages\f/Kids\t[\t3\f0\tR\f]\t/Count\f1\f>>")
    w.obj(3, b"<< /Type\t/Page /Parent\x002 0 R\t/MediaBox\t[\t0\t0\f200\f200\t]\n"
          b"/Resources\t<<\t/Font\t<<\t/F1\t5\t0\tR\t>>\t>>\f/Contents\f4\f0\fR\t>>")
    w.stream(4, b"", drawing(b"tabs and form feeds"))
    w.obj(5, b"<<\t/Type\t/Font\t/Subtype\t/Type1\t/BaseFont\t/Helvetica\t>>")
    w.xref(b"/Root 1 0 R")
    return w.data


def strings():
    w = PdfWriter()
    simple_document(w, b"nested (parens) and 50% \\(escaped\\)")
    w.obj(6, b"<< /Title (Sales (Q1) up 50% now) /Subject (one \\) escaped and \\( another \\\\)\n"
          b"/Keywords (a fake reference 3 0 R in (nested (twice)) text % not a comment)\n"
          b"/Author <54616d73656c> /Creator (line\\\nbreak) >>")
    w.xref(b"/Root 1 0 R /Info 6 0 R")
    return w.data


def image_pixels():
    # Every byte value, and byte runs that look like syntax, inside the data.
    pixels = bytes(range(256)) + b"endstream\nendobj\n% (R) 1 0 R xref trailer"
    pixels += bytes((i * 7) & 255 for i in range(16 * 16 * 3 - len(pixels)))
    return pixels


def xmp(about):
    return (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
            b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
            b"<dc:title>" + about + b"</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>\n"
            b'<?xpacket end="w"?>')


def image_metadata():
    w = PdfWriter()
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox " + PAGE_SIZE +
          b" /Metadata 9 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 7 0 R >> >>"
          b" /Contents 4 0 R >>")
    w.stream(4, b"", drawing(b"image metadata") + b"q 160 0 0 160 30 30 cm /Im1 Do Q\n")
    w.obj(5, FONT)
    w.stream(6, b"/Type /Metadata /Subtype /XML", xmp(b"document"))
    w.stream(7, b"/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
             b"/BitsPerComponent 8 /Metadata 8 0 R", image_pixels())
    w.stream(8, b"/Type /Metadata /Subtype /XML", xmp(b"image"))
    w.stream(9, b"/Subtype /XML /Type /Metadata", xmp(b"page"))
    w.xref(b"/Root 1 0 R")
    return w.data


def indirect_length():
    w = PdfWriter()
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox " + PAGE_SIZE +
          b" /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 8 0 R >> >>"
          b" /Contents [4 0 R 6 0 R] >>")
    first = drawing(b"indirect length")
    w.obj(7, b"%d" % len(first))  # written before the stream that uses it
    w.stream(4, b"", first, length=b"7 0 R")
    w.obj(5, FONT)
    second = b"q 120 0 0 120 60 20 cm /Im1 Do Q\n"
    w.stream(6, b"", second, length=b"9 0 R")
    pixels = image_pixels()
    w.stream(8, b"/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
             b"/BitsPerComponent 8", pixels, length=b"10 0 R")
    w.obj(9, b"%d" % len(second))  # written after it
    w.obj(10, b"%d" % len(pixels))
    w.xref(b"/Root 1 0 R")
    return w.data


def crlf():
    w = PdfWriter(eol=b"\r\n")
    w.obj(1, b"<< /Type /Catalog\r\n/Pages 2 0 R\r\n>>")
    w.obj(2, b"<< /Type /Pages\r\n/Kids [3 0 R]\r\n/Count 1\r\n>>")
    w.obj(3, b"<< /Type /Page\r\n/Parent 2 0 R\r\n/MediaBox " + PAGE_SIZE +
          b"\r\n/Resources << /Font << /F1 5 0 R >> >>\r\n/Contents 4 0 R\r\n>>")
    w.stream(4, b"", drawing(b"CR LF").replace(b"\n", b"\r\n"))
    w.obj(5, FONT)
    w.obj(6, b"<< /Title (CR LF\r\nin a string) >>")
    w.xref(b"/Root 1 0 R\r\n/Info 6 0 R")
    return w.data


def generations():
    w = PdfWriter()
    w.obj(1, b"<< /Type /Catalog /Pages 2 3 R >>")
    w.obj(2, b"<< /Type /Pages /Kids [3 1 R] /Count 1 >>", gen=3)
    w.obj(3, b"<< /Type /Page /Parent 2 3 R /MediaBox " + PAGE_SIZE +
          b" /Resources << /Font << /F1 5 2 R >> >> /Contents 4 7 R >>", gen=1)
    w.stream(4, b"", drawing(b"generations"), gen=7)
    w.obj(5, FONT, gen=2)
    w.obj(6, b"<< /Title (generation 65000) >>", gen=65000)
    w.xref(b"/Root 1 0 R /Info 6 65000 R")
    return w.data


def update_chain():
    """Three sections: the second replaces the contents and the page, frees an object and adds
    one; the third reuses the freed number with a higher generation and adds a subsection far
    from the others."""
    w = PdfWriter()
    simple_document(w, b"first version")
    w.obj(6, b"<< /Title (first) >>")
    w.obj(7, b"<< /Unused true >>")
    w.xref(b"/Root 1 0 R /Info 6 0 R")

    w.stream(4, b"", drawing(b"second version", b"0 0.6 0"))
    w.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 220 200] /Rotate 0"
          b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>")
    w.free(6, 1)
    w.obj(8, b"<< /Title (second (nested)) >>")
    w.xref(b"/Root 1 0 R /Info 8 0 R")

    w.obj(6, b"<< /Title (third) /Author (update chain) >>", gen=1)
    w.free(8, 1)
    w.free(7, 1)
    w.obj(12, b"<< /Orphan 1 >>")
    w.xref(b"/Root 1 0 R /Info 6 1 R")
    return w.data


def everything():
    """CR LF line ends, comments, tabs and an indirect length in one file, in two sections."""
    w = PdfWriter(eol=b"\r\n")
    w.obj(1, b"<<\t/Type /Catalog % the root\r\n/Pages 2 0 R /Metadata 7 0 R\t>>")
    w.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    w.obj(3, b"<< /Type /Page /Parent 2 0 R\f/MediaBox " + PAGE_SIZE +
          b"\r\n/Resources << /Font << /F1 5 0 % reference split\r\nR >> >>\r\n"
          b"/Contents 4 0 R >>")
    w.stream(4, b"", drawing(b"all (at) once").replace(b"\n", b"\r\n"), length=b"6 0 R")
    w.obj(5, FONT)
    w.obj(6, b"%d" % len(drawing(b"all (at) once").replace(b"\n", b"\r\n")))
    w.stream(7, b"/Type /Metadata /Subtype /XML", xmp(b"all"))
    w.xref(b"/Root 1 0 R")
    w.obj(8, b"<< /Title (second section (with parens)) >>", gen=0)
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R /PageLayout /SinglePage >>")
    w.xref(b"/Root 1 0 R /Info 8 0 R")
    return w.data


FILES = {
    "hand-comments": comments,
    "hand-white-space": white_space,
    "hand-strings": strings,
    "hand-image-metadata": image_metadata,
    "hand-indirect-length": indirect_length,
    "hand-crlf": crlf,
    "hand-generations": generations,
    "hand-update-chain": update_chain,
    "hand-everything": everything,
}
