#!/usr/bin/env python3
"""Speed of a join through the window's "Start Joining", printed as ratios against cat and one call
of tessellink-join on the same six segments, measured side by side in one run, and what of the
window's time its pre-check and its fixed costs take. See bench/README.md."""

import os
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import join as bench  # noqa: E402  (the segments, the fair-conditions helpers and the report)


def window_join(driver, app, output, inputs):
    """One run of the window's join, offscreen; returns the time from the press to "Done." (and
    no processor time: the driver measures inside itself)."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
               XDG_CONFIG_HOME=str(app.parent / "config"))  # the user's settings stay untouched
    done = subprocess.run([str(driver), str(app), str(output), *map(str, inputs)], env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"the window's join failed: {done.stderr.strip()}")
    return float(done.stdout), 0.0


def measure(joiner, driver, big, scratch):
    # The window works in a private application folder, so build/bin keeps no working files.
    app, output = scratch / "app", scratch / "output"
    app.mkdir(parents=True)
    output.mkdir()
    shutil.copy2(joiner, app)
    shutil.copy2(bench.APP_DIR / bench.SCRIPT, app)
    # As many files as small as the samples: what a join costs besides moving its bytes (the
    # processes of the check and of every pass, the window's own steps).
    tiny = bench.sample_copies(bench.OUT / "data" / "tiny", len(big))
    target = scratch / "joined.flv"
    size = sum(p.stat().st_size for p in big)
    bench.warm(big + tiny)
    commands = {
        "cat": lambda: bench.cat(big, target),
        "joiner": lambda: bench.run([str(joiner), "-q", "-o", str(target), *map(str, big)]),
        "check": lambda: bench.run([str(joiner), "-q", "--check", *map(str, big)]),
        "window": lambda: window_join(driver, app, output, big),
        "tiny": lambda: window_join(driver, app, output, tiny),
    }
    print(f"\nStart Joining, {len(big)} segments of {size / len(big) / 1e6:.0f} MB "
          f"({bench.load()})")
    runs = bench.in_turns(commands, scratch,
                          lambda r: bench.spread(bench.per_round(r, "window", "cat", 0))[2])
    t = {name: statistics.median(r[0] for r in values) for name, values in runs.items()}
    print(f"  {len(runs['cat'])} rounds, medians in seconds: cat {t['cat']:.2f}, tessellink-join "
          f"{t['joiner']:.2f}, window {t['window']:.2f}, its check {t['check']:.2f}, window on "
          f"tiny files {t['tiny']:.2f}; after: {bench.load()}")
    bench.ratio_line("window / cat", bench.per_round(runs, "window", "cat", 0), "<=", 2.2)
    bench.ratio_line("window / tessellink-join", bench.per_round(runs, "window", "joiner", 0),
                     "<=", 2.5)
    bench.ratio_line("its pre-check (--check) / window",
                     bench.per_round(runs, "check", "window", 0))
    bench.ratio_line("window on tiny files / window",
                     bench.per_round(runs, "tiny", "window", 0))


def main():
    if sys.argv[1:] == ["--smoke"]:
        bench.use_smoke_mode()
    elif sys.argv[1:]:
        sys.exit("usage: window_join.py [--smoke]")
    joiner = bench.APP_DIR / "tessellink-join"
    driver = bench.DRIVER_DIR / "bench_window_join"
    for needed in (joiner, driver, bench.APP_DIR / bench.SCRIPT):
        if not needed.exists():
            sys.exit(f"No {needed} : build first, or set TESSELLINK_APP_DIR to an "
                     "application folder")
    big, _ = bench.make_segments()
    scratch = bench.OUT / "scratch"
    shutil.rmtree(scratch, ignore_errors=True)
    print(f"Window: {driver} ({bench.build_type()} build). Inputs are read once before timing, "
          "so every run reads them from the page cache; outputs go to the page cache too.")
    try:
        bench.measured("Start Joining", lambda: measure(joiner, driver, big, scratch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
