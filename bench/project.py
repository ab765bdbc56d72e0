"""A project of 40 fonts (4 faces x 5 sizes x 2 modes, a descriptor and a C header each) run as
one `glyphgrid-export --project` beside the same 40 command lines run one after another: wall
time (a monotonic clock around the runs), processor time (user and system, all threads, from
the kernel's accounting of each finished child) and peak memory (the largest resident set of
any one process), the median of RUNS rounds that take turns. Targets: the project's wall time
<= 0.3 of the command lines' (on 15 processors or more), its processor time <= 1.1 x theirs
summed, its peak memory <= 2 x the largest single font's.

Usage: project.py BUILD_DIR [RUNS]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FONTS = "/usr/share/fonts/truetype"
FACES = [f"{FONTS}/dejavu/DejaVuSans.ttf", f"{FONTS}/dejavu/DejaVuSans-Bold.ttf",
         f"{FONTS}/dejavu/DejaVuSerif.ttf", f"{FONTS}/liberation/LiberationSerif-Regular.ttf"]
SIZES = [12, 16, 24, 32, 48]
MODES = ["monochrome", "antialiased"]


def run(argv):
    """Wall ms, cpu ms and peak KiB of one process."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    err = proc.stderr.read().decode()
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"project.py: {' '.join(argv)} failed: {err}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    exporter = os.path.join(build, "src/cli/glyphgrid-export")
    for f in [exporter] + FACES:
        if not os.path.exists(f):
            sys.exit(f"project.py: {f} is missing (make build; scripts/setup.sh)")
    base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="glyphgrid-project.",
                            dir=os.environ.get("GLYPHGRID_BENCH_DIR", base))
    try:
        os.makedirs(f"{work}/out")
        os.makedirs(f"{work}/lines")
        tables, lines = [], []
        for face in FACES:
            for px in SIZES:
                for mode in MODES:
                    name = f"{os.path.basename(face)[:-4].replace('-', '_')}_{px}_{mode}"
                    tables.append(f'[[font]]\nname = "{name}"\nfont-file = "{face}"\npx = {px}\n'
                                  f'mode = "{mode}"\noutput = "out/{name}.png"\n'
                                  f'descriptor = "out/{name}.fnt"\nc-header = "out/{name}.h"\n')
                    lines.append([exporter, "--font-file", face, "--px", str(px), "--mode", mode,
                                  "--descriptor", f"{work}/lines/{name}.fnt", "--c-header",
                                  f"{work}/lines/{name}.h", f"{work}/lines/{name}.png"])
        project = f"{work}/fonts.toml"
        with open(project, "w") as f:
            f.write("\n".join(tables))
        command = [exporter, "--project", project]
        run(command)  # the fonts in the page cache
        p_wall, p_cpu, p_peak, l_wall, l_cpu, l_peak = [], [], [], [], [], []
        for _ in range(runs):
            w, c, m = run(command)
            p_wall.append(w), p_cpu.append(c), p_peak.append(m)
            figures = [run(line) for line in lines]
            l_wall.append(sum(x[0] for x in figures))
            l_cpu.append(sum(x[1] for x in figures))
            l_peak.append(max(x[2] for x in figures))
        med = statistics.median
        pw, pc, pp, lw, lc, lp = (med(v) for v in (p_wall, p_cpu, p_peak, l_wall, l_cpu, l_peak))
        cores = len(os.sched_getaffinity(0))
        print(f"\nA project of {len(lines)} fonts beside its command lines run in turn, "
              f"median of {runs} ({cores} processors to run on):")
        print(f"{'':22} {'wall ms':>10} {'cpu ms':>10} {'peak MB':>10}")
        print(f"{'project':22} {pw:10.1f} {pc:10.1f} {pp / 1024:10.1f}")
        print(f"{'command lines':22} {lw:10.1f} {lc:10.1f} {lp / 1024:10.1f}"
              "  (peak: the largest font's)")
        print(f"{'project / lines':22} {pw / lw:10.2f} {pc / lc:10.2f} {pp / lp:10.2f}")
        flags = []
        if cores >= 15 and pw > 0.3 * lw:
            flags.append("wall > 0.3")
        if pc > 1.1 * lc:
            flags.append("cpu > 1.1")
        if pp > 2 * lp:
            flags.append("peak > 2 x")
        print("Within target." if not flags else "Misses its target: " + ", ".join(flags))
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
