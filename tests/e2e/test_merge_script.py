"""The merge script driven exactly as the window's join run drives it, pass by pass."""

import os
import shutil
import subprocess
import unittest

import checks
from workspace import Workspace, require_environment

APP_DIR = os.environ.get("TESSELLINK_APP_DIR", "")
SCRIPT = "Merge.sh"


class MergeScriptTest(unittest.TestCase):
    def setUp(self):
        self.workspace = Workspace()
        self.addCleanup(self.workspace.cleanup)
        # A private application folder, so the test never meets the working files of a real run
        # in the build's own; its name is odd too, as a user's install folder may be.
        self.app = self.workspace.path("app folder ü 'q'")
        os.mkdir(self.app)
        for name in (SCRIPT, "tessellink-join"):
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
        return subprocess.run(["sh", SCRIPT], cwd=self.app, capture_output=True, text=True,
                              timeout=60)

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
                         sorted([SCRIPT, "tessellink-join", "merge.flv", "temp.flv"]))
        # Tag for tag what one call makes of the same inputs.
        joined = self.workspace.path("joined.flv")
        subprocess.run([os.path.join(self.app, "tessellink-join"), "-q", "-o", joined, *inputs],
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


if __name__ == "__main__":
    require_environment("TESSELLINK_APP_DIR", "TESSELLINK_FIXTURES")
    unittest.main()
