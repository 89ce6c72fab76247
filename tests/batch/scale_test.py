#!/usr/bin/python3
"""The recipes of docs/scale.md, run on this machine over the producer corpus laid out as a tree:
the GNU parallel blocks marked "<!-- tested: NAME -->" exactly as written (the hosts of
--sshlogin are this one) into output folders that do not exist yet, then once more to resume,
with the awk block adding up their summary lines each time, the Kubernetes Indexed Job's script for every completion index (and its
manifest's fields), and the Spark worker with local commands in place of the object store.
Every file must come out once, every JSON line must be well formed and ok, every output must
have the bytes of the single-file run and pass qpdf --check, and the summary lines, parsed here
and added up by the document's awk, must give the totals of the JSON lines. A file whose name
holds numbers and blanks makes a count from anything but the summary line show.

Usage: scale_test.py --cli PATH --doc docs/scale.md --manifest YAML --spark PY --cache FOLDER"""

import argparse
import json
import os
import re
import shutil
import sys
import tempfile

import yaml

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "corpus"))
import producers  # noqa: E402
from batch_common import Failure, check_output, expect, json_lines, run, skipped, summaries  # noqa: E402


def corpus_tree(work, cache):
    """The corpus files in one folder per producer, as an archive holds them."""
    flat = os.path.join(work, "made")
    os.makedirs(flat)
    tree = os.path.join(work, "in")
    names = []
    for made in producers.make_all(flat, print, cache):
        name = os.path.join(os.path.basename(made).split("-")[0], os.path.basename(made))
        os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
        os.rename(made, os.path.join(tree, name))
        names.append(name)
    expect(len(names) > 20, "the corpus has only %d files" % len(names))
    # Standard error names it when it is skipped: "…/x 7 y 8 z 9.pdf exists; skipped".
    numbered = "x 7 y 8 z 9.pdf"
    shutil.copyfile(os.path.join(tree, names[0]), os.path.join(tree, numbered))
    names.append(numbered)
    return tree, sorted(names)


def recipes(doc):
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    found = dict(re.findall(r"<!-- tested: ([\w-]+) -->\s*```sh\n(.*?)```", text, re.S))
    expect(set(found) == {"parallel-one-host", "parallel-hosts", "add-up"},
           "recipes: %s" % list(found))
    return found


def check_batch(lines, tree, out, names, reference=None):
    """Each name once and ok, its output as the reference run wrote it; returns the outputs."""
    files = sorted(os.path.relpath(os.path.join(tree, line["file"]), tree) for line in lines)
    expect(files == names, "files in the JSON lines: %s" % files)
    bad = [line for line in lines if not line["ok"] or skipped(line) or line["error"]]
    expect(not bad, "failed lines: %s" % bad[:3])
    outputs = {}
    for name in names:
        with open(os.path.join(out, name), "rb") as f:
            outputs[name] = f.read()
    if reference is not None:
        differ = [name for name in names if outputs[name] != reference[name]]
        expect(not differ, "outputs that differ from the first recipe's: %s" % differ)
    return outputs


def totals(lines):
    """What the summaries must add up to: optimised, skipped, failed, bytes before and after
    (of the optimised files)."""
    done = [line for line in lines if line["ok"] and not skipped(line)]
    return [len(done), sum(1 for line in lines if skipped(line)),
            sum(1 for line in lines if not line["ok"] and not line["cancelled"]),
            sum(line["inputSize"] for line in done), sum(line["outputSize"] for line in done)]


def run_recipe(name, script, add_up, env, work, before=()):
    """The recipe's JSON lines after it ran, those of the runs before it first (BEFORE: they
    must still be there); its summaries checked, parsed here and added up by the document's
    awk."""
    result = run(["bash", "-c", "set -e\n" + script], env=env, cwd=work)
    expect(result.returncode == 0, "%s: %s" % (name, result.stderr.decode()[-2000:]))
    with open(os.path.join(env["OUT"], "results.jsonl")) as f:
        lines = json_lines(f.read())
    expect(lines[:len(before)] == list(before),
           "%s: running again lost the lines of the run before" % name)
    with open(os.path.join(env["OUT"], "summaries.txt")) as f:
        found = summaries(f.read())
    expect(found, "%s: no summary line" % name)
    parsed = [sum(column) for column in zip(*found)]
    expect(parsed[3] == 0 and parsed[:3] + parsed[4:] == totals(lines),
           "%s: summaries %s against the JSON lines %s" % (name, parsed, totals(lines)))
    added = run(["bash", "-c", "set -e\n" + add_up], env=env, cwd=work)
    expect(added.returncode == 0, "add-up: %s" % added.stderr.decode())
    counted = [int(word) for word in added.stdout.split()]
    expect(counted == totals(lines),
           "%s: the awk adds up %s, the JSON lines %s" % (name, counted, totals(lines)))
    return lines


