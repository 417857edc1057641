#!/usr/bin/env python3
"""Speed and memory of tessellink-join and of the merge script's pass sequence, printed as ratios
against cat and ffmpeg measured side by side in one run. See bench/README.md."""

import contextlib
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
OUT = REPO / "bench" / "out"
APP_DIR = Path(os.environ.get("TESSELLINK_APP_DIR", REPO / "build" / "bin"))
DRIVER_DIR = REPO / "build" / "bench" / "bin"  # the drivers stay out of the application folder
REPEAT = int(os.environ.get("BENCH_REPEAT", "5"))
# Another build of the joiner, timed in the same turns (for a before and after).
BASELINE = os.environ.get("BENCH_BASELINE")
GNU_TIME = Path("/usr/bin/time")
SCRIPT = "Merge.sh"

# The test pictures: 720p with a little noise, so the encoder cannot shrink them to nothing and
# the segments have the bitrate (about 7 Mbit/s) and tag sizes of a real recording.
PICTURE = "testsrc2=size=1280x720:rate=25,noise=alls=3:allf=t"
BASE_SECONDS = 20
BIG_LOOPS = 5  # a big segment is the base played this many times: about 90 MB
BIG_COUNT = 6
PASS_COUNTS = (4, 8, 16)
# Bump when the recipe above changes, so cached segments are made again.
RECIPE = f"1 {PICTURE} {BASE_SECONDS} {BIG_LOOPS}"
SAMPLES = REPO / "samples" / "Samples"

# A smoke run (--smoke) goes once through every measuring path on copies of the sample videos,
# in seconds: scripts/test runs each bench so, and a change that breaks one fails there. Its
# figures mean nothing and no goal is judged; it fails unless every part printed its ratios.
SMOKE = False
SKIPPED = "skipped"  # what a part returns when this machine lacks what it needs
RATIOS = []  # every figure printed, for the smoke run's check


def use_smoke_mode():
    global SMOKE, OUT, REPEAT, PASS_COUNTS
    SMOKE = True
    OUT = OUT / "smoke"
    REPEAT = 1
    PASS_COUNTS = (2, 4)


def sample_copies(folder, count):
    """count copies of the sample videos (five seconds each, about 150 KB), taken in turns."""
    samples = sorted(SAMPLES.glob("*.flv"))
    folder.mkdir(parents=True, exist_ok=True)
    copies = [folder / f"sample{i:02}.flv" for i in range(count)]
    for i, target in enumerate(copies):
        shutil.copyfile(samples[i % len(samples)], target)
    return copies


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def with_offset(source, target, seconds):
    """A copy of source whose timestamps start later, as the parts of a split recording do."""
    ffmpeg("-i", source, "-c", "copy", "-output_ts_offset", str(seconds), "-f", "flv", target)


def make_segments():
    """The big segments and the pass-sequence segments, made once and kept in bench/out."""
    data = OUT / "data"
    if SMOKE:
        return sample_copies(data, BIG_COUNT), sample_copies(data / "small", max(PASS_COUNTS))
    stamp = data / "recipe"
    big = [data / f"big{i}.flv" for i in range(BIG_COUNT)]
    small = [data / f"small{i:02}.flv" for i in range(max(PASS_COUNTS))]
    if stamp.exists() and stamp.read_text() == RECIPE and all(p.exists() for p in big + small):
        return big, small
    print("Making the segments once (about a minute) ...", flush=True)
    shutil.rmtree(data, ignore_errors=True)
    data.mkdir(parents=True)
    base = data / "base.flv"
    ffmpeg("-f", "lavfi", "-i", PICTURE, "-f", "lavfi", "-i", "sine=frequency=440",
           "-t", str(BASE_SECONDS), "-c:v", "libx264", "-preset", "ultrafast", "-crf", "20",
           "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-f", "flv", base)
    ffmpeg("-stream_loop", str(BIG_LOOPS - 1), "-i", base, "-c", "copy", "-f", "flv", big[0])
    for i, target in enumerate(big[1:], 1):
        with_offset(big[0], target, i * BASE_SECONDS * BIG_LOOPS)
    for i, target in enumerate(small):
        with_offset(base, target, i * BASE_SECONDS)
    base.unlink()
    stamp.write_text(RECIPE)
    return big, small


