"""End-to-end checks of `tessellink-join --check` on the real files in tests/fixtures, judged by
ffprobe: a line per input, the first input that cannot be joined, exit codes, nothing written."""

import json
import os
import shlex
import subprocess
import unittest

import checks
from workspace import Workspace, require_environment

TOOL = os.environ.get("TESSELLINK_JOIN", "")
# What runs a program built for another system (wine for the Windows build); empty otherwise.
RUNNER = shlex.split(os.environ.get("TESSELLINK_RUNNER", ""))
PREFIX = "tessellink-join: "
WARNING = "tessellink-join: warning: "
CODEC_NAMES = {"h264": "H.264", "flv1": "Sorenson H.263", "aac": "AAC", "mp3": "MP3"}

# Lists that can be joined: name, fixtures in order, extra options.
JOINABLE = [
    ("same codecs, a new resolution", ["avc_aac_a", "avc_aac_320x240", "avc_aac_b"], []),
    ("a clip without sound", ["avc_aac_a", "avc_only"], []),
    ("legacy codecs", ["flv1_mp3_a", "flv1_mp3_b"], []),
    ("different codecs with --force", ["avc_aac_a", "flv1_mp3_a"], ["--force"]),
]

# Lists that cannot: name, inputs ("missing" names no file), the 1-based input refused, and the
# names the reason must contain.
REFUSED = [
    ("different codecs", ["avc_aac_a", "avc_aac_b", "flv1_mp3_a", "not_flv"], 3,
     ["avc_aac_a", "flv1_mp3_a", "codec differs"]),
    ("not FLV first", ["not_flv", "avc_aac_a"], 1, ["not_flv", "not an FLV file"]),
    ("missing input", ["avc_aac_a", "missing"], 2, ["missing", "does not exist"]),
]


def check(inputs, options=()):
    return subprocess.run([*RUNNER, TOOL, "--check", *options, *inputs], capture_output=True,
                          text=True, timeout=60)


def quoted(path):
    return f"'{path}'"


def expected_line(path):
    """What the check must say of a fixture, from ffprobe's view of it."""
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height",
         "-of", "json", path], capture_output=True, text=True, check=True)
    streams = {s["codec_type"]: s for s in json.loads(result.stdout)["streams"]}
    probe = checks.probe(path)
    parts = []
    video = streams.get("video")
    parts.append(f"video {CODEC_NAMES[video['codec_name']]}" if video else "no video")
    audio = streams.get("audio")
    parts.append(f"audio {CODEC_NAMES[audio['codec_name']]}" if audio else "no audio")
    size = f"{video['width']}x{video['height']}" if video else None
    end = max(probe.end(kind) for kind in probe.packets)
    duration = f"{end // 3600000}:{end // 60000 % 60:02}:{end // 1000 % 60:02}.{end % 1000:03}"
    return parts, size, duration


class CheckTest(unittest.TestCase):
    def assert_describes(self, line, path):
        parts, size, duration = expected_line(path)
        self.assertTrue(line.startswith(quoted(path) + ": "), line)
        for part in parts:
            self.assertIn(part, line)
        if size:
            self.assertIn(f" {size},", line)
        self.assertTrue(line.endswith(", " + duration), f"{line!r}, not {duration}")

    def test_joinable_lists(self):
        for name, fixtures, options in JOINABLE:
            with self.subTest(name), Workspace() as workspace:
                inputs = [workspace.fixture(f) for f in fixtures]
                before = workspace.snapshot()
                result = check(inputs, options)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), len(inputs), result.stdout)
                for line, path in zip(lines, inputs):
                    self.assert_describes(line, path)
                self.assertEqual([l for l in result.stderr.splitlines()
                                  if not l.startswith(WARNING)], [])
                self.assertEqual(workspace.snapshot(), before, "the check wrote something")

    def test_refused_lists(self):
        for name, fixtures, refused, named in REFUSED:
            with self.subTest(name), Workspace() as workspace:
                inputs = [workspace.path("missing.flv") if f == "missing"
                          else workspace.fixture(f) for f in fixtures]
                before = workspace.snapshot()
                result = check(inputs)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), refused - 1, "a line for each input before it")
                for line, path in zip(lines, inputs):
                    self.assert_describes(line, path)
                reason = [l for l in result.stderr.splitlines() if not l.startswith(WARNING)]
                self.assertEqual(len(reason), 1, result.stderr)
                self.assertTrue(reason[0].startswith(f"{PREFIX}input {refused} cannot be joined: "),
                                reason[0])
                for part in named:
                    self.assertIn(part, reason[0])
                self.assertEqual(workspace.snapshot(), before, "the check wrote something")

    def test_check_takes_no_output(self):
        with Workspace() as workspace:
            inputs = [workspace.fixture("avc_aac_a")]
            for options in (["-o", workspace.path("out.flv")], ["--append", inputs[0]]):
                before = workspace.snapshot()
                result = check(inputs, options)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(workspace.snapshot(), before)


if __name__ == "__main__":
    require_environment("TESSELLINK_JOIN", "TESSELLINK_FIXTURES")
    unittest.main()
