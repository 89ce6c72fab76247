#!/usr/bin/python3
"""Damages files of the producer corpus in the ways real files are damaged and checks the repair
with independent tools.

Each damage is applied to each chosen producer file. Without --repair, tamsel-cli must refuse
the file, name the reason and suggest --repair, and write nothing. With --repair it must
succeed and say so (JSON "repaired": true, a report line), its output must pass qpdf --check
without a warning, have the page count that qpdf's own repair of the damaged file finds (the
original's where qpdf's repair gives up: it needs a trailer, which some damage leaves none of), and
render with pdftoppm exactly as the undamaged original does, and as the damaged input does
wherever pdftoppm (which repairs too) opens it. A file with no catalogue left must be refused with --repair as well.
Streams whose /Length is wrong (too long, too short; direct and indirect) must open with --repair
and draw as qpdf's own repair of them does.

Usage: run_repair.py --cli PATH/tamsel-cli --work FOLDER [--cache FOLDER]
Exit status 0 when every case passed."""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import producers  # noqa: E402

# Classic tables, object streams with a cross-reference stream, and incremental updates (where
# the last definition of each object must win).
CHOSEN = ["gs-shapes.pdf", "cairo.pdf", "groff-man.pdf", "pdflatex.pdf", "qpdf-objstm-cairo.pdf",
          "update3-groff-man.pdf", "update2-pdflatex.pdf"]


def startxref_value(data):
    found = list(re.finditer(rb"startxref\s+(\d+)", data))[-1]
    return found, int(found.group(1))


def wrong_startxref(data):
    found, value = startxref_value(data)
    return data[:found.start(1)] + str(value + 9).encode() + data[found.end(1):]


def startxref_past_the_end(data):
    found, _ = startxref_value(data)
    return data[:found.start(1)] + str(len(data) * 2).encode() + data[found.end(1):]


def no_eof(data):
    return data[:data.rindex(b"%%EOF")]


def shifted_by_an_edit(data):
    # An editor that adds a line near the start moves every object after it.
    first = re.search(rb"\d+ \d+ obj", data).start()
    return data[:first] + b"% a line that an editor added\n" + data[first:]


def cut_after_the_last_object(data):
    # A download that stopped after the last object: no table, no trailer, no end marker.
    return data[:data.rindex(b"endobj") + len(b"endobj\n")]


def section_overwritten(data):
    # The newest cross-reference section overwritten with blanks, as by a bad disk block.
    _, start = startxref_value(data)
    end = data.index(b"startxref", start)
    return data[:start] + b" " * (end - start) + data[end:]


DAMAGE = [wrong_startxref, startxref_past_the_end, no_eof, shifted_by_an_edit,
          cut_after_the_last_object, section_overwritten]


# tamsel-cli speaks Japanese, as the window does, in which the report is checked below.
JAPANESE = dict(os.environ, LC_ALL="ja_JP.UTF-8")


def run(args):
    return subprocess.run(args, capture_output=True, timeout=300, env=JAPANESE)


def pages(path):
    result = run(["qpdf", "--show-npages", path])
    return int(result.stdout) if result.stdout.strip().isdigit() else None


def render(path, prefix):
    for old in glob.glob(prefix + "*"):
        os.remove(old)
    run(["pdftoppm", "-r", "40", "-png", path, prefix])
    images = []
    for image in sorted(glob.glob(prefix + "*.png")):
        with open(image, "rb") as f:
            images.append(f.read())
    return images


def check_case(cli, original, damage, work):
    name = os.path.splitext(os.path.basename(original))[0] + "-" + damage.__name__
    with open(original, "rb") as f:
        data = f.read()
    damaged = damage(data)
    source = os.path.join(work, name + ".pdf")
    with open(source, "wb") as f:
        f.write(damaged)
    out = os.path.join(work, name + "-out.pdf")

    refused = run([cli, "optimise", "--quiet", source, "-o", out])
    message = refused.stderr.decode("utf-8", "replace")
    if refused.returncode != 1 or "--repair" not in message or os.path.exists(out):
        return "without --repair: status %d, %r" % (refused.returncode, message.strip())

    repaired = run([cli, "optimise", "--quiet", "--repair", "--json", source, "-o", out])
    report = json.loads(repaired.stdout.decode("utf-8").splitlines()[-1])
    if repaired.returncode != 0 or not report["ok"] or not report["repaired"]:
        return "with --repair: status %d, %s" % (repaired.returncode, report)
    plain = run([cli, "optimise", "--quiet", "--force", "--repair", source, "-o", out])
    if "修復しました" not in plain.stdout.decode("utf-8"):
        return "the report does not say that the file was repaired"
    check = run(["qpdf", "--check", out])
    if check.returncode != 0:
        return "qpdf --check: " + check.stdout.decode("utf-8", "replace")[-300:]
    # Where qpdf's repair gives up (it needs a trailer), the original's pages are the measure.
    qpdf_repair = os.path.join(work, name + "-qpdf.pdf")
    run(["qpdf", source, qpdf_repair])
    expected = pages(qpdf_repair) if os.path.exists(qpdf_repair) else pages(original)
    if pages(out) != expected:
        return "%s pages, expected %s" % (pages(out), expected)
    rendered = render(out, os.path.join(work, "page-o"))
    if not rendered or rendered != render(original, os.path.join(work, "page-r")):
        return "pages differ from the undamaged file's"
    # Poppler repairs too, but it also needs a trailer: where it opens the damaged file, its
    # pages must be ours.
    damaged_pages = render(source, os.path.join(work, "page-i"))
    if damaged_pages and rendered != damaged_pages:
        return "pages differ from the damaged input's as pdftoppm renders it"
    return None