def run(cmd, stdout=subprocess.DEVNULL, cwd=None):
    """Runs cmd to its end; returns the wall time and the processor time (user and system) in
    seconds."""
    start = time.perf_counter()
    process = subprocess.Popen(cmd, stdout=stdout, cwd=cwd)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{cmd[0]} failed with exit status {process.returncode}")
    return elapsed, usage.ru_utime + usage.ru_stime


def peak_memory(cmd):
    """The largest resident set of cmd in KiB, and whether that is only an upper bound. A child
    of this script starts with the script's own peak, so the figure comes from GNU time, a
    small process in between, where there is one."""
    if GNU_TIME.exists():
        with tempfile.NamedTemporaryFile("r") as report:
            run([str(GNU_TIME), "-f", "%M", "-o", report.name, *cmd])
            return int(report.read().split()[-1]), False
    process = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(process.pid, 0)
    return usage.ru_maxrss, True


def cat(inputs, target):
    with open(target, "wb") as out:
        return run(["cat", *map(str, inputs)], stdout=out)


def ffmpeg_concat(inputs, target):
    listing = target.parent / "concat.txt"
    listing.write_text("".join(f"file '{p}'\n" for p in inputs))
    return run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i",
                str(listing), "-c", "copy", "-f", "flv", str(target)])


def pass_sequence(app, inputs):
    """The window's join run minus its final copy: the first input copied in as 1.flv, then per
    further input 2.flv copied in, the script run, and merge.flv renamed to 1.flv. Returns the
    whole time and the time of the further passes alone."""
    work = {name: app / name for name in ("1.flv", "2.flv", "merge.flv", "temp.flv")}
    for name in ("temp.flv", "merge.flv"):
        work[name].unlink(missing_ok=True)
    start = time.perf_counter()
    shutil.copyfile(inputs[0], work["1.flv"])
    first_done = time.perf_counter()
    for i, path in enumerate(inputs[1:], 2):
        work["merge.flv"].unlink(missing_ok=True)
        shutil.copyfile(path, work["2.flv"])
        run(["sh", SCRIPT], cwd=app)
        if not work["temp.flv"].exists():
            sys.exit(f"pass {i}: the merge script left no temp.flv")
        work["1.flv"].unlink(missing_ok=True)
        work["2.flv"].unlink(missing_ok=True)
        if i < len(inputs):
            work["merge.flv"].rename(work["1.flv"])
    end = time.perf_counter()
    return end - start, end - first_done


def warm(paths):
    """Reads the inputs once, so every timed run starts with them in the page cache."""
    for path in paths:
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass


def settled(scratch, measure, *args):
    """measure(*args) on an even footing: with no output of an earlier run left in scratch to
    replace (freeing its pages would be charged to whoever replaces it) and no writes of earlier
    runs still pending."""
    for path in scratch.glob("**/*.flv"):
        path.unlink()
    os.sync()
    return measure(*args)


def report(what, value, relation, goal, note=""):
    RATIOS.append(value)
    ok = {"<=": value <= goal, ">=": value >= goal, "<": value < goal}[relation]
    verdict = "not judged" if SMOKE else "ok" if ok else "MISSED"
    print(f"  {what:<40} {value:7.2f}   goal {relation} {goal:<4}  {verdict}" + note)


def info(what, value, note=""):
    RATIOS.append(value)
    print(f"  {what:<40} {value:7.2f}" + note)


