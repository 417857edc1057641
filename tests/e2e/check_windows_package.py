"""The Windows package as a user meets it, unpacked into a folder with letters outside Windows'
narrow code pages and run in a wine prefix of its own:

- it holds the programs, the merge script, the pointers, the samples, what they need to run,
  the licences and a readme, and nothing else;
- both programs carry the icon, their version information and the manifest, and they and the
  compiler's runtime are stripped;
- tessellink-join.exe joins the samples into "Ωmega 日本.flv", a valid lossless join;
- tessellink.exe starts, stays up, and on its first start stores its settings where Windows
  programs of its kind keep them;
- the window's join run (the test program named by --window-test, with the Qt test library
  from --qt) joins the samples through cmd.exe and the package's Merge.bat, judged here.

check_windows_package.py ZIP --window-test EXE --qt QT_FOR_WINDOWS
"""

import argparse
import os
import re
import shutil
import subprocess
import tempfile
import time
import zipfile

import checks
from wine_prefix import Prefix, listed, report, windows_path

# What both the zip and the installer put into the application folder.
APPLICATION = [
    "HAND-M.CUR", "LICENSE.txt", "Merge.bat", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
    "drag.ico", "imageformats/qico.dll", "libgcc_s_seh-1.dll", "libstdc++-6.dll",
    "libwinpthread-1.dll", "licences/CLI11.txt", "licences/GCC-runtime.txt",
    "licences/LGPL-3.txt", "licences/MinGW-w64.txt", "licences/Qt.txt", "licences/README.txt",
    "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "Samples/mandelbrot.flv",
    "Samples/smptebars.flv", "Samples/testsrc.flv", "tessellink-join.exe", "tessellink.exe",
]
SHIPPED = sorted(APPLICATION + ["README.txt"])
SAMPLES = ["testsrc.flv", "smptebars.flv", "mandelbrot.flv"]
SETTINGS_KEY = r"HKCU\Software\VB and VBA Program Settings\Marrowind\Tessellink"
ODD = "Ωmega 日本"


# What the programs' manifest asks for: the common controls 6, Windows 10 and 11, per-monitor DPI
# awareness (v2) and long paths.
MANIFEST = [b"Microsoft.Windows.Common-Controls", b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
            b"PerMonitorV2", b"<longPathAware", b"asInvoker"]
# Resource types: icon, version information, manifest.
RESOURCES = {0x3: "icon", 0x10: "version information", 0x18: "manifest"}


def objdump(*arguments):
    return subprocess.run(["x86_64-w64-mingw32-objdump", *arguments], check=True,
                          capture_output=True, text=True).stdout


def check_programs(app, version):
    problems = []
    for name in ["tessellink.exe", "tessellink-join.exe", "libgcc_s_seh-1.dll",
                 "libstdc++-6.dll", "libwinpthread-1.dll"]:
        path = os.path.join(app, name)
        if ".debug_" in objdump("-h", path):
            problems.append(f"{name} is not stripped")
        if not name.endswith(".exe"):
            continue
        types = {int(found, 16) for found in re.findall(
            r"^[0-9a-f]{3}   Entry: ID: 0x([0-9a-f]+)", objdump("-x", path), re.MULTILINE)}
        problems += [f"{name} has no {what}" for kind, what in RESOURCES.items()
                     if kind not in types]
        with open(path, "rb") as program:
            data = program.read()
        problems += [f"{name}'s manifest lacks {marker.decode()}" for marker in MANIFEST
                     if marker not in data]
        # Each string of the version information: its key, its end and up to a word of
        # padding, its text, all in UTF-16.
        for key, text in (("ProductName", "Tessellink"), ("ProductVersion", version)):
            entry = (re.escape(f"{key}\0".encode("utf-16-le")) + b"(?:\0\0)?" +
                     re.escape(f"{text}\0".encode("utf-16-le")))
            if not re.search(entry, data):
                problems.append(f"{name}'s version information lacks {key} {text}")
    return problems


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
        version = re.search(r"Tessellink-(.+)-win64\.zip$", arguments.zip).group(1)
        problems += check_programs(app, version)
        with Prefix(work) as prefix:
            problems += check_join(prefix, app, work)
            problems += check_window_starts(prefix, app)
            problems += check_window_join(prefix, app, work, arguments.window_test, arguments.qt)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    report("package", problems,
           f"{os.path.basename(arguments.zip)} joins from the window and the command line")


if __name__ == "__main__":
    main()
