"""tamsel-cli optimise --max against the strongest lossless settings of qpdf and mutool on a set
of files: the output size of every file, the wall time of the whole set, the ratios, and the
targets that --max must meet.

tamsel-cli optimises the whole set in one call with -j (as a user on this machine would);
qpdf and mutool take one file after another, as a user would run them in a shell loop. Rounds
alternate the order of the programs; the sizes come from the last round."""

import json
import os
import resource
import shutil
import statistics
import subprocess
import threading
import time
from pathlib import Path

MB = 1 << 20

# The peers at their strongest lossless settings. qpdf: object streams for every file and every
# Flate stream inflated and deflated again at zlib's level 9. mutool (1.21 writes no object
# streams): -gggg drops unused objects, compacts the table and merges equal objects and equal
# streams; -z -f -i deflate every unfiltered stream, fonts and images included. -c is left out:
# it rewrites the content streams' operators, not only how they are stored.
PEERS = {
    "qpdf": lambda source, target: ["qpdf", "--object-streams=generate", "--recompress-flate",
                                    "--compression-level=9", source, target],
    "mutool": lambda source, target: ["mutool", "clean", "-gggg", "-z", "-f", "-i", source,
                                      target],
}
# The exit status of a run that wrote its output: qpdf exits with 3 when it had warnings.
WROTE = {"qpdf": (0, 3), "mutool": (0,), "tamsel": (0,)}
# A peer's run on one file that takes longer is stopped and counted as failed: mutool's merge of
# equal objects compares every pair, hours on a document of 500,000 objects.
PEER_TIMEOUT = 900


def run_measured(argv, timeout=None):
    """(exit status or None when stopped at `timeout`, output text, CPU seconds, peak resident
    bytes) of one program, read from wait4: the CPU time of all its threads and the largest
    resident set it reached."""
    started = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    timer = threading.Timer(timeout, child.kill) if timeout else None
    if timer:
        timer.start()
    output = child.stdout.read()
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)  # so that Popen does not wait again
    if timer:
        timer.cancel()
    stopped = timeout and time.perf_counter() - started >= timeout and os.WIFSIGNALED(status)
    return (None if stopped else os.waitstatus_to_exitcode(status),
            output.decode(errors="replace").strip(), usage.ru_utime + usage.ru_stime,
            usage.ru_maxrss * 1024)