def measured(name, part):
    """Runs one part of a bench; in a smoke run, fails unless it printed figures, all numbers."""
    before = len(RATIOS)
    if part() == SKIPPED or not SMOKE:
        return
    figures = RATIOS[before:]
    if not figures or not all(math.isfinite(v) and v > 0 for v in figures):
        sys.exit(f"smoke run: {name} printed no figures, or some that are no numbers: {figures}")


def spread(values):
    """How far the runs lay apart: (lowest, highest, interquartile range / median)."""
    ordered = sorted(values)
    if len(ordered) < 4:
        return ordered[0], ordered[-1], (ordered[-1] - ordered[0]) / statistics.median(ordered)
    q1, _, q3 = statistics.quantiles(ordered, n=4)
    return ordered[0], ordered[-1], (q3 - q1) / statistics.median(ordered)


def load():
    return "load average {:.1f} {:.1f} {:.1f}".format(*os.getloadavg())


def ratio_line(what, ratios, relation=None, goal=None):
    """The median of the ratios of runs taken side by side, and their spread."""
    value = statistics.median(ratios)
    low, high, iqr = spread(ratios)
    note = f"   runs {low:.2f}-{high:.2f}, IQR {iqr:.0%} of the median"
    if relation:
        report(what, value, relation, goal, note)
    else:
        info(what, value, note)


def in_turns(commands, scratch, spread_of):
    """Runs every command of commands (name -> function returning wall and processor time) once
    per round, in turns, each from the same state (see settled), so a noisy moment hits all alike.
    REPEAT rounds, and up to twice as many more while spread_of(runs) says the runs lie far
    apart. Returns name -> [(wall, processor), ...]."""
    runs = {name: [] for name in commands}
    rounds = 0
    while rounds < REPEAT or (rounds < 3 * REPEAT and spread_of(runs) > 0.1):
        for name, measure in commands.items():
            runs[name].append(settled(scratch, measure))
        rounds += 1
    return runs


def per_round(runs, a, b, kind):
    """a / b in each round: kind 0 is wall time, 1 processor time."""
    return [x[kind] / y[kind] for x, y in zip(runs[a], runs[b])]


def bench_one_call(joiner, big, scratch, where, goal):
    target = scratch / "joined.flv"
    size = sum(p.stat().st_size for p in big)
    warm(big)
    join = [str(joiner), "-q", "-o", str(target), *map(str, big)]
    commands = {"cat": lambda: cat(big, target), "joiner": lambda: run(join),
                "ffmpeg": lambda: ffmpeg_concat(big, target)}
    if BASELINE:
        commands["baseline"] = lambda: run([str(BASELINE), *join[1:]])
    print(f"\nOne call {where}, {len(big)} segments of {size / len(big) / 1e6:.0f} MB ({load()})")
    runs = in_turns(commands, scratch, lambda r: spread(per_round(r, "joiner", "cat", 0))[2])
    peak, bound = settled(scratch, peak_memory, join)
    target.unlink()
    t = {name: statistics.median(r[0] for r in values) for name, values in runs.items()}
    print(f"  {len(runs['cat'])} rounds, medians in seconds: cat {t['cat']:.2f}, tessellink-join "
          f"{t['joiner']:.2f}, ffmpeg {t['ffmpeg']:.2f}"
          + (f", baseline {t['baseline']:.2f}" if BASELINE else "") + f"; after: {load()}")
    ratio_line("tessellink-join / cat", per_round(runs, "joiner", "cat", 0), "<=", goal)
    # Processor time is less at the mercy of other work on the machine than wall time.
    ratio_line("the same in processor time", per_round(runs, "joiner", "cat", 1))
    ratio_line("ffmpeg concat / tessellink-join", per_round(runs, "ffmpeg", "joiner", 0), ">=",
               2.5)
    if BASELINE:
        ratio_line("baseline / cat", per_round(runs, "baseline", "cat", 0))
        ratio_line("the same in processor time", per_round(runs, "baseline", "cat", 1))
        ratio_line("tessellink-join / baseline", per_round(runs, "joiner", "baseline", 0))
        ratio_line("the same in processor time", per_round(runs, "joiner", "baseline", 1))
    report("peak memory of tessellink-join (MiB)" + (", at most" if bound else ""), peak / 1024,
           "<", 32)


