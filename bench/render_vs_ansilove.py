#!/usr/bin/env python3
"""CPU time of `tessera --render` beside Debian's ansilove, on art of our own, with the same
cells on both sides: ANSI pieces 9 dots wide (ansilove's -b 9), the other formats 8. Every
measurement is the CPU time (user and system) of whole processes, taken in turns with
ansilove's so that both see the same machine; medians over the rounds.

- Cases: a dense piece of about 950 rows and a small piece of about 5 KB, one process each.
- A folder of 100 pieces: tessera one process per piece beside ansilove one per piece, and
  tessera's one batch for the folder.
- A pack: the corpus below in a ZIP whose members are stored out of their sorted order, drawn
  by one batch of tessera, beside ansilove one process per file of the same corpus.
- A corpus, the gallery's pieces and one of every other format (make_format_art.py): per file,
  one process each; the median of the per-file CPU ratios, and the sizes of the pictures in sum
  (at 9-dot ANSI on both sides, and at 8 dots on both sides).

render_vs_ansilove.py [BUILD_DIR] [GALLERY]   (defaults: build, the tree's gallery)
ansilove comes from scripts/setup-debian.sh; it is used only to compare times and sizes.
"""
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPEATS = 15
BATCH_REPEATS = 5


def cpu_of(argv):
    """CPU seconds of one run of argv, its output thrown away."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def cpu_of_runs(runs):
    return sum(cpu_of(argv) for argv in runs)


def in_turns(ours, theirs, repeats):
    """Median CPU seconds of two lists of runs, one round of each in turn."""
    our_cpu, their_cpu = [], []
    for _ in range(repeats):
        our_cpu.append(cpu_of_runs(ours))
        their_cpu.append(cpu_of_runs(theirs))
    return statistics.median(our_cpu), statistics.median(their_cpu)


def is_ansi(path):
    return os.path.splitext(path)[1].lower() in (".ans", ".nfo", ".diz", ".asc", "")


def theirs_argv(ansilove, out, path, dots=None):
    """ansilove drawing path with tessera's cells: 9 dots for ANSI unless told otherwise."""
    if dots is None:
        dots = 9 if is_ansi(path) else 8
    wide = ["-b", "9"] if dots == 9 and is_ansi(path) else []
    return [ansilove, "-q"] + wide + ["-o", out, path]


def corpus_files(gallery, work):
    """The gallery's pieces (not its packs) and the format pieces, as paths."""
    files = []
    for folder, _, names in sorted(os.walk(gallery)):
        for name in sorted(names):
            if not name.upper().endswith(".ZIP"):
                files.append(os.path.join(folder, name))
    formats = os.path.join(work, "formats")
    subprocess.run([sys.executable, os.path.join(HERE, "make_format_art.py"), formats], check=True)
    files += [os.path.join(formats, name) for name in sorted(os.listdir(formats))]
    return files


def make_pack(files, path):
    """A ZIP of the files, its members in a shuffled order, each under its own name."""
    order = list(files)
    random.Random(1226).shuffle(order)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as pack:
        for i, file in enumerate(order):
            pack.write(file, "%02d-%s" % (i, os.path.basename(file)))


def corpus(tessera, ansilove, files, work):
    ours_png = os.path.join(work, "ours.png")
    theirs_png = os.path.join(work, "theirs.png")
    sizes = {"ours": 0, "theirs": 0, "ours8": 0, "theirs8": 0}
    ratios = []
    print("\n%-22s %9s %9s %7s %9s %9s" % ("file", "cpu ms", "theirs", "ratio", "bytes",
                                            "theirs"))
    for path in files:
        ours_ms, theirs_ms = (t * 1000 for t in in_turns(
            [[tessera, "--render", ours_png, path]], [theirs_argv(ansilove, theirs_png, path)],
            REPEATS))
        ours_size = os.path.getsize(ours_png)
        theirs_size = os.path.getsize(theirs_png)
        sizes["ours"] += ours_size
        sizes["theirs"] += theirs_size
        # Both at 8 dots as well: ANSI drawn again narrow on both sides.
        if is_ansi(path):
            cpu_of([tessera, "--render", "--dots", "8", ours_png, path])
            cpu_of(theirs_argv(ansilove, theirs_png, path, dots=8))
            sizes["ours8"] += os.path.getsize(ours_png)
            sizes["theirs8"] += os.path.getsize(theirs_png)
        else:
            sizes["ours8"] += ours_size
            sizes["theirs8"] += theirs_size
        ratios.append(ours_ms / theirs_ms if theirs_ms > 0 else float("nan"))
        print("%-22s %9.2f %9.2f %6.2fx %9d %9d" % (os.path.basename(path)[:22], ours_ms,
                                                  theirs_ms, ratios[-1], ours_size, theirs_size))
    print("median per-file CPU ratio (tessera / ansilove): %.2fx" % statistics.median(ratios))
    print("bytes, 9-dot ANSI on both sides: %d / %d = %.3f" %
          (sizes["ours"], sizes["theirs"], sizes["ours"] / sizes["theirs"]))
    print("bytes, 8 dots on both sides:     %d / %d = %.3f" %
          (sizes["ours8"], sizes["theirs8"], sizes["ours8"] / sizes["theirs8"]))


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
        files = corpus_files(gallery, work)
        pack = os.path.join(work, "corpus.zip")
        make_pack(files, pack)
        out = os.path.join(work, "x.png")
        outdir = os.path.join(work, "out") + "/"
        print("%-36s %12s %12s %8s" % ("case (CPU, medians)", "tessera ms", "ansilove ms",
                                       "ratio"))
        one_each = lambda paths: [[tessera, "--render", out, p] for p in paths]
        theirs_each = lambda paths: [theirs_argv(ansilove, out, p) for p in paths]
        cases = [
            ("dense %d KB, 950 rows" % (os.path.getsize(dense) // 1024),
             one_each([dense]), theirs_each([dense]), REPEATS),
            ("small %d KB" % (os.path.getsize(small) // 1024),
             one_each([small]), theirs_each([small]), REPEATS),
            ("100 pieces, a process each", one_each(pieces), theirs_each(pieces),
             BATCH_REPEATS),
            ("100 pieces, tessera's folder batch", [[tessera, "--render", outdir, folder]],
             theirs_each(pieces), BATCH_REPEATS),
            ("corpus of %d, tessera's pack batch" % len(files),
             [[tessera, "--render", outdir, pack]], theirs_each(files), BATCH_REPEATS),
        ]
        for name, ours, theirs, repeats in cases:
            our_cpu, their_cpu = in_turns(ours, theirs, repeats)
            print("%-36s %12.1f %12.1f %7.2fx" % (name, our_cpu * 1000, their_cpu * 1000,
                                                  our_cpu / their_cpu))
        print("(ratio: tessera's CPU time over ansilove's; below 1 is less work)")
        corpus(tessera, ansilove, files, work)
    finally:
        shutil.rmtree(work)


main()
