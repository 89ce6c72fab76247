#!/usr/bin/python3
"""Optimises every file of the producer corpus with tamsel-cli and checks the result against the
input with independent tools: qpdf --check finds no error, pdfinfo gives the same page count and
document information, every page rendered by pdftoppm at 50 dpi is identical pixel for pixel, the
input is left as it was, and the trailer's /ID stays.

Every file is optimised with the default (--object-streams=preserve), whose output must not be
larger than the input and must keep the input's form: one cross-reference stream and object
streams when the input had either, one classic table otherwise. Files with object streams or
cross-reference streams are also written with --object-streams=generate (the modern form, PDF 1.5
at least) and --object-streams=disable (one classic table, no object streams), and so are a few
classic files with generate. The form of an output is read from its bytes and from qpdf, never
from tamsel's own reader; `tamsel-cli info --json` of each input must agree with them.

Every file is also optimised with --max, whose output must pass qpdf --check without a warning,
be in the modern form, be smaller than the default's output, and be no larger than what qpdf
writes at its strongest lossless setting (object streams, Flate data recompressed at level 9).

Usage: run_corpus.py --cli PATH/tamsel-cli --work FOLDER [--cache FOLDER] [--only SUBSTRING]
                     [--jobs N]
Exit status 0 when every file passed (missing producers are skipped with a message)."""

import argparse
import concurrent.futures
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import producers  # noqa: E402

# pdfinfo lines that the optimiser is expected to change; the version is checked on its own.
PDFINFO_CHANGES = ("File size:", "Optimized:", "Metadata Stream:", "PDF version:")

# The runs of tamsel-cli: the default (preserve) for every file, the other two for files that
# have object streams or cross-reference streams and for the classic files named here.
DEFAULT, GENERATE, DISABLE, MAX = "preserve (default)", "generate", "disable", "max"
GENERATED_TOO = {"gs-shapes", "gs-default-shapes", "groff-man", "reportlab-compressed", "cairo",
                 "hand-update-chain", "hand-generations", "hand-indirect-length",
                 "update3-groff-man"}

# qpdf's strongest lossless setting, the size that every --max output must not exceed.
QPDF_STRONGEST = ["qpdf", "--object-streams=generate", "--recompress-flate",
                  "--compression-level=9"]


class Failure(Exception):
    pass


def run(args, timeout=300):
    return subprocess.run(args, capture_output=True, timeout=timeout)


def text(result):
    return (result.stdout + result.stderr).decode(errors="replace").strip()


def qpdf_check(path):
    """Exit status of qpdf --check (0 clean, 3 warnings, 2 errors) and its text."""
    result = run(["qpdf", "--check", path])
    return result.returncode, text(result)


def pdfinfo(path):
    """pdfinfo's lines that must stay, and the PDF version it reports (header or catalogue)."""
    result = run(["pdfinfo", path])
    if result.returncode != 0:
        raise Failure("pdfinfo cannot read %s: %s" % (path, result.stderr.decode(errors="replace")))
    lines = result.stdout.decode(errors="replace").splitlines()
    version = next((line.split()[-1] for line in lines if line.startswith("PDF version:")), "")
    return [line for line in lines if not line.startswith(PDFINFO_CHANGES)], version_number(version)


def version_number(version):
    major, _, minor = version.partition(".")
    return (int(major), int(minor or 0)) if major.isdigit() else (0, 0)


def render(path, prefix):
    result = run(["pdftoppm", "-r", "50", path, prefix])
    if result.returncode != 0:
        raise Failure("pdftoppm failed on %s: %s" % (path, result.stderr.decode(errors="replace")))
    return sorted(glob.glob(prefix + "*.ppm"))


