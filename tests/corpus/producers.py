"""Makes the corpus: PDF 1.3 to 2.0 files written by the real producers installed on this machine
(classic tables, object streams and cross-reference streams), copies of some rewritten by qpdf in
both forms, incremental updates appended to some, and the hand-made files.

Each producer is a function (work folder) -> list of file paths; a producer that is not installed
raises Skip with the reason, and the harness reports it instead of failing. What a producer made
is kept in a cache folder under a key of the producer's version and of these sources, so that a
run of the tests does not start TeX again when nothing changed."""

import glob
import hashlib
import importlib.metadata
import os
import re
import shutil
import subprocess
import tempfile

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


def ghostscript_default_level(work):
    """pdfwrite at the level it chooses itself (1.7 in Ghostscript 10)."""
    gs = need("gs")
    made = []
    sources = [os.path.join(HERE, "shapes.ps")]
    lib = ghostscript_lib()
    if lib and os.path.exists(os.path.join(lib, "caption.ps")):
        sources.append(os.path.join(lib, "caption.ps"))
    for source in sources:
        stem = os.path.splitext(os.path.basename(source))[0]
        target = os.path.join(work, "gs-default-%s.pdf" % stem)
        run([gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
             "-sOutputFile=" + target, source])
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


# Three pages of text, a table, a picture drawn with LaTeX's own picture environment,
# links and outlines; \PDFSETUP is replaced by each engine's commands for object streams and the
# PDF version.
LATEX_DOCUMENT = r"""\PDFSETUP
\documentclass{article}
\usepackage{hyperref}
\hypersetup{pdftitle={Corpus (LaTeX)}, pdfauthor={Corpus}}
\begin{document}
\section{Objects}\label{objects}
A file of PDF 1.5 keeps most of its objects in object streams and lists them in a
cross-reference stream. See section~\ref{tables} and \href{https://example.org/}{a link}.
\par\medskip
\begin{tabular}{|l|r|c|}
\hline
Kind & Count & Compressed \\ \hline
catalogue & 1 & yes \\
page & 3 & yes \\
content stream & 3 & no \\ \hline
\end{tabular}
\par\medskip
\setlength{\unitlength}{1mm}
\begin{picture}(80,40)
\put(0,0){\framebox(80,40){}}
\put(5,5){\line(2,1){60}}
\put(40,20){\circle{16}}
\put(40,20){\circle*{4}}
\put(10,30){\vector(1,0){30}}
\put(50,32){\makebox(0,0){stream}}
\end{picture}
\newpage
\section{Tables}\label{tables}
\subsection{Classic}
The classic table lists twenty bytes for every object. \emph{Hybrid} files add a stream.
\subsection{Streams}
Back to section~\ref{objects}.
\newpage
\section{End}
$\sum_{n=1}^{N} n = \frac{N(N+1)}{2}$
\end{document}
"""

LATEX_ENGINES = {
    # pdfTeX: object streams (level 2 leaves only the information dictionary out) and PDF 1.5.
    "pdflatex": "\\pdfobjcompresslevel=2\n\\pdfminorversion=5",
    # LuaTeX: the same, and a PDF 2.0 header.
    "lualatex": "\\pdfvariable objcompresslevel 2\n\\pdfvariable majorversion 2\n"
                "\\pdfvariable minorversion 0",
}


def latex(engine):
    def produce(work):
        program = need(engine)
        folder = os.path.join(work, engine)
        os.makedirs(folder)
        source = os.path.join(folder, "document.tex")
        with open(source, "w") as f:
            f.write(LATEX_DOCUMENT.replace("\\PDFSETUP", LATEX_ENGINES[engine]))
        # Everything TeX caches or configures goes into the work folder, nothing into the home
        # folder or the system's TeX tree; a fixed date makes the file the same on every run.
        environment = dict(os.environ, HOME=folder, TEXMFVAR=os.path.join(folder, "texmf-var"),
                           TEXMFCONFIG=os.path.join(folder, "texmf-config"),
                           TEXMFCACHE=os.path.join(folder, "texmf-var"),
                           SOURCE_DATE_EPOCH="1700000000", FORCE_SOURCE_DATE="1")
        # The second run writes the outlines and references that the first one collected.
        for _ in range(2):
            run([program, "-interaction=nonstopmode", "-halt-on-error", "-no-shell-escape",
                 "document.tex"], cwd=folder, env=environment)
        target = os.path.join(work, engine + ".pdf")
        shutil.move(os.path.join(folder, "document.pdf"), target)
        return [target]
    return produce


