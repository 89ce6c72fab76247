"""Hand-made files that show the syntax real producers rarely write but the format allows: comments
between and inside objects, tabs, form feeds and NUL as white space, nested parentheses in strings,
metadata streams on images, indirect /Length, CR LF line ends, generation numbers above 0, and an
update chain that replaces, frees and adds objects; and the structures of PDF 1.5 and later:
cross-reference streams with and without a predictor and with unusual field widths, object
streams (one extending another), a hybrid section, and update chains that mix tables and
streams. Every file draws something, so that a lost object or a mangled reference shows in the
rendered page."""

import zlib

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


# --- PDF 1.5 and later ---------------------------------------------------------------------------

FILE_ID = b"/ID [<0123456789abcdef0123456789abcdef> <fedcba9876543210fedcba9876543210>]"


def page_objects(label, colour=b"1 0 0", media_box=PAGE_SIZE):
    """The bodies of catalogue 1, pages 2, page 3 and font 5, for object streams, and the
    contents of stream 4, which cannot go into one."""
    bodies = [
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox " + media_box +
            b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>"),
        (5, FONT),
    ]
    return bodies, drawing(label, colour)


def xref_stream_predictor():
    """What pdfTeX and qpdf write: an object stream and a cross-reference stream whose rows
    go through the PNG Up predictor."""
    w = PdfWriter(version="1.5")
    bodies, contents = page_objects(b"xref stream, PNG predictor")
    w.stream(4, b"/Filter /FlateDecode", zlib.compress(contents))
    w.object_stream(6, bodies + [(7, b"<< /Title (in an object stream) >>")])
    w.xref_stream(8, b"/Root 1 0 R /Info 7 0 R " + FILE_ID, predictor=True)
    return w.data


def xref_stream_plain():
    """A deflated cross-reference stream without a predictor, and an object stream without
    any filter."""
    w = PdfWriter(version="1.6")
    bodies, contents = page_objects(b"no predictor, no filter", b"0 0.5 0")
    w.object_stream(6, bodies, deflate=False)
    w.stream(4, b"", contents)
    w.xref_stream(7, b"/Root 1 0 R", predictor=False)
    return w.data


def xref_stream_wide_fields():
    """Field widths [1 4 2], an unfiltered stream, a gap of free numbers and a PDF 2.0 header."""
    w = PdfWriter(version="2.0")
    bodies, contents = page_objects(b"widths 1 4 2, PDF 2.0", b"0 0 1")
    w.stream(4, b"", contents)
    w.free(6, 1)
    w.free(7, 2)
    w.object_stream(10, bodies + [(9, b"<< /Title (widths 1 4 2) >>")])
    w.xref_stream(11, b"/Root 1 0 R /Info 9 0 R " + FILE_ID, widths=(1, 4, 2), predictor=False,
                  deflate=False)
    return w.data


def xref_stream_no_type_field():
    """Field widths [0 3 1]: no type field, so every entry is an object at an offset and the
    stream's /Index leaves out object 0."""
    w = PdfWriter(version="1.5")
    simple_document(w, b"widths 0 3 1")
    w.xref_stream(6, b"/Root 1 0 R", widths=(0, 3, 1), predictor=True)
    return w.data


def object_stream_extends():
    """Two object streams, the second extending the first; the contents' /Length is an object
    inside the second."""
    w = PdfWriter(version="1.5")
    bodies, contents = page_objects(b"extends (two object streams)", b"0.6 0.2 0.6")
    w.stream(4, b"", contents, length=b"8 0 R")
    w.object_stream(6, bodies[:2])
    w.object_stream(7, bodies[2:] + [(8, b"%d" % len(contents))], extends=6)
    w.xref_stream(9, b"/Root 1 0 R", predictor=True)
    return w.data