def rewrite_lengths(data, change, indirect):
    """Each stream's /Length (direct, or the object that an indirect one names) changed by
    `change`, written in the same width so that no offset moves."""
    def same_width(digits):
        value = change(int(digits))
        text = str(value).zfill(len(digits))
        return text.encode() if value != int(digits) and len(text) == len(digits) else digits

    if not indirect:
        return re.sub(rb"/Length (\d+)(?!\s+\d+\s+R)(?=[\s/>])",
                      lambda m: b"/Length " + same_width(m.group(1)), data)
    for number in set(re.findall(rb"/Length (\d+)\s+0\s+R", data)):
        data = re.sub(rb"(?<![0-9])(" + number + rb" 0 obj\s+)(\d+)",
                      lambda m: m.group(1) + same_width(m.group(2)), data)
    return data


def too_long(value):
    # As long as the digits allow: past "endstream", over the next objects or past the end.
    return 10 ** len(str(value)) - 1


def too_short(value):
    return value // 2


# A file whose /Length values are direct (pdflatex) and one whose are indirect (Ghostscript).
LENGTHS = [("pdflatex.pdf", False), ("gs-shapes.pdf", True)]


def check_wrong_lengths(cli, original, indirect, change, work):
    """With --repair, streams end at their "endstream" whatever their /Length says; qpdf's own
    repair of the damaged file is the measure of the pages."""
    name = "%s-%s-%s" % (os.path.splitext(os.path.basename(original))[0],
                         "indirect" if indirect else "direct", change.__name__)
    with open(original, "rb") as f:
        data = f.read()
    damaged = rewrite_lengths(data, change, indirect)
    if damaged == data:
        return "no /Length was changed"
    source = os.path.join(work, name + ".pdf")
    with open(source, "wb") as f:
        f.write(damaged)
    out = os.path.join(work, name + "-out.pdf")
    repaired = run([cli, "optimise", "--quiet", "--repair", source, "-o", out])
    if repaired.returncode != 0:
        return "with --repair: status %d, %r" % (
            repaired.returncode, repaired.stderr.decode("utf-8", "replace").strip())
    check = run(["qpdf", "--check", out])
    if check.returncode != 0:
        return "qpdf --check: " + check.stdout.decode("utf-8", "replace")[-300:]
    qpdf_repair = os.path.join(work, name + "-qpdf.pdf")
    run(["qpdf", source, qpdf_repair])
    if pages(out) != pages(qpdf_repair):
        return "%s pages, qpdf's repair has %s" % (pages(out), pages(qpdf_repair))
    rendered = render(out, os.path.join(work, "page-o"))
    if not rendered or rendered != render(qpdf_repair, os.path.join(work, "page-q")):
        return "pages differ from those of qpdf's repair"
    return None


def check_nothing_to_repair(cli, work):
    # A PDF header and objects, but no catalogue: nothing a repair can open.
    source = os.path.join(work, "no-catalogue.pdf")
    with open(source, "wb") as f:
        f.write(b"%PDF-1.4\n1 0 obj\n<< /Type /Font >>\nendobj\n")
    result = run([cli, "optimise", "--quiet", "--repair", source, "-o",
                  os.path.join(work, "no-catalogue-out.pdf")])
    message = result.stderr.decode("utf-8", "replace")
    if result.returncode != 1 or "文書カタログ" not in message:
        return "no catalogue: status %d, %r" % (result.returncode, message.strip())
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cache")
    args = parser.parse_args()
    for program in ("qpdf", "pdftoppm"):
        if not shutil.which(program):
            print("missing %s: run scripts/deps" % program)
            return 1
    made_dir = os.path.join(args.work, "in")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(made_dir)
    made = producers.make_all(made_dir, print, args.cache)
    chosen = [path for path in made if os.path.basename(path) in CHOSEN]
    missing = set(CHOSEN) - {os.path.basename(path) for path in chosen}
    if missing:
        print("missing producer files: %s" % ", ".join(sorted(missing)))
        return 1
    failures = []
    for original in chosen:
        for damage in DAMAGE:
            problem = check_case(args.cli, original, damage, args.work)
            label = "%s / %s" % (os.path.basename(original), damage.__name__)
            print(("FAIL %s: %s" % (label, problem)) if problem else ("ok   " + label))
            if problem:
                failures.append(label)
    for original in chosen:
        for file_name, indirect in LENGTHS:
            if os.path.basename(original) != file_name:
                continue
            for change in (too_long, too_short):
                problem = check_wrong_lengths(args.cli, original, indirect, change, args.work)
                label = "%s / %s /Length %s" % (file_name, "indirect" if indirect else "direct",
                                                 change.__name__)
                print(("FAIL %s: %s" % (label, problem)) if problem else ("ok   " + label))
                if problem:
                    failures.append(label)
    problem = check_nothing_to_repair(args.cli, args.work)
    print(("FAIL " + problem) if problem else "ok   no catalogue")
    if problem:
        failures.append("no catalogue")
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