def cairo(work):
    """Text, shapes, an image and outlines. (Links are left out: cairo 1.16 lists objects for
    them in its table that it never writes.)"""
    try:
        import cairo as cairo_module
    except ImportError:
        raise Skip("python3-cairo is not installed")
    target = os.path.join(work, "cairo.pdf")
    surface = cairo_module.PDFSurface(target, 240, 200)
    surface.set_metadata(cairo_module.PDF_METADATA_TITLE, "Corpus (cairo)")
    surface.set_metadata(cairo_module.PDF_METADATA_CREATE_DATE, "2024-01-01T00:00:00Z")
    picture = cairo_module.ImageSurface(cairo_module.FORMAT_RGB24, 32, 24)
    data = picture.get_data()
    for y in range(24):
        for x in range(32):
            data[y * picture.get_stride() + x * 4:y * picture.get_stride() + x * 4 + 3] = \
                bytes(((x * 8) % 256, (y * 10) % 256, (x * y) % 256))
    picture.mark_dirty()
    context = cairo_module.Context(surface)
    for page in range(1, 3):
        surface.add_outline(cairo_module.PDF_OUTLINE_ROOT, "Page %d" % page, "page=%d" % page, 0)
        context.set_source_rgb(0.2 * page, 0.4, 0.8)
        context.rectangle(20, 20, 120, 70)
        context.fill()
        context.set_source_rgb(0, 0, 0)
        context.set_line_width(3)
        context.arc(170, 60, 30, 0, 6.2832)
        context.stroke()
        context.select_font_face("Sans")
        context.set_font_size(14)
        context.move_to(20, 130)
        context.show_text("cairo page %d" % page)
        context.save()
        context.translate(160, 120)
        context.scale(2, 2)
        context.set_source_surface(picture, 0, 0)
        context.paint()
        context.restore()
        context.show_page()
    surface.finish()
    return [target]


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


def qpdf_object_stream_copies(work, sources):
    """qpdf's rewriting of files in object streams and a cross-reference stream, one of them also
    linearised (whose two sections are then both streams)."""
    qpdf = need("qpdf")
    made = []
    for source in sources:
        stem = os.path.splitext(os.path.basename(source))[0]
        target = os.path.join(work, "qpdf-objstm-%s.pdf" % stem)
        run([qpdf, "--object-streams=generate", source, target])
        made.append(target)
        if stem in LINEARIZED_OBJECT_STREAMS:
            target = os.path.join(work, "qpdf-objstm-linearized-%s.pdf" % stem)
            run([qpdf, "--object-streams=generate", "--linearize", source, target])
            made.append(target)
    return made


def reference(text, key):
    found = re.search(rb"/" + key + rb"\s+(\d+)\s+(\d+)\s+R", text)
    return (int(found.group(1)), int(found.group(2))) if found else None


def add_updates(source, target, sections):
    """Appends 1 or 2 update sections to `source`, in the form of its newest section (a table or
    a cross-reference stream): the first replaces the catalogue and the first page by copies with
    one more key, adds a new information dictionary and an unused object, and frees the old
    information dictionary; the second reuses the freed number with generation 1 for yet another
    information dictionary and frees the objects the first one added."""
    qpdf = need("qpdf")
    data = open(source, "rb").read()
    classic = has_classic_xref(data)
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

    def end_section(trailer):
        if classic:
            w.xref(trailer)
        else:
            w.xref_stream(w.unused_number(), trailer)

    end_section(b"/Root %d %d R /Info %d 0 R" % (root + (size,)))
    if sections >= 3:
        w.free(size, 1)
        w.free(size + 1, 1)
        if info:
            new_info = (info[0], info[1] + 1)
        else:
            new_info = (w.unused_number(), 0)
        w.obj(new_info[0], b"<< /Title (Updated (twice) 100% done) /Author (corpus) >>",
              gen=new_info[1])
        end_section(b"/Root %d %d R /Info %d %d R" % (root + new_info))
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


def tool_version(*argv):
    """What a producer's program says of its version, or nothing when it is not installed."""
    if not shutil.which(argv[0]):
        return ""
    result = subprocess.run(list(argv), capture_output=True, timeout=60)
    return (result.stdout + result.stderr).decode(errors="replace")


def module_version(*names):
    versions = []
    for name in names:
        try:
            versions.append(importlib.metadata.version(name))
        except importlib.metadata.PackageNotFoundError:
            versions.append("")
    return " ".join(versions)


def library_versions():
    """The versions of the libraries that the programs of the producers load: a new one may
    change what they write."""
    result = subprocess.run(["dpkg-query", "-W", "libcairo2", "libgs10", "libpoppler126"],
                            capture_output=True) if shutil.which("dpkg-query") else None
    return result.stdout.decode(errors="replace") if result else ""


