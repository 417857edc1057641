#!/usr/bin/env python3
"""Speed of a join through the window's "Start Joining", printed as ratios against cat and one call
of tessellink-join on the same six segments, measured side by side in one run. See
bench/README.md."""

import os
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import join as bench  # noqa: E402  (the segments, the fair-conditions helpers and the report)


def window_join(driver, app, output, inputs):
    """One run of the window's join, offscreen; returns the time from the press to "Done."."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
               XDG_CONFIG_HOME=str(app.parent / "config"))  # the user's settings stay untouched
    done = subprocess.run([str(driver), str(app), str(output), *map(str, inputs)], env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"the window's join failed: {done.stderr.strip()}")
    return float(done.stdout)


def main():
    joiner = bench.APP_DIR / "tessellink-join"
    driver = bench.DRIVER_DIR / "bench_window_join"
    for needed in (joiner, driver, bench.APP_DIR / bench.SCRIPT):
        if not needed.exists():
            sys.exit(f"No {needed} : build first, or set TESSELLINK_APP_DIR to an "
                     "application folder")
    big, _ = bench.make_segments()
    scratch = bench.OUT / "scratch"
    shutil.rmtree(scratch, ignore_errors=True)
    # The window works in a private application folder, so build/bin keeps no working files.
    app, output = scratch / "app", scratch / "output"
    app.mkdir(parents=True)
    output.mkdir()
    shutil.copy2(joiner, app)
    shutil.copy2(bench.APP_DIR / bench.SCRIPT, app)
    target = scratch / "joined.flv"
    size = sum(p.stat().st_size for p in big)
    print(f"Window: {driver} ({bench.build_type()} build). Inputs are read once before timing, "
          "so every run reads them from the page cache; outputs go to the page cache too.")
    try:
        bench.warm(big)
        times = {"cat": [], "joiner": [], "window": []}
        for _ in range(bench.REPEAT):  # interleaved, so a noisy moment hits all three alike
            times["cat"].append(bench.settled(bench.cat, big, target))
            times["joiner"].append(bench.settled(
                bench.run, [str(joiner), "-q", "-o", str(target), *map(str, big)])[0])
            times["window"].append(bench.settled(window_join, driver, app, output, big))
        t = {name: statistics.median(values) for name, values in times.items()}
        print(f"\nStart Joining, {len(big)} segments of {size / len(big) / 1e6:.0f} MB "
              f"(median of {bench.REPEAT}; seconds: cat {t['cat']:.2f}, tessellink-join "
              f"{t['joiner']:.2f}, window {t['window']:.2f})")
        bench.report("window / cat", t["window"] / t["cat"], "<=", 3.5)
        bench.report("window / tessellink-join", t["window"] / t["joiner"], "<=", 2.5)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
