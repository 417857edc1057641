"""A wine prefix of its own for checking a Windows package as a user meets it: made afresh, its
server running while it is used, and an environment that holds nothing of the build's."""

import os
import subprocess


def windows_path(path):
    """A path of this machine as the programs in the prefix name it."""
    return "Z:" + path.replace("/", "\\")


def report(label, problems, success):
    """Ends a package check: each problem after label and a failing exit, or what succeeded."""
    for problem in problems:
        print(f"{label}: {problem}")
    if problems:
        raise SystemExit(1)
    print(f"{label}: {success}")


def listed(folder):
    """Every file below folder, by its path relative to it with '/', sorted."""
    return sorted(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/")
                  for root, _, names in os.walk(folder) for name in names)


class Prefix:
    """A fresh wine prefix in folder/wine with its server running."""

    def __init__(self, folder):
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("WINE", "QT_"))}
        # No Mono or Gecko installers, and no menu entries or file types for this machine's
        # desktop from the shortcuts and associations an installer makes.
        self.env.update(WINEPREFIX=os.path.join(folder, "wine"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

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

    def drive_c(self, *parts):
        """A path of this machine inside the prefix's drive C:."""
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *parts)

    def known_folder(self, variable, *parts):
        """A path of this machine inside the folder that the variable (LOCALAPPDATA, APPDATA)
        names for the prefix's user."""
        echoed = self.run(["cmd", "/c", "echo", f"%{variable}%"], check=True)
        drive, _, rest = echoed.stdout.decode("utf-8", "replace").strip().partition(":\\")
        if drive.upper() != "C":
            raise RuntimeError(f"%{variable}% is not on drive C: {echoed.stdout!r}")
        return self.drive_c(*rest.split("\\"), *parts)
