"""Makes the corpus: PDF 1.3/1.4 files written by the real producers installed on this machine,
copies of some rewritten by qpdf, incremental updates appended to some, and the hand-made files.

Each producer is a function (work folder) -> list of file paths; a producer that is not installed
raises Skip with the reason, and the harness reports it instead of failing."""

import glob
import os
import re
import shutil
import subprocess

import handmade
from pdfwriter import PdfWriter, has_classic_xref

HERE = os.path.dirname(os.path.abspath(__file__))


class Skip(Exception):
    pass


def need(program):
    path = shutil.which(program)
    if not path:
        raise Skip(program + " is not installed")
    return path


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, timeout=120, **kwargs)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(map(str, args)), result.returncode,
                                                  result.stderr.decode(errors="replace")[-500:]))
    return result.stdout


def ghostscript_lib():
    found = sorted(glob.glob("/usr/share/ghostscript/*/lib"))
    return found[-1] if found else None


def ps2pdf(source, target, stdin=None):
    # The output of pdfwrite depends on the date only in the information dictionary and the ID;
    # fixing neither is needed because each run compares a file with its own optimised copy.
    run([need("ps2pdf"), "-dCompatibilityLevel=1.4", source, target], input=stdin)


def ghostscript(work):
    need("ps2pdf")
    made = []
    own = os.path.join(work, "gs-shapes.pdf")
    ps2pdf(os.path.join(HERE, "shapes.ps"), own)
    made.append(own)
    lib = ghostscript_lib()
    if lib:
        # PostScript programs that ghostscript ships and that draw pages on their own.
        for name in ("align", "lines", "caption"):
            source = os.path.join(lib, name + ".ps")
            if os.path.exists(source):
                target = os.path.join(work, "gs-%s.pdf" % name)
                ps2pdf(source, target)
                made.append(target)
        prfont = os.path.join(lib, "prfont.ps")
        if os.path.exists(prfont):
            # A font sample: every glyph of a font, with a font program embedded in the PDF.
            target = os.path.join(work, "gs-prfont.pdf")
            run([need("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                 "-dCompatibilityLevel=1.4", "-sOutputFile=" + target, "-c", "/Courier", "-f",
                 prfont, "-c", "DoFont"])
            made.append(target)
    return made


def man_page_source():
    for name in ("groff", "qpdf", "enscript", "ps2pdf"):
        for path in glob.glob("/usr/share/man/man1/%s.1*" % name):
            data = open(path, "rb").read()
            return subprocess.run(["gzip", "-dc"], input=data, capture_output=True).stdout \
                if path.endswith(".gz") else data
    # No manual pages installed: a small page of our own in the same language.
    return (b'.TH TAMSEL 1 "" "" ""\n.SH NAME\ntamsel \\- makes PDF files smaller\n'
            b".SH SYNOPSIS\n.B tamsel-cli optimise\n.I in.pdf\n.B \\-o\n.I out.pdf\n"
            b".SH DESCRIPTION\n" + b"Keeps only referenced objects. " * 40 + b"\n")


def groff(work):
    need("groff")
    source = man_page_source()
    made = []
    target = os.path.join(work, "groff-man.pdf")
    with open(target, "wb") as out:
        out.write(run(["groff", "-man", "-Tpdf"], input=source))
    made.append(target)
    if shutil.which("ps2pdf"):
        postscript = run(["groff", "-man", "-Tps"], input=source)
        target = os.path.join(work, "groff-ps2pdf.pdf")
        ps2pdf("-", target, stdin=postscript)
        made.append(target)
    return made


def enscript(work):
    need("enscript")
    need("ps2pdf")
    text = os.path.join(HERE, "pdfwriter.py")
    postscript = run(["enscript", "-q", "-2r", "-G", "-Epython", "--color", "-p", "-", text])
    target = os.path.join(work, "enscript.pdf")
    ps2pdf("-", target, stdin=postscript)
    return [target]


def imagemagick(work):
    convert = need("convert")
    made = []
    target = os.path.join(work, "imagemagick.pdf")
    direct = subprocess.run([convert, "-size", "120x90", "gradient:red-blue", "-fill", "white",
                             "-draw", "circle 60,45 60,20", target], capture_output=True)
    if direct.returncode == 0 and os.path.getsize(target) > 0:
        made.append(target)
    else:
        # Debian's ImageMagick policy forbids writing PDF; EPS level 2 is allowed and ghostscript
        # turns it into PDF with ImageMagick's image data.
        print("note: ImageMagick may not write PDF here (%s); using its EPS through ps2pdf" %
              direct.stderr.decode(errors="replace").strip()[:120])
        if os.path.exists(target):
            os.remove(target)
    if shutil.which("ps2pdf"):
        eps = os.path.join(work, "imagemagick.eps")
        result = subprocess.run([convert, "rose:", "-resize", "200%", "eps2:" + eps],
                                capture_output=True)
        if result.returncode == 0 and os.path.getsize(eps) > 0:
            target = os.path.join(work, "imagemagick-eps.pdf")
            run([need("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dEPSCrop",
                 "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.4", "-sOutputFile=" + target, eps])
            made.append(target)
    if not made:
        raise Skip("ImageMagick wrote neither PDF nor EPS")
    return made


def reportlab(work):
    try:
        from reportlab.lib.utils import ImageReader
        from reportlab.pdfgen import canvas
    except ImportError:
        raise Skip("python3-reportlab is not installed")
    from PIL import Image

    picture = Image.new("RGB", (40, 30))
    picture.putdata([((x * 6) % 256, (y * 8) % 256, (x * y) % 256)
                     for y in range(30) for x in range(40)])
    made = []
    for compressed in (False, True):
        target = os.path.join(work, "reportlab-%s.pdf" % ("compressed" if compressed else "plain"))
        c = canvas.Canvas(target, pagesize=(300, 300), pageCompression=1 if compressed else 0,
                          invariant=1)
        c.setTitle("Report (with nested) parentheses")
        c.setAuthor("Corpus")
        c.setSubject("reportlab " + ("compressed" if compressed else "plain"))
        for page in range(1, 4):
            c.bookmarkPage("p%d" % page)
            c.addOutlineEntry("Page %d" % page, "p%d" % page, level=0)
            c.setFont("Helvetica", 16)
            c.drawString(30, 260, "Page %d (of 3)" % page)
            c.setFillColorRGB(0.2 * page, 0.5, 0.8)
            c.rect(30, 120, 120, 100, fill=1)
            c.drawImage(ImageReader(picture), 170, 120, width=100, height=75)
            c.showPage()
        c.save()
        made.append(target)
    return made


def matplotlib(work):
    try:
        import matplotlib as mpl
        mpl.use("pdf")
        import matplotlib.pyplot as plt
    except ImportError:
        raise Skip("python3-matplotlib is not installed")
    made = []
    for compressed in (False, True):
        target = os.path.join(work, "matplotlib-%s.pdf" % ("compressed" if compressed else "plain"))
        with mpl.rc_context({"pdf.compression": 6 if compressed else 0}):
            fig, (left, right) = plt.subplots(1, 2, figsize=(4, 2))
            left.plot([0, 1, 2, 3], [3, 1, 2, 0], marker="o")
            left.set_title("Lines (a)")
            right.imshow([[x * y for x in range(8)] for y in range(8)])
            fig.savefig(target, metadata={"Title": "A plot", "Author": "Corpus",
                                          "CreationDate": None})
            plt.close(fig)
        made.append(target)
    return made


def qpdf_copies(work, sources):
    """qpdf's rewriting of a few files: plain (no object streams, version 1.4) and linearised."""
    qpdf = need("qpdf")
    made = []
    for source in sources:
        stem = os.path.splitext(os.path.basename(source))[0]
        for mode, extra in (("plain", []), ("linearized", ["--linearize"])):
            target = os.path.join(work, "qpdf-%s-%s.pdf" % (mode, stem))
            run([qpdf, "--object-streams=disable", "--force-version=1.4"] + extra +
                [source, target])
            made.append(target)
    return made


def reference(text, key):
    found = re.search(rb"/" + key + rb"\s+(\d+)\s+(\d+)\s+R", text)
    return (int(found.group(1)), int(found.group(2))) if found else None


def add_updates(source, target, sections):
    """Appends 1 or 2 update sections to `source`: the first replaces the catalogue and the first
    page by copies with one more key, adds a new information dictionary and an unused object, and
    frees the old information dictionary; the second reuses the freed number with generation 1
    for yet another information dictionary and frees the objects the first one added."""
    qpdf = need("qpdf")
    data = open(source, "rb").read()
    if not has_classic_xref(data):
        raise RuntimeError(source + " has no classic cross-reference table")
    trailer = run([qpdf, "--show-object=trailer", source])
    root = reference(trailer, b"Root")
    info = reference(trailer, b"Info")
    pages = run([qpdf, "--show-pages", source])
    first_page = tuple(map(int, re.search(rb"page 1: (\d+) (\d+) R", pages).groups()))

    def show(number):
        return run([qpdf, "--show-object=%d,%d" % number, source]).strip()

    w = PdfWriter(start=data)
    size = w.size
    catalog = show(root)
    w.obj(root[0], catalog[:-2].rstrip() + b" /PageLayout /OneColumn >>", gen=root[1])
    page = show(first_page)
    w.obj(first_page[0], page[:-2].rstrip() + b" /CorpusNote (replaced page) >>",
          gen=first_page[1])
    w.obj(size, b"<< /Title (Updated (once)) /Producer (corpus update) >>")
    w.obj(size + 1, b"<< /Unused (added, then freed) >>")
    if info:
        w.free(info[0], info[1] + 1)
    w.xref(b"/Root %d %d R /Info %d 0 R" % (root + (size,)))
    if sections >= 3:
        w.free(size, 1)
        w.free(size + 1, 1)
        if info:
            new_info = (info[0], info[1] + 1)
        else:
            new_info = (size + 2, 0)
        w.obj(new_info[0], b"<< /Title (Updated (twice) 100% done) /Author (corpus) >>",
              gen=new_info[1])
        w.xref(b"/Root %d %d R /Info %d %d R" % (root + new_info))
    w.save(target)
    return target


def updates(work, sources):
    made = []
    for source in sources:
        stem = os.path.splitext(os.path.basename(source))[0]
        for sections in (2, 3):
            made.append(add_updates(source, os.path.join(work, "update%d-%s.pdf" %
                                                         (sections, stem)), sections))
    return made


def hand_made(work):
    made = []
    for name, make in handmade.FILES.items():
        target = os.path.join(work, name + ".pdf")
        with open(target, "wb") as f:
            f.write(make())
        made.append(target)
    return made


PRODUCERS = [
    ("ghostscript", ghostscript),
    ("groff", groff),
    ("enscript", enscript),
    ("imagemagick", imagemagick),
    ("reportlab", reportlab),
    ("matplotlib", matplotlib),
    ("hand-made", hand_made),
]

# Files that are rewritten by qpdf and updated incrementally, when they were made.
DERIVED_FROM = ["gs-shapes.pdf", "groff-man.pdf", "reportlab-plain.pdf",
                "matplotlib-compressed.pdf"]


def make_all(work, log):
    """Returns the list of files made; producers that are missing are logged and skipped."""
    made = []
    for name, producer in PRODUCERS:
        try:
            made += producer(work)
        except Skip as reason:
            log("SKIP %s: %s" % (name, reason))
    bases = [os.path.join(work, n) for n in DERIVED_FROM if os.path.join(work, n) in made]
    for name, derive in (("qpdf", qpdf_copies), ("updates", updates)):
        try:
            made += derive(work, bases)
        except Skip as reason:
            log("SKIP %s: %s" % (name, reason))
    return made
