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
with STORE only when the run succeeded (an object is complete or absent), and prints the run's
JSON line with the real names in "file" and "output". Every executor needs tamsel-cli and the
FETCH and STORE programs, command lines in which {} stands for the object's path; the defaults
are the AWS command line's, and any commands that stream an object out and in will do:

    FETCH="gsutil cat {}" STORE="gsutil cp - {}"
"""

import json
import os
import shlex
import subprocess
import sys

BLOCK = 1 << 20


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


def optimise_object(path, target, fetch, store):
    """One object through tamsel-cli; returns its JSON line as a dictionary."""
    source = subprocess.Popen(command(fetch, path), stdout=subprocess.PIPE)
    tamsel = subprocess.Popen(["tamsel-cli", "optimise", "-", "-o", "-", "--json", "--quiet"],
                              stdin=source.stdout, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    source.stdout.close()
    sink = None
    # tamsel-cli writes nothing to standard output unless the run succeeded, so the object is
    # stored only once there is something to store.
    for block in iter(lambda: tamsel.stdout.read(BLOCK), b""):
        if sink is None:
            sink = subprocess.Popen(command(store, target), stdin=subprocess.PIPE)
        try:
            sink.stdin.write(block)
        except BrokenPipeError:
            # The store gave up; its status below says so. The rest is read and dropped so
            # that tamsel-cli ends.
            pass
    messages = tamsel.stderr.read().decode(errors="replace").splitlines()
    status = tamsel.wait()
    fetched = source.wait()
    stored = 0
    if sink is not None:
        try:
            sink.stdin.close()
        except BrokenPipeError:
            pass
        stored = sink.wait()
    report = next((json.loads(line) for line in messages if line.startswith("{")),
                  {"ok": False, "error": "; ".join(messages) or "tamsel-cli exited with %d" % status})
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
        if path:
            report = optimise_object(path, output_path(path, in_prefix, out_prefix), fetch, store)
            print(json.dumps(report), flush=True)


def driver(list_path, in_prefix, out_prefix, results):
    from pyspark.sql import SparkSession  # only the driver and the executors have Spark

    spark = SparkSession.builder.appName("tamsel").getOrCreate()
    paths = spark.sparkContext.textFile(list_path)
    command = ["python3", "tamsel_pipe.py", "worker", in_prefix, out_prefix]
    paths.repartition(max(1, paths.getNumPartitions())).pipe(command).saveAsTextFile(results)
    spark.stop()


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "worker":
        worker(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5:
        driver(*sys.argv[1:])
    else:
        sys.exit(__doc__)
