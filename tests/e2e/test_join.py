"""End-to-end checks of tessellink-join on real FLV files made with ffmpeg."""

import os
import shlex
import shutil
import struct
import subprocess
import tempfile
import unittest

import checks
import flvfile
from workspace import Workspace, require_environment

TOOL = os.environ.get("TESSELLINK_JOIN", "")
# What runs a program built for another system (wine for the Windows build); empty otherwise.
RUNNER = shlex.split(os.environ.get("TESSELLINK_RUNNER", ""))
PREFIX = "tessellink-join: "
WARNING = "tessellink-join: warning: "

# Joins that must succeed: name, fixtures in order, extra options, and the inputs that a warning
# must name (none: the tool must stay silent).
JOINS = [
    ("identical parameters", ["avc_aac_a", "avc_aac_b"], [], []),
    ("same file twice", ["avc_aac_a", "avc_aac_b", "avc_aac_a"], [], []),
    ("new resolution at a join", ["avc_aac_a", "avc_aac_320x240", "avc_aac_b"], [],
     ["avc_aac_320x240"]),
    ("new AAC configuration at a join", ["avc_aac_a", "avc_aac_22k_mono"], [],
     ["avc_aac_22k_mono"]),
    ("video only", ["avc_only", "avc_only"], [], []),
    ("B-frames, then none", ["avc_only", "avc_only_baseline"], [], ["avc_only_baseline"]),
    # Pictures shown at once, then held back for reordering, and the other way round (each a
    # configuration of its own).
    ("without B-frames, then with", ["avc_aac_no_b", "avc_aac_a"], [], ["avc_aac_a"]),
    ("with B-frames, then without, then with", ["avc_aac_a", "avc_aac_no_b", "avc_aac_b"], [],
     ["avc_aac_no_b", "avc_aac_b"]),
    ("audio only", ["aac_only", "aac_only", "aac_only"], [], []),
    ("a clip without sound between two with", ["avc_aac_a", "avc_only", "avc_aac_b"], [], []),
    ("later input far from zero", ["avc_aac_a", "avc_aac_offset"], [], []),
    ("first input far from zero", ["avc_aac_offset", "avc_aac_b"], [], []),
    ("one input", ["avc_aac_offset"], [], []),
    ("legacy codecs", ["flv1_mp3_a", "flv1_mp3_b"], [], []),
    ("different codecs with --force", ["avc_aac_a", "flv1_mp3_a"], ["--force"], ["flv1_mp3_a"]),
    ("truncated input is cut", ["avc_aac_a", "truncated", "avc_aac_b"], [], ["truncated"]),
    ("-q keeps the warnings back", ["avc_aac_a", "truncated"], ["-q"], []),
    ("inputs without frames are skipped", ["avc_aac_a", "header_only", "metadata_only",
                                           "avc_aac_b"], [], ["header_only", "metadata_only"]),
]

# Inputs made from a fixture's first bytes: its file header alone, or with its onMetaData.
FRAMELESS = ("header_only", "metadata_only")

# Joins that must be refused: name, inputs ("missing" names no file, "empty" is an empty file),
# the output (relative to the workspace), and the names the message must contain.
REFUSALS = [
    ("different codecs", ["avc_aac_a", "flv1_mp3_a"], "out.flv", ["avc_aac_a", "flv1_mp3_a"]),
    ("missing input", ["avc_aac_a", "missing"], "out.flv", ["missing"]),
    ("not FLV", ["avc_aac_a", "not_flv"], "out.flv", ["not_flv"]),
    ("empty input", ["avc_aac_a", "empty"], "out.flv", ["empty"]),
    ("output is an input", ["avc_aac_a", "avc_aac_b"], "avc_aac_b.flv", []),
    ("output is an input spelt otherwise", ["avc_aac_a", "avc_aac_b"], "sub/../avc_aac_a.flv", []),
    ("output is a hard link to an input", ["avc_aac_a", "avc_aac_b"], "link.flv", []),
    ("an existing output is kept", ["avc_aac_a", "not_flv"], "old.flv", ["not_flv"]),
    ("no input holds a frame", ["header_only", "metadata_only"], "out.flv", []),
]


def join(out, inputs, options=(), cwd=None):
    return subprocess.run([*RUNNER, TOOL, *options, "-o", out, *inputs], capture_output=True,
                          text=True, timeout=60, cwd=cwd)


