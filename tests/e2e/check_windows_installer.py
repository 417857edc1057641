"""The Windows installer as a user meets it, in a wine prefix of its own:

- run silently (/S), it installs for all users into Program Files (wine runs every program with
  administrator rights), and with /CurrentUser for the user into
  %LOCALAPPDATA%\\Programs\\Tessellink; each time exactly the application folder of the zip,
  with the file that marks it as an installation, the calmer look, and its uninstaller;
- it adds the Start menu shortcut, "Open with Tessellink" for .flv files and the entry in Apps &
  Features, with its version, publisher, size, icon and how to uninstall, quietly too;
- the installed window's join (the driver named by --window-join, with the Qt from --qt) joins the
  samples through the installed Merge.bat and joiner in the user's own folder, and leaves the
  installed folder as it was;
- the command that "Open with Tessellink" runs starts the window with the file;
- the silent uninstall leaves no file of the installation and no registry key or value of its
  own; only the settings the window stored stay.

check_windows_installer.py SETUP --window-join EXE --qt QT_FOR_WINDOWS
"""

import argparse
import os
import re
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass

import checks
from check_windows_package import APPLICATION, SAMPLES, SETTINGS_KEY
from wine_prefix import Prefix, listed, report, windows_path

INSTALLED = sorted(APPLICATION + ["installed", "uninstall.exe", "x/o.cjs"])
UNINSTALL_VALUES = ["DisplayName", "DisplayVersion", "Publisher", "EstimatedSize", "DisplayIcon",
                    "UninstallString", "QuietUninstallString"]


@dataclass
class Mode:
    """An installation for all users or for the user: the installer's options, its registry
    root, and where its folder and its shortcut go (a known folder's variable and the path in
    it)."""
    options: list
    root: str
    folder: tuple
    start_menu: tuple

    def key(self, path):
        return f"{self.root}\\Software\\{path}"


PROGRAMS = ("Microsoft", "Windows", "Start Menu", "Programs")
# Under wine every program runs with administrator rights, so the installer's own choice is the
# installation for all users; /CurrentUser asks for the other.
MODES = {"all users": Mode([], "HKLM", ("ProgramFiles", "Tessellink"), ("ProgramData", *PROGRAMS)),
         "the user": Mode(["/CurrentUser"], "HKCU", ("LOCALAPPDATA", "Programs", "Tessellink"),
                          ("APPDATA", *PROGRAMS))}
UNINSTALL = r"Microsoft\Windows\CurrentVersion\Uninstall\Tessellink"
OPEN_COMMAND = r"Classes\Tessellink.flv\shell\open\command"
OPEN_WITH = r"Classes\.flv\OpenWithProgids"


def registry(prefix):
    """The lines of the user's and the machine's registry that name Tessellink, outside the
    window's own settings: keys, and values with the key they are in."""
    lines = []
    for root in ("HKCU", r"HKLM\Software"):
        export = os.path.join(prefix.env["WINEPREFIX"], "export.reg")
        prefix.run(["reg", "export", root, windows_path(export), "/y"], check=True)
        with open(export, "rb") as text:
            content = text.read().decode("utf-16")
        os.remove(export)
        key = ""
        for line in content.splitlines():
            if line.startswith("["):
                key = line
            if "tessellink" in line.lower() and "VB and VBA Program Settings" not in key:
                lines.append(line if line == key else f"{key} {line}")
    return lines


def value(prefix, key, name=None):
    """The data of a registry value, or None."""
    result = prefix.run(["reg", "query", key, *(["/v", name] if name else ["/ve"])])
    if result.returncode != 0:
        return None
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        match = re.match(r"\s+(\S.*?)\s+(REG_\w+)\s*(.*)$", line)
        if match:
            return match.group(3)
    return None


def named_tessellink(folder):
    """The files and folders below folder whose names say Tessellink."""
    return sorted(os.path.join(root, name) for root, folders, files in os.walk(folder)
                  for name in folders + files if "tessellink" in name.lower())


def check_installation(prefix, mode, app, version):
    problems = []
    if listed(app) != INSTALLED:
        problems.append(f"the installation holds {listed(app)}, not {INSTALLED}")
    uninstall_key = mode.key(UNINSTALL)
    for name in UNINSTALL_VALUES:
        if not value(prefix, uninstall_key, name):
            problems.append(f"{uninstall_key} has no {name}")
    if value(prefix, uninstall_key, "DisplayVersion") != version:
        problems.append(f"{uninstall_key} does not give the version {version}")
    if "/S" not in (value(prefix, uninstall_key, "QuietUninstallString") or ""):
        problems.append(f"{uninstall_key} has no quiet uninstall")
    if value(prefix, mode.key(OPEN_WITH), "Tessellink.flv") is None:
        problems.append(f"{mode.key(OPEN_WITH)} does not offer Tessellink")
    if not os.path.exists(prefix.known_folder(*mode.start_menu, "Tessellink.lnk")):
        problems.append("no Start menu shortcut")
    return problems


