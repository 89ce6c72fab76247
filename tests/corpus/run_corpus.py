#!/usr/bin/python3
"""Optimises every file of the producer corpus with tamsel-cli and checks the result against the
input with independent tools: qpdf --check finds no error, pdfinfo gives the same page count and
document information, every page rendered by pdftoppm at 50 dpi is identical pixel for pixel, the
output is not larger than the input, and the input is left as it was.

Usage: run_corpus.py --cli PATH/tamsel-cli --work FOLDER [--only SUBSTRING] [--jobs N]
Exit status 0 when every file passed (missing producers are skipped with a message)."""

import argparse
import concurrent.futures
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import producers  # noqa: E402

# pdfinfo lines that the optimiser is expected to change.
PDFINFO_CHANGES = ("File size:", "Optimized:", "Metadata Stream:")


class Failure(Exception):
    pass


def run(args, timeout=300):
    return subprocess.run(args, capture_output=True, timeout=timeout)


def qpdf_check(path):
    """Exit status of qpdf --check (0 clean, 3 warnings, 2 errors) and its text."""
    result = run(["qpdf", "--check", path])
    return result.returncode, (result.stdout + result.stderr).decode(errors="replace")


def pdfinfo(path):
    result = run(["pdfinfo", path])
    if result.returncode != 0:
        raise Failure("pdfinfo cannot read %s: %s" % (path, result.stderr.decode(errors="replace")))
    lines = result.stdout.decode(errors="replace").splitlines()
    return [line for line in lines if not line.startswith(PDFINFO_CHANGES)]


def render(path, prefix):
    result = run(["pdftoppm", "-r", "50", path, prefix])
    if result.returncode != 0:
        raise Failure("pdftoppm failed on %s: %s" % (path, result.stderr.decode(errors="replace")))
    return sorted(glob.glob(prefix + "*.ppm"))


def fingerprint(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest(), os.stat(path).st_mtime_ns


def check_file(cli, source, out_dir):
    """Runs one file through the optimiser and every check; returns a line for the log."""
    name = os.path.splitext(os.path.basename(source))[0]
    in_status, in_text = qpdf_check(source)
    if in_status == 2:
        raise Failure("the input itself fails qpdf --check (a fault of the corpus maker):\n" +
                      in_text[-800:])
    out_dir = os.path.join(out_dir, name)
    os.makedirs(out_dir)
    target = os.path.join(out_dir, name + ".pdf")
    before = fingerprint(source)
    started = time.monotonic()
    result = run([cli, "optimise", "--quiet", source, "-o", target])
    seconds = time.monotonic() - started
    if result.returncode != 0:
        raise Failure("tamsel-cli exited with %d: %s" %
                      (result.returncode, result.stderr.decode(errors="replace").strip()))
    if fingerprint(source) != before:
        raise Failure("the input was changed")
    leftovers = sorted(set(os.listdir(out_dir)) - {name + ".pdf"})
    if leftovers:
        raise Failure("files left in the output folder: %s" % leftovers)

    out_status, out_text = qpdf_check(target)
    if out_status not in (0, in_status):
        raise Failure("qpdf --check of the output exits with %d (input: %d):\n%s" %
                      (out_status, in_status, out_text[-1500:]))

    in_info, out_info = pdfinfo(source), pdfinfo(target)
    if in_info != out_info:
        diff = [("- " + a, "+ " + b) for a, b in zip(in_info, out_info) if a != b]
        raise Failure("pdfinfo differs: %s" % diff)

    in_pages = render(source, os.path.join(out_dir, "in"))
    out_pages = render(target, os.path.join(out_dir, "out"))
    if len(in_pages) != len(out_pages) or not in_pages:
        raise Failure("rendered %d pages of the input and %d of the output" %
                      (len(in_pages), len(out_pages)))
    for page, (a, b) in enumerate(zip(in_pages, out_pages), start=1):
        with open(a, "rb") as fa, open(b, "rb") as fb:
            if fa.read() != fb.read():
                raise Failure("page %d renders differently" % page)
    for page in in_pages + out_pages:
        os.remove(page)

    in_size, out_size = os.path.getsize(source), os.path.getsize(target)
    if out_size > in_size:
        raise Failure("the output (%d bytes) is larger than the input (%d bytes)" %
                      (out_size, in_size))
    return "ok   %-40s %3d pages %9d -> %9d bytes  %.2f s" % (
        name, len(in_pages), in_size, out_size, seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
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
    files = [f for f in producers.make_all(inputs, print) if args.only in os.path.basename(f)]
    print("made %d files in %.1f s" % (len(files), time.monotonic() - started))

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = {pool.submit(check_file, os.path.abspath(args.cli), f, outputs): f for f in files}
        for job in concurrent.futures.as_completed(jobs):
            try:
                print(job.result())
            except Exception as error:  # every failure is reported, the others still run
                failures += 1
                print("FAIL %s: %s" % (os.path.basename(jobs[job]), error))
            sys.stdout.flush()
    print("%d files, %d failed, %.1f s" % (len(files), failures, time.monotonic() - started))
    return 1 if failures or not files else 0


if __name__ == "__main__":
    sys.exit(main())
