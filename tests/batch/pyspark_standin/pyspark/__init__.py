"""A stand-in for PySpark, enough to run docs/spark/tamsel_pipe.py's driver on one machine.

It does what PySpark documents for the calls that the driver makes, and no more: textFile reads
a local file's lines, and RDD.pipe(command, env=None, checkCode=False) takes one string, splits
it with shlex, starts it with exactly the environment given (none at all by default), writes the
partition's elements to it one per line, and raises when checkCode is set and it exits with
another status than 0. Anything else the driver might call is missing, so that it shows."""

import os
import shlex
import subprocess


class RDD:
    def __init__(self, partitions):
        self._partitions = partitions

    def getNumPartitions(self):
        return len(self._partitions)

    def repartition(self, count):
        elements = [element for partition in self._partitions for element in partition]
        return RDD([elements[i::count] for i in range(count)])

    def pipe(self, command, env=None, checkCode=False):
        if not isinstance(command, str):
            raise TypeError("RDD.pipe takes a command string, not %r" % (command,))
        lines = []
        for partition in self._partitions:
            process = subprocess.run(shlex.split(command), env=env or {},
                                     input="".join(str(e).rstrip("\n") + "\n" for e in partition).encode(),
                                     stdout=subprocess.PIPE, check=False)
            if checkCode and process.returncode:
                raise RuntimeError("Pipe function `%s' exited with error code %d"
                                   % (command, process.returncode))
            lines += [line for line in process.stdout.decode().split("\n")[:-1]]
        return RDD([lines])

    def saveAsTextFile(self, path):
        os.makedirs(path)  # as Spark: an existing folder is an error
        for number, partition in enumerate(self._partitions):
            with open(os.path.join(path, "part-%05d" % number), "w") as f:
                f.write("".join(line + "\n" for line in partition))


class SparkContext:
    def textFile(self, path):
        with open(path) as f:
            return RDD([f.read().splitlines()])
