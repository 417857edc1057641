"""tessellink-join under signals, locks and special files, as a user's shell meets it."""

import fcntl
import os
import resource
import shutil
import signal
import subprocess
import time
import unittest

from workspace import Workspace, require_environment

JOIN = os.environ.get("TESSELLINK_JOIN", "")
APP_DIR = os.environ.get("TESSELLINK_APP_DIR", "")
# What runs a program built for another system (wine for the Windows build); empty otherwise.
RUNNER = os.environ.get("TESSELLINK_RUNNER", "")


def catches(pid, signum):
    """Whether the process has a handler of its own installed for signum (Linux)."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) >> (signum - 1) & 1 == 1
    return False


@unittest.skipIf(RUNNER, "POSIX signals, flock and FIFOs: a Windows program under wine meets "
                         "none of them as a Linux shell delivers them")
class FaultTest(unittest.TestCase):
    def setUp(self):
        self.workspace = Workspace()
        self.addCleanup(self.workspace.cleanup)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_a_signal_ends_an_append_that_waits_for_the_lock(self):
        # Closing the terminal (SIGHUP) must end a run as Ctrl-C and SIGTERM do: through the
        # failure path, with a message, the target as it was. The run is held at the lock, so
        # the signal arrives while it waits, whatever the speed of the machine.
        source = self.workspace.fixture("avc_aac_b")
        for signum in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum.name):
                target = self.workspace.fixture("avc_aac_a", f"{signum.name}.flv")
                before = self.read(target)
                with open(target, "rb") as held:
                    fcntl.flock(held, fcntl.LOCK_EX)
                    run = subprocess.Popen([JOIN, "--append", target, source],
                                           stderr=subprocess.PIPE, text=True)
                    deadline = time.monotonic() + 20
                    while not catches(run.pid, signum) and time.monotonic() < deadline:
                        time.sleep(0.01)
                    run.send_signal(signum)
                    _, stderr = run.communicate(timeout=60)
                self.assertEqual(run.returncode, 1, stderr)
                self.assertIn("interrupted", stderr)
                self.assertEqual(self.read(target), before)

    def test_a_file_size_limit_is_a_full_disk(self):
        # ulimit -f below the output's size: the system would end the joiner with SIGXFSZ, with no
        # message and its part file left; a write past the limit must fail as on a full disk.
        # The merge script's first pass rewrites 1.flv beside itself in the same way.
        limit = 16 * 1024
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        app = self.workspace.path("app")
        os.mkdir(app)
        for name in ("Merge.sh", "tessellink-join"):
            shutil.copy2(os.path.join(APP_DIR, name), app)
        first = self.workspace.fixture("avc_aac_a", os.path.join("app", "1.flv"))
        self.workspace.fixture("avc_aac_b", os.path.join("app", "2.flv"))
        before = self.read(first)
        out = self.workspace.path("out.flv")
        runs = [
            ("a join", [JOIN, "-o", out, first, first], None, out),
            ("the merge script", ["sh", "Merge.sh"], app, "1.flv"),
        ]
        for name, command, cwd, named in runs:
            with self.subTest(name):
                result = subprocess.run(command, cwd=cwd, capture_output=True, text=True,
                                        timeout=60, preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"cannot write '{named}': File too large", result.stderr)
                self.assertEqual(self.read(first), before)
                self.assertEqual(sorted(os.listdir(app)),
                                 ["1.flv", "2.flv", "Merge.sh", "tessellink-join"])
                self.assertEqual(os.listdir(self.workspace.root), ["app"])

    def test_special_files_are_refused_at_once(self):
        good = self.workspace.fixture("avc_aac_a")
        pipe = self.workspace.path("pipe.flv")
        os.mkfifo(pipe)
        out = self.workspace.path("out.flv")
        cases = [
            ([JOIN, "-o", out, good, pipe], "not a regular file but a named pipe"),
            ([JOIN, "-o", out, good, "/dev/zero"], "not a regular file but a character device"),
            ([JOIN, "-o", out, good, "/proc/self/status"], "not a regular file but a system file"),
            ([JOIN, "-o", pipe, good], "not a regular file but a named pipe"),
            ([JOIN, "-o", "/dev/null", good], "not a regular file but a character device"),
            ([JOIN, "--append", pipe, good], "not a regular file but a named pipe"),
        ]
        for command, message in cases:
            with self.subTest(command=command[1:]):
                # A pipe without a writer once held the joiner in open() for ever.
                result = subprocess.run(command, capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))
        self.assertTrue(os.path.exists(pipe) and not os.path.isfile(pipe))
        self.assertEqual(sorted(os.listdir(self.workspace.root)), ["avc_aac_a.flv", "pipe.flv"])


if __name__ == "__main__":
    require_environment("TESSELLINK_JOIN", "TESSELLINK_APP_DIR", "TESSELLINK_FIXTURES")
    unittest.main()
