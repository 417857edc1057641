"""The Windows package as a user meets it, unpacked into a folder with letters outside Windows'
narrow code pages and run in a wine prefix of its own:

- it holds the programs, the merge script, the pointers, the samples and what they need to run,
  and nothing else;
- tessellink-join.exe joins the samples into "Ωmega 日本.flv", a valid lossless join;
- tessellink.exe starts, stays up, and on its first start stores its settings where Windows
  programs of its kind keep them;
- the window's join run (the test program named by --window-test, with the Qt test library
  from --qt) joins the samples through cmd.exe and the package's Merge.bat, judged here.

check_windows_package.py ZIP --window-test EXE --qt QT_FOR_WINDOWS
"""

import argparse
import os
import shutil
import subprocess
import tempfile
import time
import zipfile

import checks

SHIPPED = sorted([
    "HAND-M.CUR", "Merge.bat", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "drag.ico",
    "imageformats/qico.dll", "libgcc_s_seh-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll",
    "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "Samples/mandelbrot.flv",
    "Samples/smptebars.flv", "Samples/testsrc.flv", "tessellink-join.exe", "tessellink.exe",
])
SAMPLES = ["testsrc.flv", "smptebars.flv", "mandelbrot.flv"]
SETTINGS_KEY = r"HKCU\Software\VB and VBA Program Settings\Marrowind\Tessellink"
ODD = "Ωmega 日本"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Prefix:
    """A fresh wine prefix with its server running; the environment holds nothing of the build's."""

    def __init__(self, folder):
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("WINE", "QT_"))}
        self.env.update(WINEPREFIX=os.path.join(folder, "wine"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def __enter__(self):
        os.makedirs(self.env["WINEPREFIX"])
        subprocess.run(["wineserver", "-p"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", "wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return self

    def __exit__(self, *_):
        subprocess.run(["wineserver", "-k"], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, command, extra_env=None, **kwargs):
        env = dict(self.env, **(extra_env or {}))
        return subprocess.run(["wine", *command], env=env, capture_output=True, timeout=600,
                              **kwargs)


def listed(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/")
                  for root, _, names in os.walk(folder) for name in names)


def check_join(prefix, app, work):
    inputs = []
    for number, sample in enumerate(SAMPLES, 1):
        inputs.append(os.path.join(work, f"{ODD} {number}.flv"))
        shutil.copyfile(os.path.join(app, "Samples", sample), inputs[-1])
    out = os.path.join(work, f"{ODD}.flv")
    result = prefix.run([os.path.join(app, "tessellink-join.exe"), "-o", out, *inputs], cwd=work)
    problems = [] if result.returncode == 0 else [
        f"tessellink-join.exe failed: {result.stderr.decode('utf-8', 'replace')}"]
    return problems or checks.verify_join(out, inputs)


def check_window_starts(prefix, app):
    window = subprocess.Popen(["wine", os.path.join(app, "tessellink.exe")], env=prefix.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        stored = ""
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            stored = prefix.run(["reg", "query", SETTINGS_KEY]).stdout.decode("utf-8", "replace")
            if "Text1" in stored and "Snapshot" in stored:
                break
            time.sleep(1)
        problems = []
        if window.poll() is not None:
            problems.append(f"tessellink.exe ended with {window.returncode}")
        if "Text1" not in stored or "Snapshot" not in stored:
            problems.append(f"no Text1 and Snapshot under {SETTINGS_KEY} after the first start:"
                            f" {stored!r}")
        elif "Desktop\\" not in stored:
            problems.append(f"Text1 is not the Desktop folder: {stored!r}")
        return problems
    finally:
        window.kill()
        window.wait()


def check_window_join(prefix, app, work, test, qt):
    joined = os.path.join(work, "window joined.flv")
    # QtTest reads its own options through the narrow code page.
    report = os.path.join(tempfile.gettempdir(), f"tessellink-window-test-{os.getpid()}.txt")
    # Qt, its plugins and the test library for the test program itself, and the compiler's
    # runtime from the package; the package's programs find their own beside them.
    # Only the join of the samples: the test program's other cases need the build tree's
    # fixtures, which a package does not have.
    result = prefix.run([test, "samplesJoinIntoAValidFile", "-platform", "offscreen",
                         "-o", f"{report},txt"], extra_env={
        "TESSELLINK_APP_DIR": app, "TESSELLINK_JOINED_COPY": joined,
        "WINEPATH": f"{windows_path(os.path.join(qt, 'bin'))};{windows_path(app)}"},
        stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        if not os.path.exists(report):
            return [f"the window's join did not run: {result.stderr.decode('utf-8', 'replace')}"]
        with open(report, encoding="utf-8", errors="replace") as text:
            return [f"the window's join failed: {text.read()}"]
    return checks.verify_join(joined, [os.path.join(app, "Samples", s) for s in SAMPLES])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zip")
    parser.add_argument("--window-test", required=True)
    parser.add_argument("--qt", required=True)
    arguments = parser.parse_args()
    missing = checks.missing_checkers()
    if missing:
        raise SystemExit(f"{', '.join(missing)} not found")

    work = tempfile.mkdtemp(prefix=f"tessellink package {ODD} ")
    try:
        with zipfile.ZipFile(arguments.zip) as package:
            package.extractall(work)
        (folder,) = os.listdir(work)
        app = os.path.join(work, folder)
        problems = []
        if listed(app) != SHIPPED:
            problems.append(f"the package holds {listed(app)}, not {SHIPPED}")
        with Prefix(work) as prefix:
            problems += check_join(prefix, app, work)
            problems += check_window_starts(prefix, app)
            problems += check_window_join(prefix, app, work, arguments.window_test, arguments.qt)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print(f"package: {problem}")
    if problems:
        raise SystemExit(1)
    print(f"package: {os.path.basename(arguments.zip)} joins from the window and the command line")


if __name__ == "__main__":
    main()
