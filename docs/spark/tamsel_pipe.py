#!/usr/bin/python3
"""Optimises PDF objects of an object store with Spark's RDD.pipe and tamsel-cli's
stdin/stdout form: no file of the archive ever lands on a worker's disk except in tamsel-cli's
own temporary files.

On the driver (the list holds one object path per line):

    spark-submit --files tamsel_pipe.py tamsel_pipe.py s3a://archive/list.txt \
        s3://archive/ s3://archive-optimised/ s3a://archive/results/

Spark starts `python3 tamsel_pipe.py worker IN OUT` once per partition and writes the paths of
the partition to its standard input, one per line (RDD.pipe); the worker fetches each object
with FETCH, passes it through `tamsel-cli optimise - -o - --json --quiet`, stores the output
with STORE only when the fetch and the run succeeded (an object is complete or absent), and
prints the run's JSON line with the real names in "file" and "output". A path outside IN, or an
object whose fetch, run or store fails, gets a line with "ok": false and the worker goes on with
the next path. Every executor needs tamsel-cli and the FETCH and STORE programs, command lines in
which {} stands for the object's path; the defaults are the AWS command line's, and any commands
that stream an object out and in will do:

    FETCH="gsutil cat {}" STORE="gsutil cp - {}"

PySpark starts the worker with an empty environment unless it is given one, so the driver passes
on its own PATH, HOME, TMPDIR, LANG, LC_ALL, FETCH and STORE and every variable of the object
stores' command-line tools (AWS_*, GOOGLE_*, CLOUDSDK_*, AZURE_*, BOTO_*); it asks Spark to check
the worker's exit status, so a worker that dies fails its task, and Spark runs the task again.
"""

import json
import os
import shlex
import subprocess
import sys

BLOCK = 1 << 20

# What the worker needs from the driver's environment: PySpark gives it nothing else.
PASSED_ON = ("PATH", "HOME", "TMPDIR", "LANG", "LC_ALL", "FETCH", "STORE")
PASSED_ON_PREFIXES = ("AWS_", "GOOGLE_", "CLOUDSDK_", "AZURE_", "BOTO_")


def output_path(path, in_prefix, out_prefix):
    if not path.startswith(in_prefix):
        raise ValueError("%s is not under %s" % (path, in_prefix))
    return out_prefix + path[len(in_prefix):]


def command(template, path):
    """The template's words with every {} in them replaced by the path, also inside a word
    (dd of={}); the path stays one word, whatever characters it holds."""
    words = shlex.split(template)
    if not any("{}" in word for word in words):
        raise ValueError("%r does not say where the path goes ({})" % template)
    return [word.replace("{}", path) for word in words]


def failure(path, target, error):
    """The line of an object that the worker could not hand to tamsel-cli or could not store."""
    return {"file": path, "output": target, "ok": False, "error": error}


def optimise_object(path, target, fetch, store):
    """One object through tamsel-cli; returns its JSON line as a dictionary."""
    source = subprocess.Popen(command(fetch, path), stdout=subprocess.PIPE)
    tamsel = subprocess.Popen(["tamsel-cli", "optimise", "-", "-o", "-", "--json", "--quiet"],
                              stdin=source.stdout, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    source.stdout.close()
    sink = None
    fetched = None
    # tamsel-cli writes nothing to standard output before it has read its whole input and
    # completed the run, so by the first block the fetch has ended or is about to; a fetch that
    # failed after sending bytes (a lost connection) must not leave an object behind.
    for block in iter(lambda: tamsel.stdout.read(BLOCK), b""):
        if fetched is None:
            fetched = source.wait()
            if fetched == 0:
                sink = subprocess.Popen(command(store, target), stdin=subprocess.PIPE)
        if sink is None:
            continue  # read and dropped, so that tamsel-cli ends
        try:
            sink.stdin.write(block)
        except BrokenPipeError:
            # The store gave up; its status below says so. The rest is read and dropped so
            # that tamsel-cli ends.
            pass
    messages = tamsel.stderr.read().decode(errors="replace").splitlines()
    status = tamsel.wait()
    if fetched is None:
        fetched = source.wait()
    stored = 0
    if sink is not None:
        if status != 0:
            # Cut off in the middle (a signal): stop the store before it completes the object.
            sink.kill()
        try:
            sink.stdin.close()
        except BrokenPipeError:
            pass
        stored = sink.wait()
    report = next((json.loads(line) for line in messages if line.startswith("{")),
                  failure(path, target,
                          "; ".join(messages) or "tamsel-cli exited with %d" % status))
    report["file"], report["output"] = path, target
    if fetched != 0 or stored != 0:
        report["ok"] = False
        report["error"] = "fetching exited with %d, storing with %d" % (fetched, stored)
    return report


def worker(in_prefix, out_prefix):
    fetch = os.environ.get("FETCH", "aws s3 cp --quiet {} -")
    store = os.environ.get("STORE", "aws s3 cp --quiet - {}")
    for line in sys.stdin:
        path = line.rstrip("\n")
        if not path:
            continue
        try:
            target = output_path(path, in_prefix, out_prefix)
        except ValueError as error:
            # One stray line in the list costs that line, not the rest of the partition.
            report = failure(path, None, str(error))
        else:
            report = optimise_object(path, target, fetch, store)
        print(json.dumps(report), flush=True)


def worker_environment(environment):
    """The variables of the driver's environment that the worker and its commands need."""
    return {name: value for name, value in environment.items()
            if name in PASSED_ON or name.startswith(PASSED_ON_PREFIXES)}


def driver(list_path, in_prefix, out_prefix, results):
    from pyspark.sql import SparkSession  # only the driver and the executors have Spark

    spark = SparkSession.builder.appName("tamsel").getOrCreate()
    paths = spark.sparkContext.textFile(list_path)
    # RDD.pipe takes one string, which it splits as a shell would (shlex), and starts it with
    # the environment given here and nothing else.
    worker_command = shlex.join(["python3", "tamsel_pipe.py", "worker", in_prefix, out_prefix])
    lines = paths.repartition(max(1, paths.getNumPartitions())).pipe(
        worker_command, env=worker_environment(os.environ), checkCode=True)
    lines.saveAsTextFile(results)
    spark.stop()


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "worker":
        worker(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5:
        driver(*sys.argv[1:])
    else:
        sys.exit(__doc__)
