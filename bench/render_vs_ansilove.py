#!/usr/bin/env python3
"""Whole-process times of `tessera --render` beside Debian's ansilove, in one run, on art of our
own: a dense piece of about 950 rows, a small piece of about 5 KB, and a folder of 100 pieces
(one batch run against one ansilove run per file). Medians of wall time and of CPU time.

Then a corpus, the gallery's pieces and one of every other format (make_format_art.py): per
file, the CPU time of one process of each, taken in turns, and the sizes of the pictures, in
sum, beside ansilove's at its default 8 dots and at 9 dots (its -b 9) for the ANSI pieces.

render_vs_ansilove.py [BUILD_DIR] [GALLERY]   (defaults: build, the tree's gallery)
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


def cpu_of(argv):
    return run(argv)[1]


def corpus_files(gallery, work):
    """The gallery's pieces (not its packs) and the format pieces, as paths."""
    files = []
    for folder, _, names in os.walk(gallery):
        for name in sorted(names):
            if not name.upper().endswith(".ZIP"):
                files.append(os.path.join(folder, name))
    formats = os.path.join(work, "formats")
    subprocess.run([sys.executable, os.path.join(HERE, "make_format_art.py"), formats], check=True)
    files += [os.path.join(formats, name) for name in sorted(os.listdir(formats))]
    return files


def is_ansi(path):
    return os.path.splitext(path)[1].lower() in (".ans", ".nfo", ".diz", ".asc", "")


def corpus(tessera, ansilove, gallery, work):
    ours_png = os.path.join(work, "ours.png")
    theirs_png = os.path.join(work, "theirs.png")
    sizes = {"ours": 0, "ours8": 0, "theirs": 0, "theirs9": 0}
    ratios = []
    print("\n%-22s %9s %9s %7s %9s %9s" % ("file", "cpu ms", "theirs", "ratio", "bytes",
                                            "theirs"))
    for path in corpus_files(gallery, work):
        ours = [tessera, "--render", ours_png, path]
        theirs = [ansilove, "-q", "-o", theirs_png, path]
        our_cpu, their_cpu = [], []
        for _ in range(REPEATS):  # in turns, so that both see the same machine
            our_cpu.append(cpu_of(ours))
            their_cpu.append(cpu_of(theirs))
        ours_size = os.path.getsize(ours_png)
        theirs_size = os.path.getsize(theirs_png)
        sizes["ours"] += ours_size
        sizes["theirs"] += theirs_size
        # The same picture at each width: ANSI at 8 dots beside ansilove's default, at 9
        # beside its -b 9; the other formats are 8-dot on both sides.
        run([tessera, "--render", "--dots", "8", ours_png, path])
        sizes["ours8"] += os.path.getsize(ours_png)
        if is_ansi(path):
            run([ansilove, "-q", "-b", "9", "-o", theirs_png, path])
            sizes["theirs9"] += os.path.getsize(theirs_png)
        else:
            sizes["theirs9"] += theirs_size
        ours_ms = statistics.median(our_cpu) * 1000
        theirs_ms = statistics.median(their_cpu) * 1000
        ratios.append(ours_ms / theirs_ms if theirs_ms > 0 else float("nan"))
        print("%-22s %9.2f %9.2f %6.2fx %9d %9d" % (os.path.basename(path)[:22], ours_ms,
                                                  theirs_ms, ratios[-1], ours_size, theirs_size))
    print("median per-file CPU ratio (tessera / ansilove): %.2fx" % statistics.median(ratios))
    print("bytes, default widths (ANSI 9 dots / ansilove 8): %d / %d = %.2f" %
          (sizes["ours"], sizes["theirs"], sizes["ours"] / sizes["theirs"]))
    print("bytes, 8 dots on both sides:                      %d / %d = %.2f" %
          (sizes["ours8"], sizes["theirs"], sizes["ours8"] / sizes["theirs"]))
    print("bytes, 9-dot ANSI on both sides:                  %d / %d = %.2f" %
          (sizes["ours"], sizes["theirs9"], sizes["ours"] / sizes["theirs9"]))


def make_art(path, rows, seed):
    subprocess.run([sys.executable, os.path.join(HERE, "make_dense_art.py"), path, str(rows),
                    str(seed)], check=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    gallery = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "gallery")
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
        corpus(tessera, ansilove, gallery, work)
    finally:
        shutil.rmtree(work)


main()
