#!/usr/bin/env python3
"""Whole-process times of `tessera --render` beside Debian's ansilove, in one run, on art of our
own: a dense piece of about 950 rows, a small piece of about 5 KB, and a folder of 100 pieces
(one batch run against one ansilove run per file). Medians of wall time and of CPU time.

render_vs_ansilove.py [BUILD_DIR]   (default: build)
ansilove comes from scripts/setup-debian.sh; it is used only to compare times.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPEATS = 15


def run(argv):
    """Wall and CPU seconds of one run of argv, its output thrown away."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def measure(runs):
    """Medians over REPEATS rounds; `runs` is a list of argv lists that make one round."""
    walls, cpus = [], []
    for _ in range(REPEATS):
        wall = cpu = 0.0
        for argv in runs:
            w, c = run(argv)
            wall += w
            cpu += c
        walls.append(wall)
        cpus.append(cpu)
    return statistics.median(walls), statistics.median(cpus)


def make_art(path, rows, seed):
    subprocess.run([sys.executable, os.path.join(HERE, "make_dense_art.py"), path, str(rows),
                    str(seed)], check=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    tessera = os.path.abspath(os.path.join(build, "host", "tessera"))
    ansilove = shutil.which("ansilove")
    if ansilove is None:
        sys.exit("render_vs_ansilove.py: ansilove is missing (scripts/setup-debian.sh installs it)")
    work = tempfile.mkdtemp(prefix="render-bench-")
    try:
        dense = os.path.join(work, "dense.ans")
        small = os.path.join(work, "small.ans")
        folder = os.path.join(work, "folder")
        os.mkdir(folder)
        make_art(dense, 950, 1)
        make_art(small, 34, 2)
        pieces = []
        for i in range(100):
            piece = os.path.join(folder, "piece%03d.ans" % i)
            make_art(piece, 40 + (i * 37) % 260, 100 + i)
            pieces.append(piece)
        out = os.path.join(work, "x.png")
        outdir = os.path.join(work, "out") + "/"
        print("%-28s %10s %10s %10s %10s %8s" % ("case", "tessera ms", "cpu ms", "ansilove ms",
                                                 "cpu ms", "ratio"))
        cases = [
            ("dense %d KB, 950 rows" % (os.path.getsize(dense) // 1024),
             [[tessera, "--render", out, dense]], [[ansilove, "-o", out, dense]]),
            ("small %d KB" % (os.path.getsize(small) // 1024),
             [[tessera, "--render", out, small]], [[ansilove, "-o", out, small]]),
            ("100 pieces",
             [[tessera, "--render", outdir, folder]],
             [[ansilove, "-o", out, piece] for piece in pieces]),
        ]
        for name, ours, theirs in cases:
            our_wall, our_cpu = measure(ours)
            their_wall, their_cpu = measure(theirs)
            print("%-28s %10.1f %10.1f %10.1f %10.1f %7.1fx" %
                  (name, our_wall * 1000, our_cpu * 1000, their_wall * 1000, their_cpu * 1000,
                   their_wall / our_wall))
        print("(ratio: ansilove's wall time over tessera's; for the folder, files per second)")
    finally:
        shutil.rmtree(work)


main()