def hybrid():
    """A hybrid-reference file: the font and the information dictionary are in an object
    stream that only the cross-reference stream named by /XRefStm lists; the main table lists
    them as free."""
    w = PdfWriter(version="1.5")
    bodies, contents = page_objects(b"hybrid section", b"0.9 0.5 0")
    w.obj(1, bodies[0][1])
    w.obj(2, bodies[1][1])
    w.obj(3, bodies[2][1])
    w.stream(4, b"", contents)
    w.object_stream(6, [bodies[3], (7, b"<< /Title (hidden from the table) >>")])
    w.hybrid_xref(8, b"/Root 1 0 R /Info 7 0 R " + FILE_ID)
    return w.data


def update_table_then_stream():
    """A classic file of PDF 1.4 and an update in a cross-reference stream that replaces the
    catalogue (which now asks for PDF 1.5), the page and the contents, and adds an object
    stream."""
    w = PdfWriter(version="1.4")
    simple_document(w, b"first version")
    w.obj(6, b"<< /Title (first) >>")
    w.xref(b"/Root 1 0 R /Info 6 0 R")
    bodies, contents = page_objects(b"stream update", b"0 0.6 0", b"[0 0 220 200]")
    w.stream(4, b"", contents)
    w.object_stream(7, [(1, b"<< /Type /Catalog /Pages 2 0 R /Version /1.5 >>"), bodies[2],
                        (8, b"<< /Title (second, in an object stream) >>")])
    w.free(6, 1)
    w.xref_stream(9, b"/Root 1 0 R /Info 8 0 R", predictor=True)
    return w.data


def update_stream_then_table():
    """A file of object streams and a cross-reference stream, and an update in a classic table
    that takes the catalogue out of its object stream, frees the information dictionary and
    adds another."""
    w = PdfWriter(version="1.5")
    bodies, contents = page_objects(b"table update")
    w.stream(4, b"", contents)
    w.object_stream(6, bodies + [(7, b"<< /Title (first) >>")])
    w.xref_stream(8, b"/Root 1 0 R /Info 7 0 R " + FILE_ID, predictor=True)
    w.obj(1, b"<< /Type /Catalog /Pages 2 0 R /PageLayout /OneColumn >>")
    w.free(7, 1)
    w.obj(9, b"<< /Title (second, in the table) >>")
    w.xref(b"/Root 1 0 R /Info 9 0 R " + FILE_ID)
    return w.data


def stream_update_chain():
    """Three sections in cross-reference streams: the second moves the page into a new object
    stream and frees an object of the first; the third frees the second's information
    dictionary, reuses a freed number with generation 1 outside any object stream, and replaces
    the contents."""
    w = PdfWriter(version="1.5")
    bodies, contents = page_objects(b"first version")
    w.stream(4, b"", contents)
    w.object_stream(6, bodies + [(7, b"<< /Title (first) >>"), (8, b"<< /Unused true >>")])
    w.xref_stream(9, b"/Root 1 0 R /Info 7 0 R", predictor=True)

    w.object_stream(10, [(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 220 200]"
                             b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>"),
                         (11, b"<< /Title (second (nested)) >>")])
    w.free(8, 1)
    w.xref_stream(12, b"/Root 1 0 R /Info 11 0 R", predictor=False)

    w.stream(4, b"", drawing(b"third version", b"0 0 0.8"))
    w.obj(8, b"<< /Title (third, generation 1) /Author (update chain) >>", gen=1)
    w.free(11, 1)
    w.xref_stream(13, b"/Root 1 0 R /Info 8 1 R", widths=(1, 3, 2), predictor=True)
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
    "hand-xref-stream-predictor": xref_stream_predictor,
    "hand-xref-stream-plain": xref_stream_plain,
    "hand-xref-stream-wide-fields": xref_stream_wide_fields,
    "hand-xref-stream-no-type-field": xref_stream_no_type_field,
    "hand-object-stream-extends": object_stream_extends,
    "hand-hybrid": hybrid,
    "hand-update-table-then-stream": update_table_then_stream,
    "hand-update-stream-then-table": update_stream_then_table,
    "hand-stream-update-chain": stream_update_chain,
}
