#!/usr/bin/python3
"""tamsel-cli optimise over folders (-r), lists (--files-from, -0), with --skip-existing, through
the standard streams, and the summary line of a batch. Every output must have the bytes that the
single-file run writes for its input and pass qpdf --check.

Usage: batch_test.py TAMSEL_CLI SAMPLE_PDF [unittest arguments]"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from batch_common import check_output, json_lines, run, single_run, skipped, summaries  # noqa: E402

CLI = SAMPLE = None


def stream_document(path, streams, stream_bytes, seed):
    """A one-page PDF whose contents are `streams` Flate streams of page-description text of
    `stream_bytes` each, different for every seed and stream: work for --max's compression."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [%s] >>"
               % b" ".join(b"%d 0 R" % (4 + i) for i in range(streams))]
    for i in range(streams):
        lines, size, line = [], 0, 0
        while size < stream_bytes:
            x, y = (line * 37 + i * 101 + seed * 7) % 600, (line * 13 + i + seed) % 780
            text = b"%d %d m %d %d l S\n" % (x, y, x + 5, y + line % 7)
            lines.append(text)
            size += len(text)
            line += 1
        data = zlib.compress(b"".join(lines), 1)
        objects.append(b"<< /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream"
                       % (len(data), data))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def thread_counts(process):
    """The number of threads of a running process, read until it ends."""
    counts = []
    while process.poll() is None:
        try:
            counts.append(len(os.listdir("/proc/%d/task" % process.pid)))
        except FileNotFoundError:
            break
        time.sleep(0.005)
    return counts