def fingerprint(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest(), os.stat(path).st_mtime_ns


# --- the structure of a file, read from its bytes ------------------------------------------------

def xref_kinds(path):
    """The kind of every cross-reference section, newest first, found by following startxref and
    /Prev: "table", "stream", or "hybrid" (a table whose trailer names a stream by /XRefStm)."""
    with open(path, "rb") as f:
        data = f.read()
    found = re.findall(rb"startxref\s+(\d+)", data[-1024:])
    if not found:
        raise Failure("%s has no startxref" % os.path.basename(path))
    kinds, seen, offset = [], set(), int(found[-1])
    while offset is not None and offset not in seen and len(kinds) < 1000:
        seen.add(offset)
        if data[offset:offset + 4] == b"xref":
            end = data.find(b"startxref", offset)
            trailer = data[data.find(b"trailer", offset):end if end >= 0 else len(data)]
            kinds.append("hybrid" if re.search(rb"/XRefStm\s+\d+", trailer) else "table")
        elif re.match(rb"\d+\s+\d+\s+obj\b", data[offset:offset + 40]):
            end = data.find(b"stream", offset)
            trailer = data[offset:end if end >= 0 else len(data)]
            if not re.search(rb"/Type\s*/XRef\b", trailer):
                raise Failure("startxref or /Prev points at an object that is not a "
                              "cross-reference stream, at %d" % offset)
            kinds.append("stream")
        else:
            raise Failure("startxref or /Prev points at neither a table nor a stream, at %d" %
                          offset)
        previous = re.search(rb"/Prev\s+(\d+)", trailer)
        offset = int(previous.group(1)) if previous else None
    return kinds


def object_streams(path):
    """The object streams that qpdf finds objects in, through the entries in effect."""
    result = run(["qpdf", "--show-xref", path])
    return set(re.findall(r"compressed; stream = (\d+)", result.stdout.decode(errors="replace")))


def trailer_id(path):
    result = run(["qpdf", "--show-object=trailer", path])
    found = re.search(r"/ID\s*\[(.*?)\]", result.stdout.decode(errors="replace"))
    return " ".join(found.group(1).split()) if found else None


class Structure:
    """What the checks need to know of a file's form."""

    def __init__(self, path):
        self.kinds = xref_kinds(path)
        self.object_streams = object_streams(path)
        self.id = trailer_id(path)

    @property
    def modern(self):
        return bool(self.object_streams) or any(k != "table" for k in self.kinds)


# --- the checks ---------------------------------------------------------------------------------

def check_info(cli, source, structure):
    """tamsel-cli info --json must see the sections and object streams that the bytes and qpdf
    show."""
    result = run([cli, "info", "--json", source])
    if result.returncode != 0:
        raise Failure("tamsel-cli info exited with %d: %s" % (result.returncode, text(result)))
    info = json.loads(result.stdout.decode(errors="replace").splitlines()[0])
    if info.get("xrefKinds") != structure.kinds:
        raise Failure("tamsel-cli info gives xrefKinds %s; the file has %s" %
                      (info.get("xrefKinds"), structure.kinds))
    if info.get("objectStreams") != len(structure.object_streams):
        raise Failure("tamsel-cli info gives objectStreams %s; qpdf finds %d" %
                      (info.get("objectStreams"), len(structure.object_streams)))


def linearized(path):
    """True when the file's first object is a linearization parameter dictionary."""
    with open(path, "rb") as file:
        return b"/Linearized" in file.read(1024)


def check_form(mode, source, source_structure, in_version, target, out_version):
    """The output's sections, object streams, version and /ID against what the mode asks. The
    strongest mode keeps a linearized input linearized: two cross-reference streams, first-page
    and main, that qpdf's linearization check must pass."""
    out = Structure(target)
    modern = mode in (GENERATE, MAX) or (mode == DEFAULT and source_structure.modern)
    if modern:
        if mode == MAX and linearized(source):
            if out.kinds != ["stream", "stream"]:
                raise Failure("expected a linearized file's two cross-reference streams, found %s"
                              % out.kinds)
            check = run(["qpdf", "--check-linearization", target])
            if check.returncode != 0 or b"no linearization errors" not in check.stdout:
                raise Failure("qpdf --check-linearization of the output:\n%s" % text(check))
        elif out.kinds != ["stream"]:
            raise Failure("expected one cross-reference stream, found %s" % out.kinds)
        if not out.object_streams:
            raise Failure("expected object streams, qpdf finds none")
        if out_version < max(in_version, (1, 5)):
            raise Failure("version %d.%d in the modern form of a file of %d.%d" %
                          (out_version + in_version))
    else:
        if out.kinds != ["table"]:
            raise Failure("expected one classic table, found %s" % out.kinds)
        if out.object_streams:
            raise Failure("expected no object streams, qpdf finds %s" %
                          sorted(out.object_streams))
        if out_version != in_version:
            raise Failure("version %d.%d, the input's is %d.%d" % (out_version + in_version))
    if source_structure.id is not None and out.id != source_structure.id:
        raise Failure("trailer /ID %s, the input's is %s" % (out.id, source_structure.id))
    return out


def optimise(cli, mode, source, out_dir, name):
    folder = os.path.join(out_dir, mode.split()[0])
    os.makedirs(folder)
    target = os.path.join(folder, name + ".pdf")
    option = {DEFAULT: [], MAX: ["--max"]}.get(mode, ["--object-streams=" + mode])
    started = time.monotonic()
    result = run([cli, "optimise", "--quiet"] + option + [source, "-o", target])
    seconds = time.monotonic() - started
    if result.returncode != 0:
        raise Failure("tamsel-cli exited with %d: %s" % (result.returncode, text(result)))
    leftovers = sorted(set(os.listdir(folder)) - {name + ".pdf"})
    if leftovers:
        raise Failure("files left in the output folder: %s" % leftovers)
    return target, seconds


def check_mode(cli, mode, source, out_dir, name, expected):
    """Runs one mode on one file and compares the output with what the input gave."""
    target, seconds = optimise(cli, mode, source, out_dir, name)
    out_status, out_text = qpdf_check(target)
    # The smallest form is written from scratch: nothing in it may earn even a warning.
    allowed = (0,) if mode == MAX else (0, expected["qpdf status"])
    if out_status not in allowed:
        raise Failure("qpdf --check of the output exits with %d (input: %d):\n%s" %
                      (out_status, expected["qpdf status"], out_text[-1500:]))
    out_info, out_version = pdfinfo(target)
    if out_info != expected["pdfinfo"]:
        diff = [("- " + a, "+ " + b) for a, b in zip(expected["pdfinfo"], out_info) if a != b]
        raise Failure("pdfinfo differs: %s" % (diff or (expected["pdfinfo"], out_info)))
    check_form(mode, source, expected["structure"], expected["version"], target, out_version)

    out_pages = render(target, os.path.join(os.path.dirname(target), "out"))
    if len(out_pages) != len(expected["pages"]):
        raise Failure("rendered %d pages of the input and %d of the output" %
                      (len(expected["pages"]), len(out_pages)))
    for page, (a, b) in enumerate(zip(expected["pages"], out_pages), start=1):
        with open(a, "rb") as fa, open(b, "rb") as fb:
            if fa.read() != fb.read():
                raise Failure("page %d renders differently" % page)
    for page in out_pages:
        os.remove(page)

    in_size, out_size = os.path.getsize(source), os.path.getsize(target)
    if mode == DEFAULT and out_size > in_size:
        raise Failure("the output (%d bytes) is larger than the input (%d bytes)" %
                      (out_size, in_size))
    return out_size, seconds


def qpdf_strongest_size(source, out_dir, name):
    """The size of qpdf's output at its strongest lossless setting (it exits with 3 when it wrote
    the file with warnings); linearized, like --max's, for a linearized input."""
    target = os.path.join(out_dir, "qpdf-strongest", name + ".pdf")
    os.makedirs(os.path.dirname(target))
    command = QPDF_STRONGEST + (["--linearize"] if linearized(source) else [])
    result = run(command + [source, target])
    if result.returncode not in (0, 3):
        raise Failure("%s exited with %d: %s" % (" ".join(QPDF_STRONGEST), result.returncode,
                                                 text(result)[-500:]))
    return os.path.getsize(target)


def check_max_sizes(sizes, source, out_dir, name):
    """--max against the default run and against qpdf at its strongest; returns the log text."""
    qpdf_size = qpdf_strongest_size(source, out_dir, name)
    failures = []
    # The default run drops linearization, which --max keeps: only a plain input's compare.
    if DEFAULT in sizes and not linearized(source) and sizes[MAX] >= sizes[DEFAULT]:
        failures.append("[max] %d bytes, %s the default's %d bytes" % (
            sizes[MAX], "as large as" if sizes[MAX] == sizes[DEFAULT] else "larger than",
            sizes[DEFAULT]))
    if sizes[MAX] > qpdf_size:
        failures.append("[max] %d bytes, larger than qpdf's strongest setting: %d bytes" %
                        (sizes[MAX], qpdf_size))
    return failures, qpdf_size


def check_file(cli, source, out_dir):
    """Runs one file through the optimiser in every mode it gets and every check; returns a line
    for the log and the sizes of the input, the default, --max and qpdf's strongest output. A
    failing mode fails the file but the other modes still run."""
    name = os.path.splitext(os.path.basename(source))[0]
    in_status, in_text = qpdf_check(source)
    if in_status == 2:
        raise Failure("the input itself fails qpdf --check (a fault of the corpus maker):\n" +
                      in_text[-800:])
    out_dir = os.path.join(out_dir, name)
    os.makedirs(out_dir)
    structure = Structure(source)
    in_info, in_version = pdfinfo(source)
    pages = render(source, os.path.join(out_dir, "in"))
    if not pages:
        raise Failure("pdftoppm rendered no page of the input")
    expected = {"qpdf status": in_status, "pdfinfo": in_info, "version": in_version,
                "structure": structure, "pages": pages}
    before = fingerprint(source)

    modes = [DEFAULT]
    if structure.modern:
        modes += [GENERATE, DISABLE]
    elif name in GENERATED_TOO:
        modes += [GENERATE]
    modes += [MAX]
    results, failures, sizes = [], [], {}
    for mode in modes:
        try:
            sizes[mode], seconds = check_mode(cli, mode, source, out_dir, name, expected)
            results.append("%s %d" % (mode.split()[0], sizes[mode]))
        except Failure as failure:
            failures.append("[%s] %s" % (mode, failure))
    qpdf_size = None
    if MAX in sizes:
        try:
            size_failures, qpdf_size = check_max_sizes(sizes, source, out_dir, name)
            failures += size_failures
            results.append("qpdf-strongest %d" % qpdf_size)
        except Failure as failure:
            failures.append("[qpdf strongest] %s" % failure)
    try:
        check_info(cli, source, structure)
    except Failure as failure:
        failures.append("[info] %s" % failure)
    if fingerprint(source) != before:
        failures.append("the input was changed")
    if failures:
        raise Failure("\n    ".join(failures))
    for page in pages:
        os.remove(page)
    in_size = os.path.getsize(source)
    line = "ok   %-44s %-20s %3d pages %8d bytes -> %s" % (
        name, "+".join(structure.kinds), len(pages), in_size, ", ".join(results))
    return line, (in_size, sizes[DEFAULT], sizes[MAX], qpdf_size)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cache", help="keeps what the producers made between runs")
    parser.add_argument("--only", default="")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()

    missing = [tool for tool in ("qpdf", "pdfinfo", "pdftoppm") if not shutil.which(tool)]
    if missing:
        print("SKIP corpus: the checking tools %s are not installed" % ", ".join(missing))
        return 0

    started = time.monotonic()
    shutil.rmtree(args.work, ignore_errors=True)
    inputs = os.path.join(args.work, "in")
    outputs = os.path.join(args.work, "out")
    os.makedirs(inputs)
    os.makedirs(outputs)
    files = [f for f in producers.make_all(inputs, print, args.cache)
             if args.only in os.path.basename(f)]
    print("made %d files in %.1f s" % (len(files), time.monotonic() - started))

    failures, totals = 0, [0, 0, 0, 0]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = {pool.submit(check_file, os.path.abspath(args.cli), f, outputs): f for f in files}
        for job in concurrent.futures.as_completed(jobs):
            try:
                line, sizes = job.result()
                print(line)
                totals = [total + size for total, size in zip(totals, sizes)]
            except Exception as error:  # every failure is reported, the others still run
                failures += 1
                print("FAIL %s: %s" % (os.path.basename(jobs[job]), error))
            sys.stdout.flush()
    if totals[0]:
        print("passing files: %d bytes in; default %d, --max %d, qpdf strongest %d (decrease: "
              "default %.1f %%, --max %.1f %%, qpdf %.1f %%)" % tuple(
                  totals + [100.0 * (1 - t / totals[0]) for t in totals[1:]]))
    print("%d files, %d failed, %.1f s" % (len(files), failures, time.monotonic() - started))
    return 1 if failures or not files else 0


if __name__ == "__main__":
    sys.exit(main())
