"""A small writer of classic PDF files for the hand-made corpus files and for incremental updates
appended to files that real producers made.

It writes objects and cross-reference sections with correct offsets and nothing else: the caller
chooses every byte of an object's body, so that a file can show the syntax that a test needs
(comments, odd white space, CR LF line ends, generation numbers above 0, indirect lengths).
"""

import re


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

    def raw(self, data):
        self.data += data
        return self

    def obj(self, n, body, gen=0):
        """Appends "n gen obj" EOL body EOL "endobj" EOL and lists it."""
        self.pending[n] = (len(self.data), gen, b"n")
        self.data += b"%d %d obj" % (n, gen) + self.eol + body + self.eol + b"endobj" + self.eol
        return self

    def stream(self, n, entries, payload, gen=0, length=None):
        """A stream object; `length` is the bytes of the /Length value (default: the count)."""
        if length is None:
            length = b"%d" % len(payload)
        body = (b"<< " + entries + b" /Length " + length + b" >>" + self.eol + b"stream" +
                self.eol + payload + self.eol + b"endstream")
        return self.obj(n, body, gen)

    def free(self, n, gen):
        self.pending[n] = (0, gen, b"f")
        return self

    def xref(self, trailer_entries, entry_eol=None):
        """Writes a section for the pending entries (runs of consecutive numbers become
        subsections), its trailer with /Size and /Prev, startxref and %%EOF."""
        if entry_eol is None:
            entry_eol = b"\r\n" if self.eol == b"\r\n" else b" \n"
        if self.prev is None and 0 not in self.pending:
            self.pending[0] = (0, 65535, b"f")
        numbers = sorted(self.pending)
        runs = []
        for n in numbers:
            if runs and runs[-1][0] + runs[-1][1] == n:
                runs[-1][1] += 1
            else:
                runs.append([n, 1])
        offset = len(self.data)
        out = bytearray(b"xref" + self.eol)
        for first, count in runs:
            out += b"%d %d" % (first, count) + self.eol
            for n in range(first, first + count):
                where, gen, kind = self.pending[n]
                out += b"%010d %05d " % (where, gen) + kind + entry_eol
            self.size = max(self.size, first + count)
        out += b"trailer" + self.eol + b"<< /Size %d " % self.size + trailer_entries
        if self.prev is not None:
            out += b" /Prev %d" % self.prev
        out += b" >>" + self.eol + b"startxref" + self.eol + b"%d" % offset + self.eol
        out += b"%%EOF" + self.eol
        self.data += out
        self.prev = offset
        self.pending = {}
        return self

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.data)


def last_startxref(data):
    found = re.findall(rb"startxref\s+(\d+)", bytes(data[-1024:]))
    if not found:
        raise ValueError("no startxref near the end of the file")
    return int(found[-1])


def trailer_size(data):
    """/Size of the newest trailer, which a new section must extend."""
    found = re.findall(rb"/Size\s+(\d+)", bytes(data[last_startxref(data):]))
    if not found:
        raise ValueError("no /Size in the newest trailer")
    return int(found[0])


def has_classic_xref(data):
    at = last_startxref(data)
    return bytes(data[at:at + 4]) == b"xref"