def check_window_join(prefix, app, work, driver, qt):
    """The installed window joins the samples; it writes nothing into its installation."""
    before = {name: os.stat(os.path.join(app, name)).st_mtime for name in listed(app)}
    output = tempfile.mkdtemp(prefix="output ", dir=work)
    samples = [os.path.join(app, "Samples", sample) for sample in SAMPLES]
    result = prefix.run([driver, windows_path(app), windows_path(output),
                         *map(windows_path, samples)], extra_env={
        "WINEPATH": f"{windows_path(os.path.join(qt, 'bin'))};{windows_path(app)}"},
        stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        return [f"the installed window's join failed: {result.stderr.decode('utf-8', 'replace')}"]
    problems = checks.verify_join(os.path.join(output, "joined.flv"), samples)
    after = {name: os.stat(os.path.join(app, name)).st_mtime for name in listed(app)}
    if after != before:
        problems.append("the installed window's join changed its installation folder")
    own = prefix.known_folder("LOCALAPPDATA", "Tessellink")
    if not os.path.isdir(own) or os.listdir(own) != ["temp.flv"]:
        problems.append("the join did not run in the user's own folder")
    return problems


def check_open_with(prefix, mode, app):
    """The window starts with a file as "Open with Tessellink" gives it, and stays up."""
    command = value(prefix, mode.key(OPEN_COMMAND))
    sample = windows_path(os.path.join(app, "Samples", SAMPLES[0]))
    if command is None or '"%1"' not in command:
        return [f"{mode.key(OPEN_COMMAND)} does not pass the file: {command!r}"]
    program = command.split('"')[1]
    window = subprocess.Popen(["wine", program, sample], env=prefix.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(20)
        return [] if window.poll() is None else [f"{program} {sample} ended: {window.returncode}"]
    finally:
        window.kill()
        window.wait()


def uninstall(prefix, mode, app):
    """Runs the quiet uninstall; it goes on in a copy of itself, so its end is waited for."""
    quiet = value(prefix, mode.key(UNINSTALL), "QuietUninstallString")
    prefix.run([quiet.split('"')[1], "/S"], check=True)
    deadline = time.monotonic() + 120
    while os.path.exists(app) and time.monotonic() < deadline:
        time.sleep(1)


def check_cycle(prefix, mode, arguments, version, work, before):
    """Installs, checks the installation and its join, uninstalls and looks for what is left."""
    result = prefix.run([arguments.setup, "/S", *mode.options])
    app = prefix.known_folder(*mode.folder)
    if result.returncode != 0 or not os.path.isdir(app):
        return [f"no installation at {app} (exit status {result.returncode})"]
    problems = check_installation(prefix, mode, app, version)
    problems += check_window_join(prefix, app, work, arguments.window_join, arguments.qt)
    problems += check_open_with(prefix, mode, app)
    uninstall(prefix, mode, app)
    left = named_tessellink(prefix.drive_c())
    if left:
        problems.append(f"the uninstall left {left}")
    keys = [line for line in registry(prefix) if line not in before]
    if keys:
        problems.append(f"the uninstall left in the registry: {keys}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("setup")
    parser.add_argument("--window-join", required=True)
    parser.add_argument("--qt", required=True)
    arguments = parser.parse_args()
    version = re.search(r"Tessellink-(.+)-setup\.exe$", arguments.setup).group(1)

    work = tempfile.mkdtemp(prefix="tessellink installer ")
    problems = []
    try:
        with Prefix(work) as prefix:
            before = registry(prefix)
            for name, mode in MODES.items():
                problems += [f"for {name}: {problem}" for problem in
                             check_cycle(prefix, mode, arguments, version, work, before)]
            if value(prefix, SETTINGS_KEY, "Text1") is None:
                problems.append("the window stored no settings, or an uninstall removed them")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    report("installer", problems,
           f"{os.path.basename(arguments.setup)} installs for all users and for the user, joins "
           "from the window, and uninstalls without a trace")


if __name__ == "__main__":
    main()