def run_recipes(args, tree, names, work, environment):
    reference = None
    batches = recipes(args.doc)
    add_up = batches.pop("add-up")
    for name, script in batches.items():
        out = os.path.join(work, name, "out")  # made by the recipe
        env = dict(environment, IN=tree, OUT=out, HOSTS="2/:")
        lines = run_recipe(name, script, add_up, env, work)
        if reference is None:
            scratch = os.path.join(work, "single.pdf")
            for each in names:
                check_output(args.cli, os.path.join(tree, each), os.path.join(out, each), scratch)
        reference = check_batch(lines, tree, out, names, reference)
        again = run_recipe(name, script, add_up, env, work, lines)[len(lines):]
        expect(len(again) == len(names) and all(skipped(line) for line in again),
               "%s did not resume: %s" % (name, [l for l in again if not skipped(l)][:3]))
        print("%s: %d files, resumed" % (name, len(lines)))
    return reference


def check_indexed_job(args, tree, names, work, environment, reference):
    with open(args.manifest) as f:
        job = yaml.safe_load(f)
    job_body = job["spec"]
    pod = job_body["template"]["spec"]
    container = pod["containers"][0]
    env = {entry["name"]: entry["value"] for entry in container["env"]}
    expect(job["apiVersion"] == "batch/v1" and job["kind"] == "Job", "not a batch/v1 Job")
    expect(job_body["completionMode"] == "Indexed", "completionMode")
    completions = job_body["completions"]
    expect(isinstance(completions, int) and int(env["SLICES"]) == completions,
           "SLICES must equal completions")
    expect(0 < job_body["parallelism"] <= completions, "parallelism")
    expect(pod["restartPolicy"] in ("Never", "OnFailure"), "restartPolicy")
    expect(container["image"] and container["command"][:2] == ["/bin/sh", "-c"], "command")
    mounts = {mount["mountPath"] for mount in container["volumeMounts"]}
    expect({env["INPUT_DIR"], env["OUTPUT_DIR"]} <= mounts, "the folders are not mounted")

    out = os.path.join(work, "indexed-job")
    os.makedirs(out)
    listing = os.path.join(work, "files.txt")
    with open(listing, "w") as f:
        f.write("".join(name + "\n" for name in names))
    slices = 3
    for index in list(range(slices)) + [0]:  # index 0 again: a pod started a second time
        pod_env = dict(environment, SLICES=str(slices), JOB_COMPLETION_INDEX=str(index),
                       FILE_LIST=listing, INPUT_DIR=tree, OUTPUT_DIR=out)
        result = run(["/bin/sh", "-c", container["command"][2]], env=pod_env)
        expect(result.returncode == 0, "index %d: %s" % (index, result.stderr.decode()))
    lines = []
    for index in range(slices):
        with open(os.path.join(out, "results", "%d.jsonl" % index)) as f:
            slice_lines = json_lines(f.read())
        if index == 0:
            count = len(slice_lines) // 2
            expect(all(skipped(line) for line in slice_lines[count:]),
                   "the second start of index 0 did not skip its finished files")
            slice_lines = slice_lines[:count]
        lines += slice_lines
    check_batch(lines, tree, out, names, reference)
    print("indexed job: %d files in %d slices" % (len(lines), slices))


