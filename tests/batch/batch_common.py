"""What the batch and scale tests share: running tamsel-cli, the keys of its JSON lines, its
summary line, and judging an output against the single-file run and qpdf."""

import json
import os
import re
import subprocess

OPTIMISE_KEYS = ["file", "output", "ok", "error", "cancelled", "metadataRemoved", "unusedObjects",
                 "xrefSectionsRemoved", "inputSize", "outputSize", "sizeDecrease", "seconds",
                 "streamsRecompressed", "duplicatesMerged", "bytesSavedByCompression",
                 "fontsConverted", "bytesSavedByFonts",
                 "imagesRecompressed", "bytesSavedByImages", "objectsKeptUnchanged", "images",
                 "imagesResampled", "imagesReencoded", "bytesSavedByLossyImages", "lowestImageSSIM",
                 "imagesLeft", "encrypted", "linearized", "repaired"]

SUMMARY = re.compile(r"^tamsel-cli: (\d+) optimised, (\d+) skipped, (\d+) failed(?:, (\d+) cancelled)?;"
                     r" (\d+) bytes before, (\d+) after(?: \((-?[\d.]+)% smaller\))?; ([\d.]+) s$")


class Failure(AssertionError):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(args, stdin=None, env=None, cwd=None, input_bytes=None):
    return subprocess.run(args, stdin=stdin, input=input_bytes, capture_output=True, env=env,
                          cwd=cwd, timeout=600)


def json_lines(text):
    """Every line parsed, each with exactly the keys of optimise --json in their order."""
    lines = [json.loads(line) for line in text.splitlines()]
    for line in lines:
        expect(list(line.keys()) == OPTIMISE_KEYS, "keys of %s" % line)
    return lines


def skipped(line):
    """A skipped file's line: ok, but nothing was run, so there is no size decrease."""
    return line["ok"] and line["sizeDecrease"] is None


def summaries(text):
    """The summary lines of standard error as (optimised, skipped, failed, cancelled, before,
    after)."""
    found = []
    for line in text.splitlines():
        if line.startswith("tamsel-cli: "):
            match = SUMMARY.match(line)
            expect(match, "summary line %r" % line)
            found.append(tuple(int(match.group(i) or 0) for i in range(1, 7)))
    return found


def single_run(cli, source, target, *options):
    """What `tamsel-cli optimise SOURCE -o TARGET [OPTIONS]` writes: every batch form must write
    the same."""
    result = run([cli, "optimise", source, "-o", target, "--quiet", "--force", *options])
    expect(result.returncode == 0, "single run of %s: %s" % (source, result.stderr))
    with open(target, "rb") as f:
        return f.read()


def check_output(cli, source, output, scratch, *options):
    """The batch's output has the bytes of the single run and passes qpdf --check."""
    expect(os.path.isfile(output), "no output %s for %s" % (output, source))
    with open(output, "rb") as f:
        written = f.read()
    expect(written == single_run(cli, source, scratch, *options),
           "%s differs from the single run of %s" % (output, source))
    check = run(["qpdf", "--check", output])
    expect(check.returncode == 0, "qpdf --check %s: %s" % (output, check.stdout))