def file_system_of(path):
    """The type of the file system that holds path, from /proc/mounts; None where unknown."""
    try:
        mounts = Path("/proc/mounts").read_text().splitlines()
    except OSError:
        return None
    path = os.path.realpath(path)
    best, kind = "", None
    for line in mounts:
        fields = line.split()
        point = fields[1].replace("\\040", " ")
        inside = path == point or path.startswith(point.rstrip("/") + "/")
        if inside and len(point) >= len(best):
            best, kind = point, fields[2]
    return kind


def on_ram(path):
    return file_system_of(path) in ("tmpfs", "ramfs")


@contextlib.contextmanager
def ram_folder(need):
    """A private folder on a RAM file system with room for need bytes, removed afterwards:
    under BENCH_RAM_DIR if set, else under /dev/shm, else on a tmpfs mounted for the run (root
    only). Yields None, saying why, when there is none."""
    given = os.environ.get("BENCH_RAM_DIR")
    mounted = None
    if given:
        if not on_ram(given):
            sys.exit(f"BENCH_RAM_DIR={given} is not on a RAM file system (tmpfs)")
        parent = Path(given)
    elif on_ram("/dev/shm") and os.access("/dev/shm", os.W_OK):
        parent = Path("/dev/shm")
    elif os.geteuid() == 0 and shutil.which("mount"):
        mounted = OUT / "ram"
        mounted.mkdir(parents=True, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={need + (64 << 20)}",
                        "tessellink-bench", str(mounted)], check=True)
        parent = mounted
    else:
        print("\nOne call on a RAM file system: skipped, no tmpfs found (set BENCH_RAM_DIR to "
              "a folder on one, or run as root to have one mounted)")
        yield None
        return
    folder = None
    try:
        if shutil.disk_usage(parent).free < need:
            print(f"\nOne call on a RAM file system: skipped, {parent} has less than "
                  f"{need / 1e6:.0f} MB free")
            yield None
            return
        folder = Path(tempfile.mkdtemp(prefix="tessellink-bench-", dir=parent))
        yield folder
    finally:
        if folder:
            shutil.rmtree(folder, ignore_errors=True)
        if mounted:
            subprocess.run(["umount", str(mounted)], check=False)


def bench_one_call_in_ram(joiner, big):
    """The same as on the disk, with the inputs and the output on a RAM file system, where no
    write-back to a disk blurs what the tools themselves cost."""
    size = sum(p.stat().st_size for p in big)
    # The inputs, the output and a spare output while the last one is deleted.
    with ram_folder(3 * size) as folder:
        if folder is None:
            return SKIPPED
        copies = []
        for path in big:
            copies.append(folder / path.name)
            shutil.copyfile(path, copies[-1])
        scratch = folder / "scratch"
        scratch.mkdir()
        bench_one_call(joiner, copies, scratch, f"on a RAM file system ({folder.parent})", 1.2)


