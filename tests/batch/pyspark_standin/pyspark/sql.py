"""SparkSession for the stand-in of pyspark (see __init__.py)."""

from pyspark import SparkContext


class _Builder:
    def appName(self, name):
        return self

    def getOrCreate(self):
        return SparkSession()


class SparkSession:
    builder = _Builder()

    def __init__(self):
        self.sparkContext = SparkContext()

    def stop(self):
        pass
