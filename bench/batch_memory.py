#!/usr/bin/python3
"""The peak memory of a --max batch: `tamsel-cli optimise --max -j 2` over the producer corpus
of the tests (tests/corpus/producers.py), the maximum resident set of the process as the kernel
reports it to its parent (wait4), with the wall time. Each program given is measured in turn,
round after round, so that an older build can be set beside a newer one:

  bench/batch_memory.py --cli build/src/cli/tamsel-cli --cli /tmp/old/tamsel-cli
  bench/batch_memory.py --cli CLI --jobs 4 --rounds 3 --extra big1.pdf big2.pdf

bench/run calls it after its --max comparison on the corpus. MB below means 2^20 bytes."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.append(str(REPO / "tests" / "corpus"))
import producers  # noqa: E402

MB = 1 << 20


def make_corpus(folder, log):
    """The producer corpus in `folder`, made from the cache that bench/run keeps."""
    cache = REPO / "bench" / "out" / "producer-cache"
    cache.mkdir(parents=True, exist_ok=True)
    folder.mkdir(parents=True, exist_ok=True)
    return [Path(f) for f in producers.make_all(str(folder), log, str(cache))]


def measure_batch(cli, files, jobs, scratch):
    """One batch run; returns (peak resident bytes, wall seconds)."""
    output = scratch / "out"
    shutil.rmtree(output, ignore_errors=True)
    output.mkdir(parents=True)
    # Files of one name in different folders would be refused as one output; the corpus has
    # none, but links under distinct names make sure.
    inputs = scratch / "in"
    shutil.rmtree(inputs, ignore_errors=True)
    inputs.mkdir()
    for index, path in enumerate(files):
        os.symlink(path.resolve(), inputs / ("%04d-%s" % (index, path.name)))
    argv = [str(cli), "optimise", "--max", "--quiet", "--force", "-j", str(jobs),
            "--output-dir", str(output)] + sorted(str(p) for p in inputs.iterdir())
    start = time.monotonic()
    with open(scratch / "stderr", "wb") as errors:
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    # Refused inputs (the corpus holds a few on purpose) end the batch with 1, not more.
    if process.returncode not in (0, 1):
        sys.exit("%s ended with %d: %s" % (cli, process.returncode,
                                           (scratch / "stderr").read_text(errors="replace")[-500:]))
    return usage.ru_maxrss * 1024, seconds  # Linux gives kilobytes


def compare(clis, files, jobs, rounds, scratch, log):
    """Every program `rounds` times, alternating; returns {cli: (peak MB, median seconds)}."""
    peaks = {cli: [] for cli in clis}
    times = {cli: [] for cli in clis}
    for _ in range(rounds):
        for cli in clis:
            peak, seconds = measure_batch(cli, files, jobs, scratch)
            peaks[cli].append(peak)
            times[cli].append(seconds)
    figures = {cli: (max(peaks[cli]) / MB, statistics.median(times[cli])) for cli in clis}
    total = sum(p.stat().st_size for p in files) / MB
    log("Peak memory of `optimise --max -j %d` over %d files (%.1f MB), %d round(s), %d cores:"
        % (jobs, len(files), total, rounds, os.cpu_count() or 1))
    for cli, (peak, seconds) in figures.items():
        log("  %-60s peak %7.1f MB  median %7.2f s" % (cli, peak, seconds))
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", type=Path, action="append", required=True,
                        help="a tamsel-cli to measure (give it again for another)")
    parser.add_argument("--jobs", type=int, default=2, help="files at once (default 2)")
    parser.add_argument("--rounds", type=int, default=1, help="runs of each program")
    parser.add_argument("--extra", type=Path, nargs="*", default=[],
                        help="more files for the batch, after the corpus")
    parser.add_argument("--no-corpus", action="store_true", help="the extra files alone")
    args = parser.parse_args()
    scratch = Path(tempfile.mkdtemp(prefix="batch-memory-"))
    try:
        files = [] if args.no_corpus else make_corpus(scratch / "corpus", print)
        files += [p.resolve() for p in args.extra]
        if not files:
            sys.exit("no files to optimise")
        compare([c.resolve() for c in args.cli], files, args.jobs, args.rounds, scratch, print)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