# name, producer, what identifies the producer's version.
PRODUCERS = [
    ("ghostscript", ghostscript, lambda: tool_version("gs", "--version")),
    ("ghostscript-default", ghostscript_default_level, lambda: tool_version("gs", "--version")),
    ("groff", groff, lambda: tool_version("groff", "--version") + tool_version("gs", "--version")),
    ("enscript", enscript,
     lambda: tool_version("enscript", "--version") + tool_version("gs", "--version")),
    ("imagemagick", imagemagick,
     lambda: tool_version("convert", "--version") + tool_version("gs", "--version")),
    ("reportlab", reportlab, lambda: module_version("reportlab", "Pillow")),
    ("matplotlib", matplotlib, lambda: module_version("matplotlib", "numpy")),
    ("pdflatex", latex("pdflatex"), lambda: tool_version("pdflatex", "--version")),
    ("lualatex", latex("lualatex"), lambda: tool_version("lualatex", "--version")),
    ("cairo", cairo, lambda: module_version("pycairo") + library_versions()),
]

# Files that are rewritten by qpdf in the classic form and updated incrementally, when they were
# made; the files in object streams get updates in cross-reference streams.
DERIVED_FROM = ["gs-shapes.pdf", "groff-man.pdf", "reportlab-plain.pdf",
                "matplotlib-compressed.pdf"]
UPDATED_MODERN = ["pdflatex.pdf", "lualatex.pdf"]
# Files that qpdf writes in object streams: every classic file that a producer made.
OBJECT_STREAMS_FROM = ["gs-shapes.pdf", "gs-prfont.pdf", "gs-default-shapes.pdf", "groff-man.pdf",
                       "enscript.pdf", "imagemagick-eps.pdf", "reportlab-plain.pdf",
                       "reportlab-compressed.pdf", "matplotlib-plain.pdf",
                       "matplotlib-compressed.pdf", "cairo.pdf"]
LINEARIZED_OBJECT_STREAMS = ["groff-man", "reportlab-compressed"]

# The files whose bytes make the cache keys: a change to any of them makes everything again.
SOURCES = ["producers.py", "pdfwriter.py", "shapes.ps"]


def sources_digest():
    digest = hashlib.sha256()
    for name in SOURCES:
        with open(os.path.join(HERE, name), "rb") as f:
            digest.update(f.read())
    return digest


def cached(cache, name, producer, version, work):
    """Runs `producer` into the cache unless the cache holds what it made for the same version
    and sources, then copies its files into `work`."""
    if cache is None:
        return producer(work)
    digest = sources_digest()
    digest.update(name.encode() + b"\0" + version().encode())
    folder = os.path.join(cache, "%s-%s" % (name, digest.hexdigest()[:16]))
    listing = os.path.join(folder, "made.txt")
    if not os.path.exists(listing):
        os.makedirs(cache, exist_ok=True)
        staging = tempfile.mkdtemp(prefix=name + ".", dir=cache)
        try:
            made = producer(staging)
            with open(os.path.join(staging, "made.txt"), "w") as f:
                f.write("".join(os.path.relpath(path, staging) + "\n" for path in made))
            for old in glob.glob(os.path.join(cache, name + "-" + "?" * 16)):
                shutil.rmtree(old)
            os.rename(staging, folder)
        finally:
            shutil.rmtree(staging, ignore_errors=True)
    made = []
    with open(listing) as f:
        for line in f.read().splitlines():
            target = os.path.join(work, os.path.basename(line))
            shutil.copyfile(os.path.join(folder, line), target)
            made.append(target)
    return made


def make_all(work, log, cache=None):
    """Returns the list of files made; producers that are missing are logged and skipped.
    `cache` is a folder that keeps what the producers made between runs (none: make all)."""
    made = []
    for name, producer, version in PRODUCERS:
        try:
            made += cached(cache, name, producer, version, work)
        except Skip as reason:
            log("SKIP %s: %s" % (name, reason))
    made += hand_made(work)

    def present(names):
        return [os.path.join(work, n) for n in names if os.path.join(work, n) in made]

    for name, derive, bases in (
            ("qpdf", qpdf_copies, present(DERIVED_FROM)),
            ("qpdf object streams", qpdf_object_stream_copies, present(OBJECT_STREAMS_FROM)),
            ("updates", updates, present(DERIVED_FROM + UPDATED_MODERN))):
        try:
            made += derive(work, bases)
        except Skip as reason:
            log("SKIP %s: %s" % (name, reason))
    return made
