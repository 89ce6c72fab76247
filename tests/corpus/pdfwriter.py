"""A small writer of PDF files for the hand-made corpus files and for incremental updates
appended to files that real producers made.

It writes objects, object streams and cross-reference sections (tables, streams, or both in a
hybrid section) with correct offsets and nothing else: the caller chooses every byte of an
object's body, so that a file can show the syntax that a test needs (comments, odd white space,
CR LF line ends, generation numbers above 0, indirect lengths, unusual field widths).
"""

import re
import zlib

# The kinds of pending entries: in use at an offset, free, or at an index in an object stream.
IN_USE, FREE, COMPRESSED = b"n", b"f", b"c"


class PdfWriter:
    """Appends objects and cross-reference sections to a byte buffer."""

    def __init__(self, version="1.4", eol=b"\n", start=None):
        self.eol = eol
        if start is None:
            self.data = bytearray(b"%PDF-" + version.encode() + eol + b"%\xe2\xe3\xcf\xd3" + eol)
            self.prev = None
            self.size = 1
        else:
            # An incremental update: new sections follow the existing bytes and point back at
            # the file's newest section.
            self.data = bytearray(start)
            if not self.data.endswith((b"\n", b"\r")):
                self.data += eol
            self.prev = last_startxref(start)
            self.size = trailer_size(start)
        self.pending = {}

    def unused_number(self):
        """A number that no section and no pending entry has used."""
        return max([self.size] + [n + 1 for n in self.pending])

    def raw(self, data):
        self.data += data
        return self

    def obj(self, n, body, gen=0):
        """Appends "n gen obj" EOL body EOL "endobj" EOL and lists it."""
        self.pending[n] = (len(self.data), gen, IN_USE)
        self.data += b"%d %d obj" % (n, gen) + self.eol + body + self.eol + b"endobj" + self.eol
        return self

    def stream(self, n, entries, payload, gen=0, length=None):
        """A stream object; `length` is the bytes of the /Length value (default: the count)."""
        if length is None:
            length = b"%d" % len(payload)
        body = (b"<< " + entries + b" /Length " + length + b" >>" + self.eol + b"stream" +
                self.eol + payload + self.eol + b"endstream")
        return self.obj(n, body, gen)

    def object_stream(self, n, objects, extends=None, deflate=True):
        """Object stream `n` holding `objects`, a list of (number, body); each is listed at its
        index in the stream. `extends` names the object stream that this one extends."""
        offsets, bodies = [], b""
        for number, body in objects:
            offsets.append(len(bodies))
            bodies += body + b"\n"
        header = b" ".join(b"%d %d" % (number, at) for (number, _), at in zip(objects, offsets))
        header += b"\n"
        payload = header + bodies
        entries = b"/Type /ObjStm /N %d /First %d" % (len(objects), len(header))
        if extends is not None:
            entries += b" /Extends %d 0 R" % extends
        if deflate:
            payload = zlib.compress(payload)
            entries += b" /Filter /FlateDecode"
        self.stream(n, entries, payload)
        for index, (number, _) in enumerate(objects):
            self.pending[number] = (n, index, COMPRESSED)
        return self

    def free(self, n, gen):
        self.pending[n] = (0, gen, FREE)
        return self

    def _runs(self, numbers):
        runs = []
        for n in sorted(numbers):
            if runs and runs[-1][0] + runs[-1][1] == n:
                runs[-1][1] += 1
            else:
                runs.append([n, 1])
        return runs

    def _end_section(self, offset):
        self.data += b"startxref" + self.eol + b"%d" % offset + self.eol + b"%%EOF" + self.eol
        self.prev = offset
        self.pending = {}

    def _table(self, entries, entry_eol):
        out = bytearray(b"xref" + self.eol)
        for first, count in self._runs(entries):
            out += b"%d %d" % (first, count) + self.eol
            for n in range(first, first + count):
                where, gen, kind = entries[n]
                out += b"%010d %05d " % (where, gen) + kind + entry_eol
            self.size = max(self.size, first + count)
        return out

    def xref(self, trailer_entries, entry_eol=None):
        """Writes a section for the pending entries (runs of consecutive numbers become
        subsections), its trailer with /Size and /Prev, startxref and %%EOF."""
        if entry_eol is None:
            entry_eol = b"\r\n" if self.eol == b"\r\n" else b" \n"
        if self.prev is None and 0 not in self.pending:
            self.pending[0] = (0, 65535, FREE)
        if any(kind == COMPRESSED for _, _, kind in self.pending.values()):
            raise ValueError("a table cannot list objects in object streams")
        offset = len(self.data)
        out = self._table(self.pending, entry_eol)
        out += b"trailer" + self.eol + b"<< /Size %d " % self.size + trailer_entries
        if self.prev is not None:
            out += b" /Prev %d" % self.prev
        out += b" >>" + self.eol
        self.data += out
        self._end_section(offset)
        return self

    def hybrid_xref(self, stream_number, trailer_entries):
        """Two sections as hybrid-reference files have them: a main table that lists the objects
        in object streams as free and never to be reused, and an update table whose trailer
        names by /XRefStm cross-reference stream `stream_number`, which lists them where they
        are. A reader of PDF 1.4 never sees them; a newer one finds them in the stream before
        it reaches the free entries."""
        self.size = max(self.size, max(self.pending) + 1, stream_number + 1)
        hidden = {n: e for n, e in self.pending.items() if e[2] == COMPRESSED}
        stream_at = len(self.data)
        self._xref_stream_object(stream_number, hidden, b"", (1, 4, 2), predictor=False,
                                 chained=False)
        stream_entry = self.pending.pop(stream_number)
        for n in hidden:
            self.pending[n] = (0, 65535, FREE)
        self.xref(trailer_entries)
        self.pending[stream_number] = stream_entry
        return self.xref(trailer_entries + b" /XRefStm %d" % stream_at)

    def xref_stream(self, n, trailer_entries, widths=None, predictor=True, deflate=True):
        """Writes the pending entries and its own as cross-reference stream `n`, the trailer
        entries in its dictionary, then startxref and %%EOF. `widths` are the /W field widths
        (the narrowest that fit by default); a type field of width 0 means every entry is in
        use at an offset, and object 0 is then left out. `predictor` applies the PNG Up
        predictor to the rows before deflating."""
        offset = len(self.data)
        self.pending[n] = (offset, 0, IN_USE)
        if self.prev is None and 0 not in self.pending and (widths is None or widths[0] > 0):
            self.pending[0] = (0, 65535, FREE)
        self._xref_stream_object(n, self.pending, trailer_entries, widths, predictor, deflate)
        self._end_section(offset)
        return self

    def _xref_stream_object(self, n, entries, trailer_entries, widths, predictor, deflate=True,
                            chained=True):
        rows = []
        for number in sorted(entries):
            where, gen, kind = entries[number]
            if kind == IN_USE:
                rows.append((1, where, gen))
            elif kind == FREE:
                rows.append((0, where, gen))
            else:
                rows.append((2, where, gen))  # object stream number, index in it
        if widths is None:
            widths = (1, width_of(max(r[1] for r in rows)), width_of(max(r[2] for r in rows)))
        table = bytearray()
        for row in rows:
            for value, width, default in zip(row, widths, (1, 0, 0)):
                if width == 0:
                    if value != default:
                        raise ValueError("%d cannot be left to the default %d" % (value, default))
                    continue
                table += value.to_bytes(width, "big")  # OverflowError when it does not fit
        columns = sum(widths)
        entries_text = b"/Type /XRef /W [%d %d %d]" % tuple(widths)
        runs = self._runs(entries)
        self.size = max(self.size, runs[-1][0] + runs[-1][1])
        if runs != [[0, self.size]]:
            entries_text += b" /Index [" + b" ".join(b"%d %d" % tuple(r) for r in runs) + b"]"
        entries_text += b" /Size %d" % self.size
        if self.prev is not None and chained:
            entries_text += b" /Prev %d" % self.prev
        if trailer_entries:
            entries_text += b" " + trailer_entries
        if predictor:
            table = up_predicted(table, columns)
            entries_text += b" /DecodeParms << /Predictor 12 /Columns %d >>" % columns
        if deflate:
            table = zlib.compress(bytes(table))
            entries_text += b" /Filter /FlateDecode"
        self.stream(n, entries_text, bytes(table))

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.data)


def width_of(value):
    """Bytes needed for `value` in a cross-reference stream field (at least one)."""
    return max(1, (value.bit_length() + 7) // 8)


def up_predicted(table, columns):
    """Rows of `columns` bytes, each led by PNG filter type 2 (Up) and holding the difference to
    the row above."""
    out = bytearray()
    above = bytes(columns)
    for start in range(0, len(table), columns):
        row = table[start:start + columns]
        out.append(2)
        out += bytes((b - a) & 0xFF for a, b in zip(above, row))
        above = row
    return out


def last_startxref(data):
    found = re.findall(rb"startxref\s+(\d+)", bytes(data[-1024:]))
    if not found:
        raise ValueError("no startxref near the end of the file")
    return int(found[-1])


def trailer_size(data):
    """/Size of the newest trailer or cross-reference stream, which a new section must extend."""
    found = re.findall(rb"/Size\s+(\d+)", bytes(data[last_startxref(data):]))
    if not found:
        raise ValueError("no /Size in the newest trailer")
    return int(found[0])


def has_classic_xref(data):
    at = last_startxref(data)
    return bytes(data[at:at + 4]) == b"xref"
