"""The merge script driven exactly as the window's join run drives it, pass by pass."""

import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

import checks
from workspace import Workspace, require_environment

APP_DIR = os.environ.get("TESSELLINK_APP_DIR", "")
# What runs a program built for another system (wine for the Windows build); empty otherwise.
RUNNER = shlex.split(os.environ.get("TESSELLINK_RUNNER", ""))
if RUNNER:
    SCRIPT, TOOL = "Merge.bat", "tessellink-join.exe"
    START = [*RUNNER, "cmd", "/c", SCRIPT]
else:
    SCRIPT, TOOL = "Merge.sh", "tessellink-join"
    START = ["sh", SCRIPT]


def native(path):
    """A path as the programs that RUNNER runs name it."""
    if not RUNNER:
        return path
    return ("Z:" if os.path.isabs(path) else "") + path.replace("/", "\\")


def naming_the_joiner(folder):
    """The environment in which the window runs the script: it names the joiner in folder."""
    return dict(os.environ, TESSELLINK_JOINER=native(os.path.join(folder, TOOL)))


class MergeScriptTest(unittest.TestCase):
    def setUp(self):
        self.workspace = Workspace()
        self.addCleanup(self.workspace.cleanup)
        # A private application folder, so the test never meets the working files of a real run
        # in the build's own; its name is odd too, as a user's install folder may be.
        self.app = self.workspace.path("app folder ü Ω日本 'q' %PATH%")
        os.mkdir(self.app)
        for name in (SCRIPT, TOOL):
            shutil.copy2(os.path.join(APP_DIR, name), self.app)

    def working(self, name):
        return os.path.join(self.app, name)

    def remove(self, *names):
        for name in names:
            if os.path.exists(self.working(name)):
                os.remove(self.working(name))

    def start_run(self, first):
        """The run's start and its pass 1: old results removed, the first input as 1.flv."""
        self.remove("temp.flv", "merge.flv")
        shutil.copyfile(first, self.working("1.flv"))

    def merge(self, next_input):
        """The first half of a further pass: 2.flv placed, the script run to its end."""
        self.remove("merge.flv")
        shutil.copyfile(next_input, self.working("2.flv"))
        return subprocess.run(START, cwd=self.app, env=naming_the_joiner(self.app),
                              capture_output=True, text=True, timeout=60)

    def finish_pass(self, last):
        self.remove("1.flv", "2.flv")
        if not last:
            os.rename(self.working("merge.flv"), self.working("1.flv"))

    def test_passes(self):
        fixtures = ["avc_aac_a", "avc_aac_b", "truncated", "avc_aac_320x240", "avc_aac_offset",
                    "avc_aac_22k_mono"]
        inputs = [self.workspace.fixture(f) for f in fixtures]
        self.start_run(inputs[0])
        for done in range(2, len(inputs) + 1):
            with self.subTest(passes=done):
                result = self.merge(inputs[done - 1])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.exists(self.working("temp.flv")))
                self.assertEqual(checks.verify_join(self.working("merge.flv"), inputs[:done]), [])
            self.finish_pass(last=done == len(inputs))
        self.assertEqual(sorted(os.listdir(self.app)),
                         sorted([SCRIPT, TOOL, "merge.flv", "temp.flv"]))
        # Tag for tag what one call makes of the same inputs.
        joined = self.workspace.path("joined.flv")
        subprocess.run([*RUNNER, os.path.join(self.app, TOOL), "-q", "-o", joined, *inputs],
                       check=True)
        self.assertEqual(checks.tags_after_metadata(self.working("merge.flv")),
                         checks.tags_after_metadata(joined))
        self.assertEqual(checks.seek_problems(self.working("merge.flv")), [])

    def test_failed_pass_keeps_the_running_result(self):
        good = [self.workspace.fixture(f) for f in ("avc_aac_a", "avc_aac_b")]
        self.start_run(good[0])
        self.assertEqual(self.merge(good[1]).returncode, 0)
        self.finish_pass(last=False)
        running = checks.sha256(self.working("1.flv"))

        empty = self.workspace.path("empty.flv")
        open(empty, "wb").close()
        bad = {"not FLV": self.workspace.fixture("not_flv"),
               "other codecs": self.workspace.fixture("flv1_mp3_a"), "empty": empty}
        for name, path in bad.items():
            with self.subTest(name):
                # temp.flv of the pass before is still there, as in a real run: it must not be
                # taken for this pass's success.
                result = self.merge(path)
                self.assertNotEqual(result.returncode, 0)
                self.assertNotEqual(result.stderr, "")
                self.assertFalse(os.path.exists(self.working("temp.flv")), "temp.flv left")
                self.assertFalse(os.path.exists(self.working("merge.flv")), "merge.flv left")
                self.assertEqual(checks.sha256(self.working("1.flv")), running)
                self.assertEqual(checks.sha256(self.working("2.flv")), checks.sha256(path))

        # The user retries with a good file: the run goes on from the result it had.
        self.assertEqual(self.merge(good[0]).returncode, 0)
        self.assertEqual(checks.verify_join(self.working("merge.flv"), good + good[:1]), [])

    def test_the_joiner_is_found_from_another_working_folder(self):
        """An installed window works in the user's own folder, not beside the script: the
        script uses the joiner the window names, and without a name the one beside itself."""
        inputs = [self.workspace.fixture(f) for f in ("avc_aac_a", "avc_aac_b")]
        # Where the window names it, the joiner lies elsewhere than beside the script, so only
        # the name can find it. Without a name, the script's own folder must: wine's cmd
        # mangles a %PATH% in that folder's name (%~dp0), which the window's name avoids, so
        # that case runs in a folder without one.
        plain = tempfile.mkdtemp(prefix="tessellink e2e ü Ω日本 ")
        self.addCleanup(shutil.rmtree, plain, ignore_errors=True)
        cases = {"named": (self.workspace.root, self.workspace.path("joiner")),
                 "beside the script": (plain, None)}
        for case, (root, joiner) in cases.items():
            with self.subTest(case):
                app, work = os.path.join(root, "app"), os.path.join(root, "work")
                for folder in (app, work, joiner):
                    if folder:
                        os.makedirs(folder)
                shutil.copy2(os.path.join(APP_DIR, SCRIPT), app)
                shutil.copy2(os.path.join(APP_DIR, TOOL), joiner or app)
                for number, path in enumerate(inputs, 1):
                    shutil.copyfile(path, os.path.join(work, f"{number}.flv"))
                # By a path from the working folder, as the shell of the user's would give it.
                script = os.path.join("..", "app", SCRIPT)
                start = [*RUNNER, "cmd", "/c", native(script)] if RUNNER else ["sh", script]
                env = naming_the_joiner(joiner) if joiner else None
                result = subprocess.run(start, cwd=work, env=env, capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.exists(os.path.join(work, "temp.flv")))
                self.assertEqual(checks.verify_join(os.path.join(work, "merge.flv"), inputs), [])

    def test_a_folder_called_merge_flv_stops_the_pass(self):
        # Moved onto a folder, 1.flv would land inside it and the pass would look done.
        first, second = (self.workspace.fixture(f) for f in ("avc_aac_a", "avc_aac_b"))
        self.start_run(first)
        shutil.copyfile(second, self.working("2.flv"))
        os.mkdir(self.working("merge.flv"))
        result = subprocess.run(START, cwd=self.app, env=naming_the_joiner(self.app),
                                capture_output=True, text=True, timeout=60)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("merge.flv", result.stderr)
        self.assertEqual(os.listdir(self.working("merge.flv")), [])
        self.assertEqual(checks.sha256(self.working("1.flv")), checks.sha256(first))
        self.assertFalse(os.path.exists(self.working("temp.flv")), "temp.flv left")


if __name__ == "__main__":
    require_environment("TESSELLINK_APP_DIR", "TESSELLINK_FIXTURES")
    unittest.main()
