"""Times two commands as whole processes, taking turns (A B A B ...), so that a machine whose
speed drifts moves both alike: wall time from a monotonic clock around each run, processor
time (user and system, all threads) from the kernel's accounting of the finished child.
Prints, tab-separated: A's median wall and cpu (ms), B's, and the medians of A / B pair by pair.

Usage: pair.py RUNS 'COMMAND A' 'COMMAND B'   (each split as a shell splits words)
"""
import os
import resource
import shlex
import statistics
import subprocess
import sys
import time


def run(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall * 1000, cpu * 1000


def main():
    runs = int(sys.argv[1])
    commands = [shlex.split(c) for c in sys.argv[2:4]]
    for c in commands:  # warm: the files in the page cache, the libraries loaded once
        run(c)
    times = [[], []]
    for _ in range(runs):
        for k, c in enumerate(commands):
            times[k].append(run(c))
    med = lambda xs: statistics.median(xs)
    a, b = times
    cells = [med([t[0] for t in a]), med([t[1] for t in a]), med([t[0] for t in b]),
             med([t[1] for t in b]), med([x[0] / y[0] for x, y in zip(a, b)]),
             med([x[1] / y[1] for x, y in zip(a, b) if y[1] > 0] or [float("nan")])]
    print("\t".join(f"{c:.3f}" for c in cells))


main()
