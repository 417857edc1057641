"""Writes the file lists of the Windows installer, for tessellink.nsi, from the folder that
holds the installation as it is to be: the macro InstallFiles puts each file of the folder in
place, and UninstallFiles takes each away again, and then the folders, deepest first. The
uninstaller so removes what was installed and nothing else, even from a folder the user chose
that holds other files.

nsis_files.py FOLDER OUT
"""

import os
import sys


def windows(relative):
    """$INSTDIR with the relative path, as NSIS names the installed file or folder."""
    return "$INSTDIR" + "".join("\\" + part for part in relative.split(os.sep) if part)


def main():
    folder, out = sys.argv[1:]
    folders = []
    files = []
    for root, names, found in os.walk(folder):
        names.sort()
        relative = os.path.relpath(root, folder)
        folders.append("" if relative == "." else relative)
        files += [os.path.join(folders[-1], name) for name in sorted(found)]
    lines = ["!macro InstallFiles"]
    for sub in folders:
        lines.append(f'    SetOutPath "{windows(sub)}"')
        lines += [f'    File "{os.path.join(os.path.abspath(folder), name)}"'
                  for name in files if os.path.dirname(name) == sub]
    lines += ["!macroend", "", "!macro UninstallFiles"]
    lines += [f'    Delete "{windows(name)}"' for name in files]
    lines += [f'    RMDir "{windows(sub)}"' for sub in sorted(folders, reverse=True) if sub]
    lines.append("!macroend")
    with open(out, "w", encoding="utf-8") as text:
        text.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