class JoinTest(unittest.TestCase):
    # Each case gets a workspace of its own, so that a file one case leaves behind cannot hide
    # the same fault in the next.

    def test_joins(self):
        for name, fixtures, options, warned in JOINS:
            with self.subTest(name), Workspace() as workspace:
                inputs = [join_input(workspace, f) for f in fixtures]
                out = workspace.path("joined.flv")
                before = workspace.snapshot()
                result = join(out, inputs, options)
                self.assertEqual(result.returncode, 0, result.stderr)
                after = workspace.snapshot()
                self.assertEqual({k: v for k, v in after.items() if k != "joined.flv"}, before,
                                 "inputs changed or stray files left")
                with_frames = [p for p, f in zip(inputs, fixtures) if f not in FRAMELESS]
                self.assertEqual(checks.verify_join(out, with_frames), [])
                self.assert_warnings(result.stderr, warned)

    def assert_warnings(self, stderr, warned):
        lines = stderr.splitlines()
        self.assertEqual([line for line in lines if not line.startswith(WARNING)], [])
        for fixture in warned:
            self.assertTrue(any(fixture in line for line in lines),
                            f"no warning names {fixture}: {stderr!r}")
        if not warned:
            self.assertEqual(stderr, "")

    def test_refusals(self):
        for name, fixtures, out_name, named in REFUSALS:
            with self.subTest(name), Workspace() as workspace:
                inputs = [refusal_input(workspace, f) for f in fixtures]
                out = workspace.path(out_name)
                if out_name == "link.flv":
                    os.link(inputs[0], out)
                if out_name == "old.flv":
                    with open(out, "wb") as f:
                        f.write(b"an earlier result")
                os.mkdir(workspace.path("sub"))
                before = workspace.snapshot()
                result = join(out, inputs)
                self.assertNotEqual(result.returncode, 0)
                self.assertTrue(result.stderr.startswith(PREFIX), result.stderr)
                for fixture in named:
                    self.assertIn(fixture, result.stderr)
                self.assertEqual(workspace.snapshot(), before,
                                 "a file changed or a stray file was left")

    def test_names_outside_the_ansi_code_page(self):
        # Windows gives a narrow main look-alikes for such names: "Ωmega" arrives as "Omega".
        # Decoys under those names must be neither read nor replaced.
        with Workspace() as workspace:
            inputs = [workspace.fixture("avc_aac_a", "Ωmega.flv"),
                      workspace.fixture("avc_aac_b", "Ωmega 日本.flv")]
            for decoy in ("Omega.flv", "Out.flv"):
                workspace.fixture("avc_only", decoy)
            out = workspace.path("Ωut.flv")
            before = workspace.snapshot()
            result = join(out, inputs)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(checks.verify_join(out, inputs), [])
            after = workspace.snapshot()
            del after["Ωut.flv"]
            self.assertEqual(after, before)
            # Messages name such files as they are called.
            result = join(workspace.path("Ωut 2.flv"), [inputs[0], workspace.path("Ωmissing.flv")])
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("Ωmissing.flv", result.stderr)

    @unittest.skipUnless(RUNNER and os.environ.get("WINEPREFIX"),
                         "drive letters exist only on Windows")
    def test_output_is_an_input_through_another_drive_letter(self):
        # Under wine C: is the prefix's drive_c, which Z: (the whole file system) reaches too.
        drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        folder = tempfile.mkdtemp(prefix="tessellink e2e ", dir=drive_c)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        for name, fixture in (("keep1.flv", "avc_aac_a"), ("keep2.flv", "avc_aac_b")):
            shutil.copyfile(os.path.join(os.environ["TESSELLINK_FIXTURES"], f"{fixture}.flv"),
                            os.path.join(folder, name))
        kept = checks.sha256(os.path.join(folder, "keep1.flv"))
        as_c = "C:\\" + os.path.basename(folder) + "\\keep1.flv"
        result = join(as_c, ["keep1.flv", "keep2.flv"], cwd=folder)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("is one of the inputs", result.stderr)
        self.assertEqual(checks.sha256(os.path.join(folder, "keep1.flv")), kept)
        self.assertEqual(sorted(os.listdir(folder)), ["keep1.flv", "keep2.flv"])


    def test_seeking_into_a_part_with_another_configuration(self):
        for fixtures in (["avc_aac_a", "avc_aac_320x240", "avc_aac_b"],
                         ["avc_aac_a", "avc_aac_22k_mono"], ["avc_only", "avc_only_baseline"]):
            with self.subTest(fixtures[1]), Workspace() as workspace:
                out = workspace.path("joined.flv")
                self.assertEqual(join(out, [workspace.fixture(f) for f in fixtures]).returncode, 0)
                self.assertEqual(checks.seek_problems(out), [])

    def test_a_restart_inside_an_input_is_placed_as_a_join(self):
        # Two recordings back to back in one file: the second's timestamps start again at 0.
        with Workspace() as workspace:
            a, b = workspace.fixture("avc_aac_a"), workspace.fixture("avc_aac_b")
            both = workspace.path("both.flv")
            with open(a, "rb") as first, open(b, "rb") as second, open(both, "wb") as out:
                out.write(first.read() + second.read()[13:])
            result = join(workspace.path("one.flv"), [both])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("restart at offset", result.stderr)
            self.assertEqual(join(workspace.path("two.flv"), [a, b]).returncode, 0)
            self.assertEqual(checks.sha256(workspace.path("one.flv")),
                             checks.sha256(workspace.path("two.flv")))

    def test_metadata_comes_from_the_streams_when_the_first_input_has_none(self):
        for first, second in (("avc_aac_a", "avc_aac_b"), ("flv1_mp3_a", "flv1_mp3_b")):
            with self.subTest(first), Workspace() as workspace:
                bare = workspace.path("bare.flv")
                subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i",
                                workspace.fixture(first), "-c", "copy", "-flvflags",
                                "no_metadata", bare], check=True)
                inputs = [bare, workspace.fixture(second)]
                out = workspace.path("joined.flv")
                self.assertEqual(join(out, inputs).returncode, 0)
                self.assertEqual(checks.verify_join(out, inputs), [])
                meta = checks.metadata(out)
                for key in ("videocodecid", "audiocodecid", "width", "height", "framerate",
                            "audiosamplerate", "audiosamplesize", "stereo"):
                    self.assertIn(key, meta)
                # What flvmeta still says is its own reading of the end marker and its frame
                # rate estimate (see tools/README.md).
                own = ("W81071", "W80062: canSeekToEnd", "W80062: framerate")
                self.assertEqual([w for w in checks.flvmeta_warnings(out)
                                  if not w.startswith(own)], [])

    def test_an_onmetadata_that_outgrows_a_tag_gives_way_where_it_must(self):
        # An onMetaData of 16,777,210 bytes: the joiner's own fields take it past the 16 MiB a
        # tag can hold. Its largest key goes, with a warning, and the file stays whole: once
        # written by a join, once by the rewrite of an append (the merge script's first pass).
        with Workspace() as workspace:
            second = workspace.fixture("avc_aac_b")
            for name, command in (("a join", ["-o", "joined.flv", "big.flv", second]),
                                  ("an append", ["--append", "big.flv", second])):
                with self.subTest(name):
                    big = workspace.path("big.flv")
                    with_big_metadata(workspace.fixture("avc_aac_a"), big, 16_777_210)
                    result = subprocess.run([*RUNNER, TOOL, *command], capture_output=True,
                                            text=True, timeout=120, cwd=workspace.root)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn("the key 'huge' of its onMetaData does not fit", result.stderr)
                    out = workspace.path(command[1])
                    first = flvfile.read(out).tags[0]
                    self.assertEqual(first.kind, flvfile.SCRIPT)
                    self.assertLessEqual(first.size, 0xFFFFFF)
                    self.assertEqual(checks.flvmeta_errors(out), [])
                    meta = checks.metadata(out)
                    self.assertNotIn("huge", meta)
                    self.assertEqual(meta["encoder"], "kept")