def check_spark_worker(args, tree, names, work, environment, reference):
    out = os.path.join(work, "spark") + "/"
    env = dict(environment, FETCH="cat {}",
               STORE="""sh -c 'mkdir -p "$(dirname "$1")" && cat > "$1"' store {}""")
    paths = [os.path.join(tree, name) for name in names]
    not_pdf = os.path.join(work, "not-a-pdf.pdf")
    with open(not_pdf, "w") as f:
        f.write("plain text\n")
    stray = "/elsewhere/" + names[0]  # not under the input prefix
    listed = paths[:1] + [stray] + paths[1:] + [not_pdf]
    result = run([sys.executable, args.spark, "worker", work + "/", out],
                 input_bytes="".join(p + "\n" for p in listed).encode(), env=env)
    expect(result.returncode == 0, "worker: %s" % result.stderr.decode())
    lines = [json.loads(line) for line in result.stdout.decode().splitlines()]
    expect([line["file"] for line in lines] == listed, "worker's files")
    outside = lines.pop(1)
    expect(outside == {"file": stray, "output": None, "ok": False,
                       "error": outside["error"]} and "/elsewhere/" in outside["error"],
           "the path outside the prefix: %s" % outside)
    lines = json_lines("\n".join(json.dumps(line) for line in lines))
    refused = lines.pop()
    expect(not refused["ok"] and refused["error"], "the text file was not refused: %s" % refused)
    expect(not os.path.exists(out + "not-a-pdf.pdf"), "a refused object was stored")
    for line in lines:
        expect(line["output"] == out + os.path.relpath(line["file"], work), line["output"])
        line["file"] = os.path.relpath(line["file"], tree)
    check_batch(lines, tree, os.path.join(out, "in"), names, reference)
    print("spark worker: %d objects" % len(lines))


def check_spark_store(args, tree, names, work, environment, reference):
    """{} inside a word of STORE is the path too, and an object counts as stored only when the
    store exits with status 0."""
    chosen = [names[0], "x 7 y 8 z 9.pdf"]
    paths = [os.path.join(tree, name) for name in chosen]
    cat = "cat {}"
    cases = [
        ("dd of={} status=none", True),
        ("sh -c 'cat > /dev/null; exit 3' store {}", False),
        ("sh -c 'exit 4' store {}", False),  # gone before the first block
    ]
    # The whole object arrives, then the fetch fails (a lost connection reported at the end).
    broken_fetch = """sh -c 'cat "$1"; exit 5' fetch {}"""
    cases = [(cat, store, stored, "storing with") for store, stored in cases]
    cases.append((broken_fetch, "dd of={} status=none", False, "fetching exited with 5"))
    for number, (fetch, store, stored, why) in enumerate(cases):
        out = os.path.join(work, "store-%d" % number) + "/"
        for name in chosen:
            os.makedirs(os.path.dirname(os.path.join(out, "in", name)), exist_ok=True)
        env = dict(environment, FETCH=fetch, STORE=store)
        result = run([sys.executable, args.spark, "worker", work + "/", out],
                     input_bytes="".join(p + "\n" for p in paths).encode(), env=env)
        expect(result.returncode == 0, "worker with %s: %s" % (store, result.stderr.decode()))
        lines = json_lines(result.stdout.decode())
        expect([line["file"] for line in lines] == paths, "files with %s" % store)
        for name, line in zip(chosen, lines):
            expect(line["ok"] == stored and (stored or why in line["error"]),
                   "%s with %s: %s" % (name, store, line))
            if stored:
                with open(os.path.join(out, "in", name), "rb") as f:
                    expect(f.read() == reference[name], "%s stored with %s" % (name, store))
            else:
                expect(not os.path.exists(os.path.join(out, "in", name)),
                       "%s stored after %s | %s failed" % (name, fetch, store))
        expect(not os.path.exists(os.path.join(out, "{}")), "%s wrote a file named {}" % store)
    print("spark worker: %d fetches and stores" % len(cases))


