"""tessellink-join in a terminal or console window: what it writes there, on its standard output
(the check's lines) as on its error output, shows names as they are written, outside ASCII too.
A Windows console takes characters, not bytes: bytes it shows in its own code page. Under wine
the program meets a console when its output is a terminal, as here."""

import os
import pty
import re
import shlex
import subprocess
import unittest

from workspace import Workspace, require_environment

TOOL = os.environ.get("TESSELLINK_JOIN", "")
# What runs a program built for another system (wine for the Windows build); empty otherwise.
RUNNER = shlex.split(os.environ.get("TESSELLINK_RUNNER", ""))
# What a terminal is told besides the text, as wine's console sends it: steps to the right, which
# stand for spaces, and the cursor hidden and shown, lines cleared.
STEPS = re.compile(r"\x1b\[(\d*)C")
CONTROLS = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\r")


def in_terminal(command, cwd):
    """Everything the command wrote to the terminal it ran in, as text, and its exit status."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(command, cwd=cwd, stdin=terminal, stdout=terminal,
                               stderr=terminal, start_new_session=True)
    os.close(terminal)
    written = b""
    while True:
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # the terminal is gone once the program has ended
            break
        if not chunk:
            break
        written += chunk
    os.close(controller)
    text = STEPS.sub(lambda step: " " * int(step.group(1) or 1),
                     written.decode("utf-8", "replace"))
    return CONTROLS.sub("", text), process.wait(timeout=60)


class ConsoleTest(unittest.TestCase):
    def test_the_check_shows_names_outside_ascii(self):
        with Workspace() as workspace:
            joinable = workspace.fixture("avc_aac_a", "日本 Ωmega.flv")
            refused = workspace.fixture("not_flv", "Ωmega 日本.flv")
            shown, status = in_terminal(
                [*RUNNER, TOOL, "--check", *map(os.path.basename, (joinable, refused))],
                cwd=workspace.root)
        self.assertEqual(status, 1, shown)
        self.assertIn("'日本 Ωmega.flv': video H.264", shown)
        self.assertIn("input 2 cannot be joined: 'Ωmega 日本.flv' is not an FLV file", shown)


if __name__ == "__main__":
    require_environment("TESSELLINK_JOIN", "TESSELLINK_FIXTURES")
    unittest.main()