def children_cpu():
    """CPU seconds of the finished child processes so far: a machine shared with other work
    stretches wall times, while the work done stays about the same."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


class SetRun:
    """One program over a set: output bytes per input (absent where it failed), the reason of
    each failure, and the wall time and the CPU time (user + system) of each round."""

    def __init__(self, name):
        self.name = name
        self.sizes, self.failures, self.times, self.cpu_times = {}, {}, [], []
        self.file_cpu = {}  # CPU seconds of each file run alone, where measured
        self.file_memory = {}  # peak resident bytes of each file run alone, where measured

    @property
    def seconds(self):
        return statistics.median(self.times) if self.times else None

    @property
    def cpu_seconds(self):
        return statistics.median(self.cpu_times) if self.cpu_times else None

    def total(self, inputs):
        """Output bytes of the set; a file the program could not write counts as its input, as
        the user keeps the original."""
        return sum(self.sizes.get(path, size) for path, size in inputs.items())


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def run_tamsel(cli, files, out_dir, jobs, run):
    """The whole set in one call of tamsel-cli, `jobs` files at once."""
    fresh(out_dir)
    argv = [str(cli), "optimise", "--max", "--quiet", "--json", "--force", "-j", str(jobs),
            "--output-dir", str(out_dir)] + [str(f) for f in files]
    started, cpu = time.perf_counter(), children_cpu()
    done = subprocess.run(argv, capture_output=True, text=True)
    run.times.append(time.perf_counter() - started)
    run.cpu_times.append(children_cpu() - cpu)
    reported = set()
    for line in done.stdout.splitlines():
        record = json.loads(line)
        path = Path(record["file"])
        reported.add(path)
        if record.get("ok"):
            run.sizes[path] = Path(record["output"]).stat().st_size
        else:
            run.failures[path] = record.get("error") or "failed"
    for path in files:
        if path not in reported:
            run.failures[path] = f"no report (exit status {done.returncode}): " + \
                done.stderr.strip()[-300:]


def run_tamsel_per_file(cli, files, out_dir, run):
    """Each file in a call of its own, for the CPU time of every file (the threads of its
    compression pool included)."""
    fresh(out_dir)
    for path in files:
        _, _, cpu, memory = run_measured([str(cli), "optimise", "--max", "--quiet", "--force",
                                          str(path), "-o", str(out_dir / path.name)])
        run.file_cpu[path] = cpu
        run.file_memory[path] = memory


def run_peer(name, files, out_dir, run):
    """One file after another, the time of the whole loop."""
    fresh(out_dir)
    command = PEERS[name]
    started, cpu = time.perf_counter(), children_cpu()
    outcomes = []
    for path in files:
        status, output, cpu, memory = run_measured(command(str(path), str(out_dir / path.name)),
                                                   PEER_TIMEOUT)
        if status is None:
            output = f"stopped after {PEER_TIMEOUT} s"
        outcomes.append((path, (status, output)))
        run.file_cpu[path] = cpu
        run.file_memory[path] = memory
    run.times.append(time.perf_counter() - started)
    run.cpu_times.append(children_cpu() - cpu)
    for path, (status, output) in outcomes:
        target = out_dir / path.name
        if status in WROTE[name] and target.exists():
            run.sizes[path] = target.stat().st_size
        else:
            run.failures[path] = f"exit status {status}: {output[-300:]}"


def compare(cli, files, scratch, rounds, jobs, peers, per_file=False):
    """Runs tamsel-cli --max (when `cli` is given) and each peer over `files` (paths with unique
    names) `rounds` times; returns {program: SetRun}. The outputs stay in scratch/<program>/.
    With `per_file`, tamsel-cli also runs once on each file alone, for its CPU time per file."""
    for path in files:  # the first program measured must not be the only one to read the disk
        with open(path, "rb") as f:
            while f.read(1 << 24):
                pass
    programs = (["tamsel"] if cli else []) + list(peers)
    runs = {name: SetRun(name) for name in programs}
    for round_index in range(rounds):
        shift = round_index % len(programs)
        for name in programs[shift:] + programs[:shift]:
            runs[name].sizes.clear()
            runs[name].failures.clear()
            if name == "tamsel":
                run_tamsel(cli, files, scratch / name, jobs, runs[name])
            else:
                run_peer(name, files, scratch / name, runs[name])
    if cli and per_file:
        run_tamsel_per_file(cli, files, scratch / "tamsel-alone", runs["tamsel"])
    return runs


# A file's CPU time under --max may be at most this many times qpdf's strongest on it; files
# above FILE_CPU_LISTED times are listed.
FILE_CPU_LIMIT = 3.0
FILE_CPU_LISTED = 2.0
# A file's peak memory under --max may be at most this many times qpdf's strongest on it, or
# FILE_MEMORY_FLOOR, whichever is larger. The whole set: CPU and wall time against qpdf's.
FILE_MEMORY_LIMIT = 2.0
FILE_MEMORY_FLOOR = 100 * MB
SET_CPU_LIMIT = 1.3
SET_TIME_LIMIT = 1.0


# --- reporting --------------------------------------------------------------------------------


def decrease(inputs, run):
    total_in = sum(inputs.values())
    return 1 - run.total(inputs) / total_in if total_in else 0.0


def larger_than(inputs, run, other):
    """The files whose output by `run` is larger than by `other`: (path, bytes, other's bytes)."""
    return sorted((path, run.sizes[path], other.sizes[path]) for path in inputs
                  if path in run.sizes and path in other.sizes
                  and run.sizes[path] > other.sizes[path])


def summary(inputs, runs):
    """The figures of a set, for the report and the results file."""
    qpdf = runs.get("qpdf")
    figures = {"files": len(inputs), "input_bytes": sum(inputs.values()), "programs": {}}
    for name, run in runs.items():
        entry = {"output_bytes": run.total(inputs), "decrease": decrease(inputs, run),
                 "seconds": run.seconds, "times": run.times,
                 "cpu_seconds": run.cpu_seconds, "cpu_times": run.cpu_times,
                 "failures": {str(p): why for p, why in run.failures.items()}}
        if qpdf and qpdf.seconds and run.seconds is not None:
            entry["decrease_vs_qpdf"] = entry["decrease"] / decrease(inputs, qpdf) \
                if decrease(inputs, qpdf) else None
            entry["time_vs_qpdf"] = run.seconds / qpdf.seconds
            entry["cpu_vs_qpdf"] = run.cpu_seconds / qpdf.cpu_seconds \
                if qpdf.cpu_seconds else None
        figures["programs"][name] = entry
    if qpdf and "tamsel" in runs:
        figures["larger_than_qpdf"] = [(str(p), a, b) for p, a, b in
                                       larger_than(inputs, runs["tamsel"], qpdf)]
        ours, theirs = runs["tamsel"].file_cpu, qpdf.file_cpu
        if ours:
            figures["cpu_above_limit"] = sorted(
                ((str(p), ours[p], theirs[p]) for p in ours
                 if p in theirs and ours[p] > FILE_CPU_LISTED * max(theirs[p], 1e-3)),
                key=lambda row: -row[1] / max(row[2], 1e-3))
            figures["per_file_cpu"] = {"tamsel": sum(ours.values()),
                                       "qpdf": sum(theirs[p] for p in ours if p in theirs)}
            figures["cpu_above_target"] = [row for row in figures["cpu_above_limit"]
                                           if row[1] > FILE_CPU_LIMIT * max(row[2], 1e-3)]
        memory, their_memory = runs["tamsel"].file_memory, qpdf.file_memory
        if memory:
            rows = [(str(p), memory[p], their_memory[p]) for p in memory if p in their_memory]
            figures["memory_above_limit"] = sorted(
                (row for row in rows
                 if row[1] > max(FILE_MEMORY_LIMIT * row[2], FILE_MEMORY_FLOOR)),
                key=lambda row: -row[1])
            figures["peak_memory"] = {
                "tamsel": max((row[1] for row in rows), default=0),
                "qpdf": max((row[2] for row in rows), default=0),
                "largest_ratio": max((row[1] / max(row[2], 1) for row in rows), default=0)}
    return figures


def fmt(value, pattern):
    return "-" if value is None else format(value, pattern)


def print_summary(title, figures, log):
    log()
    log(f"{title}: {figures['files']} files, {figures['input_bytes'] / MB:.2f} MB")
    log(f"  {'program':<8} {'out MB':>9} {'decrease':>9} {'/qpdf':>6} {'time s':>8} "
        f"{'/qpdf':>6} {'CPU s':>8} {'/qpdf':>6} failed")
    for name, entry in figures["programs"].items():
        log(f"  {name:<8} {entry['output_bytes'] / MB:>9.2f} {entry['decrease']:>8.1%} "
            f"{fmt(entry.get('decrease_vs_qpdf'), '.2f'):>6} {fmt(entry['seconds'], '.2f'):>8} "
            f"{fmt(entry.get('time_vs_qpdf'), '.2f'):>6} {fmt(entry['cpu_seconds'], '.2f'):>8} "
            f"{fmt(entry.get('cpu_vs_qpdf'), '.2f'):>6} {len(entry['failures'])}")
        for path, why in sorted(entry["failures"].items()):
            log(f"    {name} failed on {path}: {why}")
    for path, ours, theirs in figures.get("larger_than_qpdf", []):
        log(f"  larger than qpdf's: {path}: {ours} bytes, qpdf {theirs} bytes")
    if "per_file_cpu" in figures:
        alone = figures["per_file_cpu"]
        log(f"  each file alone: CPU tamsel {alone['tamsel']:.2f} s, qpdf {alone['qpdf']:.2f} s "
            f"= {alone['tamsel'] / max(alone['qpdf'], 1e-3):.2f} x")
        log(f"  {len(figures['cpu_above_limit'])} files above {FILE_CPU_LISTED} x qpdf's CPU "
            f"time ({len(figures['cpu_above_target'])} above {FILE_CPU_LIMIT} x):")
        for path, ours, theirs in figures["cpu_above_limit"]:
            log(f"    {ours:.3f} s against {theirs:.3f} s = {ours / max(theirs, 1e-3):.2f} x: "
                f"{path}")
    if "peak_memory" in figures:
        peak = figures["peak_memory"]
        log(f"  peak memory of a file: tamsel {peak['tamsel'] / MB:.1f} MB, qpdf "
            f"{peak['qpdf'] / MB:.1f} MB, at most {peak['largest_ratio']:.2f} x qpdf's on one "
            f"file; {len(figures['memory_above_limit'])} files above "
            f"max({FILE_MEMORY_LIMIT} x qpdf's, {FILE_MEMORY_FLOOR // MB} MB)")
        for path, ours, theirs in figures["memory_above_limit"]:
            log(f"    {ours / MB:.1f} MB against {theirs / MB:.1f} MB: {path}")


def set_targets(figures):
    """The targets of a real-file set: (text, measured, met)."""
    programs = figures["programs"]
    tamsel = programs.get("tamsel")
    if not tamsel or "qpdf" not in programs:
        return []
    ratio, speed = tamsel.get("decrease_vs_qpdf"), tamsel.get("time_vs_qpdf")
    larger = figures["larger_than_qpdf"]
    cpu = tamsel.get("cpu_vs_qpdf")
    per_file = []
    if "cpu_above_target" in figures:
        above = figures["cpu_above_target"]
        per_file.append((f"no file above {FILE_CPU_LIMIT} x qpdf's CPU time (each file alone)",
                         f"{len(above)} above", not above))
    if "memory_above_limit" in figures:
        above = figures["memory_above_limit"]
        per_file.append((f"peak memory <= max({FILE_MEMORY_LIMIT} x qpdf's, "
                         f"{FILE_MEMORY_FLOOR // MB} MB) on every file", f"{len(above)} above",
                         not above))
    return per_file + [
        (f"CPU time of the set <= {SET_CPU_LIMIT} x qpdf's", f"{fmt(cpu, '.2f')} x qpdf's",
         cpu is not None and cpu <= SET_CPU_LIMIT),
        ("tamsel --max optimises every file", f"{len(tamsel['failures'])} failed",
         not tamsel["failures"]),
        ("aggregate decrease >= 3 x qpdf's strongest",
         f"{tamsel['decrease']:.1%} against {programs['qpdf']['decrease']:.1%} = "
         f"{fmt(ratio, '.2f')} x", ratio is not None and ratio >= 3),
        ("no file larger than qpdf's output", f"{len(larger)} larger", not larger),
        (f"time of the set <= {SET_TIME_LIMIT} x qpdf's", f"{fmt(speed, '.2f')} x qpdf's",
         speed is not None and speed <= SET_TIME_LIMIT),
    ]


def single_file_targets(figures):
    """The targets of one large document: smaller than qpdf's output, and faster."""
    programs = figures["programs"]
    tamsel, qpdf = programs.get("tamsel"), programs.get("qpdf")
    if not tamsel or not qpdf or tamsel["failures"] or qpdf["failures"]:
        return [("tamsel --max and qpdf both write the document",
                 "failed" if tamsel and qpdf else "not measured", False)] if tamsel else []
    return [
        ("smaller than qpdf's strongest output",
         f"{tamsel['output_bytes']:,} against {qpdf['output_bytes']:,} bytes",
         tamsel["output_bytes"] < qpdf["output_bytes"]),
        ("faster than qpdf's strongest setting", f"{tamsel['time_vs_qpdf']:.2f} x qpdf's time",
         tamsel["time_vs_qpdf"] < 1),
    ]


def markdown_row(label, figures):
    """One line of the README table: sizes, decreases and times of the three programs."""
    programs = figures["programs"]

    def cell(name, key, pattern):
        entry = programs.get(name)
        return fmt(entry.get(key) if entry else None, pattern)

    return (f"| {label} | {figures['files']} | {figures['input_bytes'] / MB:.1f} MB "
            f"| {cell('tamsel', 'decrease', '.1%')} / {cell('qpdf', 'decrease', '.1%')} / "
            f"{cell('mutool', 'decrease', '.1%')} | {cell('tamsel', 'decrease_vs_qpdf', '.2f')} "
            f"| {cell('tamsel', 'seconds', '.2f')} / {cell('qpdf', 'seconds', '.2f')} / "
            f"{cell('mutool', 'seconds', '.2f')} s | {cell('tamsel', 'time_vs_qpdf', '.2f')} "
            f"| {len(figures.get('larger_than_qpdf', []))} |")


MARKDOWN_HEADER = (
    "| set | files | input | decrease tamsel / qpdf / mutool | tamsel's decrease / qpdf's "
    "| time tamsel / qpdf / mutool | tamsel's time / qpdf's | files larger than qpdf's |\n"
    "|---|---|---|---|---|---|---|---|")