class Batch(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tamsel-batch.")
        self.addCleanup(shutil.rmtree, self.work)
        self.input = self.path("in")
        self.output = self.path("out")
        os.makedirs(self.output)
        self.scratch = self.path("single.pdf")
        # A tree as archives hold them: a PDF without the extension, one in capitals and a
        # space, a text file named .pdf, a file whose header follows other bytes (which the
        # reader refuses), a link to a PDF, an empty folder.
        self.pdfs = ["a/one.pdf", "a/b/no-extension", "a/b/c/upper case.PDF", "top.pdf"]
        for name in self.pdfs:
            os.makedirs(os.path.dirname(self.path("in", name)), exist_ok=True)
            shutil.copyfile(SAMPLE, self.path("in", name))
        with open(self.path("in", "a", "b", "notes.pdf"), "w") as text:
            text.write("not a PDF\n")
        with open(SAMPLE, "rb") as source, open(self.path("in", "late.pdf"), "wb") as target:
            target.write(b"\r\n" + source.read())
        os.symlink(self.path("in", "top.pdf"), self.path("in", "a", "link.pdf"))
        os.makedirs(self.path("in", "empty"))

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def optimise(self, *args, **kwargs):
        return run([CLI, "optimise", "--quiet", *args], **kwargs)

    def assert_outputs(self, names):
        for name in names:
            check_output(CLI, self.path("in", name), self.path("out", name), self.scratch)
        written = sorted(os.path.relpath(os.path.join(folder, f), self.output)
                         for folder, _, files in os.walk(self.output) for f in files)
        self.assertEqual(written, sorted(names))

    def test_recursive_walks_by_content_into_the_same_paths(self):
        result = self.optimise("-r", self.input, "--output-dir", self.output, "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = json_lines(result.stdout.decode())
        self.assertEqual([line["file"] for line in lines],
                         sorted(self.path("in", name) for name in self.pdfs))
        self.assertTrue(all(line["ok"] and not skipped(line) for line in lines))
        self.assert_outputs(self.pdfs)
        before = sum(line["inputSize"] for line in lines)
        after = sum(line["outputSize"] for line in lines)
        self.assertEqual([s[:6] for s in summaries(result.stderr.decode())],
                         [(4, 0, 0, 0, before, after)])

    def test_skip_existing_resumes_an_interrupted_batch(self):
        first = ["a/one.pdf", "top.pdf"]
        listing = self.path("first.txt")
        with open(listing, "w") as f:
            f.write("".join(name + "\n" for name in first))
        done = self.optimise("--files-from", listing, "--output-dir", self.output,
                             cwd=self.input)
        self.assertEqual(done.returncode, 0, done.stderr)
        stamps = {name: os.stat(self.path("out", name)).st_mtime_ns for name in first}
        time.sleep(0.01)

        resumed = self.optimise("-r", self.input, "--output-dir", self.output,
                                "--skip-existing", "--json")
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        lines = json_lines(resumed.stdout.decode())
        self.assertEqual({os.path.relpath(line["file"], self.input): skipped(line) for line in lines},
                         {name: name in first for name in self.pdfs})
        notes = [line for line in resumed.stderr.decode().splitlines() if line.endswith("exists; skipped")]
        self.assertEqual(len(notes), len(first))
        for line in lines:
            if skipped(line):
                self.assertEqual(line["outputSize"], os.path.getsize(line["output"]))
        self.assertEqual([s[:4] for s in summaries(resumed.stderr.decode())], [(2, 2, 0, 0)])
        self.assertEqual(stamps, {n: os.stat(self.path("out", n)).st_mtime_ns for n in first})
        self.assert_outputs(self.pdfs)

        plain = self.optimise("-r", self.input, "--output-dir", self.output, "--skip-existing")
        self.assertEqual(plain.stdout.count(b"exists; skipped"), len(self.pdfs))
        # Without --skip-existing an existing output is refused, as before.
        refused = self.optimise("-r", self.input, "--output-dir", self.output)
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(refused.stderr.count(b"exists; use --force"), len(self.pdfs))

    def test_files_from_lists_by_line_and_by_nul(self):
        odd = "a/b/with\nnewline and space.pdf"
        shutil.copyfile(SAMPLE, self.path("in", odd))
        cases = [  # (list bytes, names optimised)
            (b"a/one.pdf\n\n./top.pdf\n", ["a/one.pdf", "top.pdf"]),
            (("a/one.pdf\0%s\0" % odd).encode(), ["a/one.pdf", odd]),
        ]
        for listing, names in cases:
            with self.subTest(listing=listing):
                shutil.rmtree(self.output)
                os.makedirs(self.output)
                nul = ["-0"] if b"\0" in listing else []
                result = self.optimise("--files-from", "-", *nul, "--output-dir", self.output,
                                       "--json", cwd=self.input, input_bytes=listing)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(len(json_lines(result.stdout.decode())), len(names))
                self.assert_outputs(names)

        # An absolute name keeps its path below the output folder, as tar keeps it.
        absolute = self.path("in", "top.pdf")
        result = self.optimise("--files-from", "-", "--output-dir", self.output, "--force",
                               input_bytes=(absolute + "\n").encode())
        self.assertEqual(result.returncode, 0, result.stderr)
        check_output(CLI, absolute, self.output + absolute, self.scratch)

    def test_usage_errors_and_refused_names(self):
        self.assertEqual(self.optimise("--files-from", self.path("missing.txt"), "--output-dir",
                                       self.output).returncode, 2)
        for args in (["-", "--output-dir", self.output], ["-", "-", "-o", "-"],
                     ["--files-from", "-", "-", "-o", "x.pdf"],
                     ["-r", self.input, "--output-dir", self.output, "--force", "--skip-existing"],
                     ["-0", SAMPLE, "-o", "x.pdf"], ["--output-dir", self.output]):
            with self.subTest(args=args):
                result = self.optimise(*args, input_bytes=b"")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
        # A listed name must stay below the output folder.
        result = self.optimise("--files-from", "-", "--output-dir", self.output, "--json",
                               cwd=self.input, input_bytes=b"../in/top.pdf\ntop.pdf\n")
        self.assertEqual(result.returncode, 1)
        lines = json_lines(result.stdout.decode())
        self.assertEqual([line["ok"] for line in lines], [False, True])
        self.assertIn("has no place under", lines[0]["error"])

    def test_standard_streams(self):
        spool = self.path("tmp")
        os.makedirs(spool)
        # In Japanese, so that the report reads as the window's.
        environment = dict(os.environ, TMPDIR=spool, LC_ALL="ja_JP.UTF-8")
        with open(SAMPLE, "rb") as f:
            sample = f.read()
        expected = single_run(CLI, SAMPLE, self.scratch)
        for extra in ([], ["--json"]):
            with self.subTest(extra=extra):
                result = self.optimise("-", "-o", "-", *extra, input_bytes=sample,
                                       env=environment)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, expected)
                if extra:
                    line = json_lines(result.stderr.decode().strip())[0]
                    self.assertEqual((line["file"], line["output"], line["ok"]), ("-", "-", True))
                else:
                    self.assertIn("最適化が完了しました".encode(), result.stderr)
                    self.assertIn(b"\n- ---> -\n", result.stderr)
                self.assertEqual(os.listdir(spool), [])
        # Either side alone.
        self.assertEqual(self.optimise(SAMPLE, "-o", "-", env=environment).stdout, expected)
        result = self.optimise("-", "-o", self.path("from-stdin.pdf"), input_bytes=sample,
                               env=environment)
        self.assertEqual(result.returncode, 0, result.stderr)
        check_output(CLI, SAMPLE, self.path("from-stdin.pdf"), self.scratch)
        # A refused input writes nothing to standard output.
        refused = self.optimise("-", "-o", "-", input_bytes=b"not a PDF\n", env=environment)
        self.assertEqual((refused.returncode, refused.stdout), (1, b""))
        self.assertEqual(os.listdir(spool), [])

    def test_signal_while_reading_standard_input(self):
        spool = self.path("tmp")
        os.makedirs(spool)
        program = subprocess.Popen([CLI, "optimise", "-", "-o", "-", "--quiet"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=dict(os.environ, TMPDIR=spool))
        program.stdin.write(b"%PDF-1.4\n")
        program.stdin.flush()
        for _ in range(200):  # until the spool file exists
            if any(os.listdir(os.path.join(spool, d)) for d in os.listdir(spool)):
                break
            time.sleep(0.01)
        program.send_signal(signal.SIGTERM)
        out, _ = program.communicate(timeout=30)
        self.assertEqual((program.returncode, out), (128 + signal.SIGTERM, b""))
        self.assertEqual(os.listdir(spool), [])

    def test_max_batch_shares_one_compression_pool(self):
        # Two files at once, each with many streams: the runs share one pool of compression
        # threads (one per core), and each output has the bytes of its single --max run.
        names = ["streams-%d.pdf" % seed for seed in range(3)]
        for seed, name in enumerate(names):
            stream_document(self.path("in", name), 24, 128 << 10, seed)
        inputs = [self.path("in", name) for name in names] + [SAMPLE]
        program = subprocess.Popen([CLI, "optimise", "--quiet", "--max", "-j", "2", *inputs,
                                    "--output-dir", self.output], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        # Read while it runs (standard error holds a line or two and cannot fill up).
        counts = thread_counts(program)
        errors = program.communicate(timeout=600)[1]
        self.assertEqual(program.returncode, 0, errors)
        # The main thread and one more read and write the two files; the pool's threads are the
        # rest. One pool per file would make two per core.
        pool, files = os.cpu_count(), 2
        self.assertEqual(max(counts), pool + files, counts[::max(1, len(counts) // 50)])
        for source in inputs:
            check_output(CLI, source, self.path("out", os.path.basename(source)), self.scratch,
                         "--max")

    def test_an_unreadable_folder_fails_the_batch_not_the_walk(self):
        # Root reads every folder, so root runs a copy of the program as nobody, from this
        # test's folder opened to nobody, so that it works wherever the clone is.
        prefix, program = [], CLI
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("no setpriv to run as nobody")
            program = self.path("tamsel-cli")
            shutil.copy2(CLI, program)
            prefix = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
            os.chmod(self.work, 0o755)
            for folder, _, _ in os.walk(self.work):
                os.chmod(folder, 0o755)
            os.chmod(self.output, 0o777)
        locked = self.path("in", "a", "b")
        os.chmod(locked, 0)
        self.addCleanup(os.chmod, locked, 0o755)
        result = run(prefix + [program, "optimise", "--quiet", "-r", self.input, "--output-dir",
                               self.output, "--json"])
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = json_lines(result.stdout.decode())
        refused = [line for line in lines if not line["ok"]]
        self.assertEqual([(line["file"], line["error"]) for line in refused],
                         [(locked, "cannot read the folder: Permission denied")])
        self.assertEqual(sorted(os.path.relpath(line["file"], self.input) for line in lines
                                if line["ok"]), ["a/one.pdf", "top.pdf"])
        self.assertEqual([s[:3] for s in summaries(result.stderr.decode())], [(2, 0, 1)])

    def test_one_file_has_no_summary(self):
        result = self.optimise(SAMPLE, "--output-dir", self.output)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(summaries(result.stderr.decode()), [])


if __name__ == "__main__":
    CLI, SAMPLE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