def with_big_metadata(source, path, size):
    """Writes source with its onMetaData replaced by one of size bytes: a long string "huge" and
    a short "encoder"."""
    with open(source, "rb") as f:
        data = f.read()
    def body(huge):
        ecma = struct.pack(">BI", 8, 2)
        ecma += struct.pack(">H", 4) + b"huge" + struct.pack(">BI", 12, huge) + b"h" * huge
        ecma += struct.pack(">H", 7) + b"encoder" + struct.pack(">BH", 2, 4) + b"kept"
        return b"\x02\x00\x0aonMetaData" + ecma + b"\x00\x00\x09"
    metadata = body(size - len(body(0)))
    tag = struct.pack(">B", 18) + len(metadata).to_bytes(3, "big") + bytes(7)
    with open(path, "wb") as f:
        f.write(data[:13] + tag + metadata + struct.pack(">I", 11 + len(metadata)))
        f.write(data[_first_tag_end(data):])


def join_input(workspace, fixture):
    if fixture not in FRAMELESS:
        return workspace.fixture(fixture)
    source = workspace.fixture("avc_aac_a", "source.flv")
    with open(source, "rb") as f:
        data = f.read()
    os.remove(source)
    end = 13 if fixture == "header_only" else _first_tag_end(data)
    path = workspace.path(f"{fixture}.flv")
    with open(path, "wb") as f:
        f.write(data[:end])
    return path


def _first_tag_end(data):
    size = int.from_bytes(data[14:17], "big")
    return 13 + 11 + size + 4


def refusal_input(workspace, fixture):
    if fixture in FRAMELESS:
        return join_input(workspace, fixture)
    if fixture == "missing":
        return workspace.path("missing.flv")
    if fixture == "empty":
        path = workspace.path("empty.flv")
        open(path, "wb").close()
        return path
    return workspace.fixture(fixture)


if __name__ == "__main__":
    require_environment("TESSELLINK_JOIN", "TESSELLINK_FIXTURES")
    unittest.main()