def bench_check(joiner, big):
    """The check the window runs before a join: it reads the tag headers only (twice: each file
    on its own, then the list as a join plans it), so it should cost a small part of reading the
    files once, and far less than probing them with ffprobe."""
    warm(big)
    check = ["-q", "--check", *map(str, big)]
    times = {"cat": [], "check": [], "ffprobe": []}
    if BASELINE:
        times["baseline"] = []
    for _ in range(REPEAT):
        times["cat"].append(run(["cat", *map(str, big)])[0])
        times["check"].append(run([str(joiner), *check])[0])
        if BASELINE:
            times["baseline"].append(run([str(BASELINE), *check])[0])
        # What ffprobe needs to name the codecs, picture size and duration of every file.
        times["ffprobe"].append(sum(run(["ffprobe", "-v", "error", "-show_entries",
                                         "format=duration:stream=codec_name,width,height",
                                         str(path)])[0] for path in big))
    t = {name: statistics.median(values) for name, values in times.items()}
    print(f"\nCheck of {len(big)} segments (median of {REPEAT}; seconds: cat {t['cat']:.2f}, "
          f"tessellink-join --check {t['check']:.2f}, ffprobe {t['ffprobe']:.2f}"
          + (f", baseline --check {t['baseline']:.2f}" if BASELINE else "") + ")")
    report("tessellink-join --check / cat", t["check"] / t["cat"], "<=", 0.15)
    report("tessellink-join --check / ffprobe", t["check"] / t["ffprobe"], "<=", 0.5)
    if BASELINE:
        info("baseline --check / cat", t["baseline"] / t["cat"])
        info("tessellink-join --check / baseline", t["check"] / t["baseline"])


def bench_passes(joiner, small, scratch):
    app = scratch / "app"
    app.mkdir()
    shutil.copy2(joiner, app)
    shutil.copy2(joiner.parent / SCRIPT, app)
    print(f"\nPass sequence of the merge script, segments of "
          f"{small[0].stat().st_size / 1e6:.0f} MB (median of {REPEAT})")
    per_file = {}
    for n in PASS_COUNTS:
        inputs = small[:n]
        warm(inputs)
        whole, further = [], []
        cats = []
        for _ in range(REPEAT):
            cats.append(settled(scratch, cat, inputs, scratch / "cat.flv")[0])
            w, f = settled(scratch, pass_sequence, app, inputs)
            whole.append(w)
            further.append(f)
        per_file[n] = statistics.median(further) / (n - 1)
        report(f"n = {n}: whole sequence / cat", statistics.median(whole) / statistics.median(cats),
               "<=", 3.5)
    low, high = min(PASS_COUNTS), max(PASS_COUNTS)
    report(f"time per added file, n = {high} / n = {low}", per_file[high] / per_file[low],
           "<=", 1.3)


def build_type():
    cache = APP_DIR.parent / "CMakeCache.txt"
    if cache.exists():
        for line in cache.read_text().splitlines():
            if line.startswith("CMAKE_BUILD_TYPE:"):
                return line.split("=", 1)[1] or "no build type"
    return "unknown"


def main():
    arguments = sys.argv[1:]
    if "--smoke" in arguments:
        arguments.remove("--smoke")
        use_smoke_mode()
    joiner = APP_DIR / "tessellink-join"
    if not joiner.exists() or not (APP_DIR / SCRIPT).exists():
        sys.exit(f"No tessellink-join and {SCRIPT} in {APP_DIR}: build first, or set "
                 "TESSELLINK_APP_DIR to an application folder")
    for tool in ("ffmpeg", "ffprobe", "cat", "sh"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} not found")
    big, small = make_segments()
    scratch = OUT / "scratch"
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir()
    print(f"Joiner: {joiner} ({build_type()} build). Inputs are read once before timing, so "
          "every run reads them from the page cache; outputs go to the page cache too (no fsync).")
    parts = {
        "disk": lambda: bench_one_call(
            joiner, big, scratch,
            f"on the disk ({file_system_of(OUT) or 'unknown file system'})", 1.1),
        "ram": lambda: bench_one_call_in_ram(joiner, big),
        "check": lambda: bench_check(joiner, big),
        "passes": lambda: bench_passes(joiner, small, scratch),
    }
    chosen = arguments or list(parts)
    if unknown := [name for name in chosen if name not in parts]:
        sys.exit(f"unknown part {', '.join(unknown)}; choose from {', '.join(parts)}")
    if BASELINE and not Path(BASELINE).is_file():
        sys.exit(f"BENCH_BASELINE={BASELINE} is not a file")
    try:
        for name in chosen:
            measured(name, parts[name])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