def check_spark_driver(args, tree, names, work, environment, reference):
    """The driver through a stand-in for pyspark that keeps to PySpark's documented RDD.pipe:
    the worker sees only the environment that the driver passes, and a worker that dies fails
    the job."""
    chosen = [names[0], "x 7 y 8 z 9.pdf"]
    here = os.path.join(work, "driver")  # the executor's folder, where --files puts the script
    os.makedirs(here)
    shutil.copy(args.spark, here)
    listing = os.path.join(here, "list.txt")
    with open(listing, "w") as f:
        f.write("".join(os.path.join(tree, name) + "\n" for name in chosen))
    out = os.path.join(work, "driven") + "/"
    store = """sh -c 'mkdir -p "$(dirname "$1")" && cat > "$1"' store {}"""
    env = dict(environment, FETCH="cat {}", STORE=store, LC_ALL="C.UTF-8",
               PYTHONPATH=os.path.join(HERE, "pyspark_standin"))
    results = os.path.join(here, "results")
    command = [sys.executable, "tamsel_pipe.py", listing, tree + "/", out, results]
    driven = run(command, env=env, cwd=here)
    expect(driven.returncode == 0, "driver: %s" % driven.stderr.decode()[-2000:])
    lines = []
    for part in sorted(os.listdir(results)):
        with open(os.path.join(results, part)) as f:
            lines += json_lines(f.read())
    expect(sorted(line["file"] for line in lines) == sorted(os.path.join(tree, name)
                                                            for name in chosen),
           "the driver's results: %s" % lines)
    for name in chosen:
        with open(os.path.join(out, name), "rb") as f:
            expect(f.read() == reference[name], "%s through the driver" % name)
    # Without tamsel-cli on the PATH that the driver passes on, every worker dies.
    env["PATH"] = "/usr/bin:/bin"
    failed = run(command[:-1] + [results + "-2"], env=env, cwd=here)
    expect(failed.returncode != 0 and b"exited with error code" in failed.stderr,
           "a dying worker did not fail the job: %s" % failed.stderr.decode()[-2000:])
    print("spark driver: %d objects" % len(lines))


def check_job_failures(args, tree, names, work, environment):
    """The Job's script fails its pod for what a retry can mend, never for a refused file."""
    with open(args.manifest) as f:
        script = yaml.safe_load(f)["spec"]["template"]["spec"]["containers"][0]["command"][2]
    listing = os.path.join(work, "job-list.txt")
    with open(listing, "w") as f:
        f.write(names[0] + "\nnot-a-pdf.txt\n")
    with open(os.path.join(tree, "not-a-pdf.txt"), "w") as f:
        f.write("plain text\n")
    blocked = os.path.join(work, "job-blocked")
    os.makedirs(os.path.join(blocked, names[0]))  # a folder where the output must go
    cases = [("a refused input", listing, os.path.join(work, "job-refused"), True),
             ("a missing list", os.path.join(work, "missing.txt"),
              os.path.join(work, "job-missing"), False),
             ("an output that cannot be written", listing, blocked + "/", False)]
    try:
        for case, file_list, out, passes in cases:
            pod_env = dict(environment, SLICES="1", JOB_COMPLETION_INDEX="0", FILE_LIST=file_list,
                           INPUT_DIR=tree, OUTPUT_DIR=out)
            result = run(["/bin/sh", "-c", script], env=pod_env)
            expect((result.returncode == 0) == passes,
                   "the pod with %s exited with %d: %s"
                   % (case, result.returncode, result.stderr.decode()))
    finally:
        os.remove(os.path.join(tree, "not-a-pdf.txt"))
    print("indexed job: %d failures judged" % len(cases))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cli", "--doc", "--manifest", "--spark", "--cache"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    args.cli = os.path.abspath(args.cli)
    missing = [tool for tool in ("parallel", "qpdf") if not shutil.which(tool)]
    if missing:
        print("SKIP: %s not installed" % ", ".join(missing))
        return 77
    work = tempfile.mkdtemp(prefix="tamsel-scale.")
    try:
        environment = dict(os.environ, PATH=os.path.dirname(args.cli) + ":" + os.environ["PATH"])
        # GNU parallel keeps its state in the home folder.
        environment["HOME"] = os.path.join(work, "home")
        os.makedirs(environment["HOME"])
        tree, names = corpus_tree(work, args.cache)
        reference = run_recipes(args, tree, names, work, environment)
        check_indexed_job(args, tree, names, work, environment, reference)
        check_spark_worker(args, tree, names, work, environment, reference)
        check_spark_store(args, tree, names, work, environment, reference)
        check_spark_driver(args, tree, names, work, environment, reference)
        check_job_failures(args, tree, names, work, environment)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
