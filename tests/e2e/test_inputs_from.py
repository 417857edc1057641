"""tessellink-join --inputs-from: inputs named one a line in a list, for more inputs than a
command line holds and names a script would rather not quote."""

import os
import resource
import shlex
import subprocess
import unittest

import checks
import flvfile
from workspace import Workspace, require_environment

TOOL = os.environ.get("TESSELLINK_JOIN", "")
# What runs a program built for another system (wine for the Windows build); empty otherwise.
RUNNER = shlex.split(os.environ.get("TESSELLINK_RUNNER", ""))
# A build with AddressSanitizer, whose shadow memory and quarantine are not the joiner's own.
SANITIZED = os.environ.get("TESSELLINK_SANITIZED") == "1"


def run(*arguments, stdin=None, cwd=None, timeout=60):
    return subprocess.run([*RUNNER, TOOL, *arguments], input=stdin, capture_output=True,
                          timeout=timeout, cwd=cwd)


class InputsFromTest(unittest.TestCase):
    def setUp(self):
        self.workspace = Workspace()
        self.addCleanup(self.workspace.cleanup)

    def odd_inputs(self):
        """Fixtures under names a shell or a command line would trip over."""
        names = ["with space.flv", "-leading dash.flv", "Ωmega 日本 ü.flv", " padded .flv"]
        if not RUNNER:  # Windows forbids double quotes in names
            names.append("it's \"quoted\".flv")
        fixtures = ["avc_aac_a", "avc_aac_b"]
        return [self.workspace.fixture(fixtures[i % 2], name) for i, name in enumerate(names)]

    def joined_directly(self, inputs):
        """The join of inputs named on the command line, for comparison."""
        out = self.workspace.path("direct.flv")
        result = run("-o", out, *[os.path.join(".", os.path.basename(p)) for p in inputs],
                     cwd=self.workspace.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        return checks.sha256(out)

    def test_a_list_names_inputs_with_any_characters(self):
        inputs = self.odd_inputs()
        expected = self.joined_directly(inputs)
        # A byte order mark, CR LF line ends, blank lines and a last line without its end: as a
        # Windows editor or a sloppy script leaves them. The first input comes from the command
        # line, the rest follow from the list.
        text = "\r\n".join(["", *inputs[1:3], "   ", "", *inputs[3:]])
        listed = self.workspace.path("list ü.txt")
        with open(listed, "wb") as f:
            f.write(b"\xef\xbb\xbf" + text.encode("utf-8"))
        out = self.workspace.path("from list.flv")
        result = run("-o", out, inputs[0], "--inputs-from", listed)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(checks.sha256(out), expected)

        # The same from standard input, and for --check and --append alike.
        piped = self.workspace.path("piped.flv")
        result = run("-o", piped, "--inputs-from", "-", stdin="\n".join(inputs).encode("utf-8"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(checks.sha256(piped), expected)
        result = run("--check", "--inputs-from", "-", stdin="\n".join(inputs).encode("utf-8"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(result.stdout.decode("utf-8").splitlines()), len(inputs))
        grown = self.workspace.fixture("avc_aac_a", "grown.flv")
        result = run("--append", grown, "--inputs-from", "-",
                     stdin="\n".join(inputs[1:]).encode("utf-8"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(checks.probe(grown).packets["video"]),
                         len(checks.probe(out).packets["video"]))

    def test_a_list_that_names_nothing_or_cannot_be_read_is_an_error(self):
        empty = self.workspace.path("empty.txt")
        with open(empty, "wb") as f:
            f.write(b"\xef\xbb\xbf\r\n \r\n")
        missing = self.workspace.path("missing.txt")
        cases = [
            ([empty], b"", "nothing to join: '" + empty + "' names no input files"),
            (["-"], b"\n\n", "nothing to join: 'standard input' names no input files"),
            ([missing], b"", "cannot read '" + missing + "'"),
            ([self.workspace.root], b"", "cannot read '" + self.workspace.root + "'"),
        ]
        out = self.workspace.path("out.flv")
        for listed, stdin, message in cases:
            with self.subTest(listed=listed):
                result = run("-o", out, "--inputs-from", *listed, stdin=stdin)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr.decode("utf-8"))
                self.assertFalse(os.path.exists(out))

    def test_a_hundred_thousand_inputs_join_in_little_memory(self):
        # Two small inputs named in turns: more names than a command line holds (Windows takes
        # 32,767 characters), in a list of up to some megabytes.
        source = self.workspace.fixture("avc_aac_b", "source.flv")
        with open(source, "rb") as f:
            data = f.read()
        tags = flvfile.read(source).tags
        end = tags[6].offset  # the metadata, the two configurations, three frames
        tiny = [self.workspace.path(name) for name in ("tiny one.flv", "tiny two.flv")]
        for path in tiny:
            with open(path, "wb") as f:
                f.write(data[:end])
        configurations = sum(1 for t in tags[1:6] if t.is_sequence_header())
        frames = 5 - configurations
        # Under wine every open costs a round trip to its server: fewer names there, still far
        # more than a Windows command line holds.
        count = 5_000 if RUNNER else 100_000
        listed = self.workspace.path("list.txt")
        with open(listed, "w", encoding="utf-8") as f:
            for i in range(count):
                f.write(tiny[i % 2] + "\n")
        out = self.workspace.path("joined.flv")
        result = run("-q", "-o", out, "--inputs-from", listed, timeout=900)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Run first among these tests (by its name), it is the only child so far.
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        # Under wine or AddressSanitizer the peak holds memory that is not the joiner's own.
        if not RUNNER and not SANITIZED:
            self.assertLess(peak, 128 * 1024, "kilobytes at the peak")
        joined = flvfile.read(out)
        self.assertTrue(joined.complete)
        # Its onMetaData, each configuration once, and every frame of every input.
        self.assertEqual(len(joined.tags), 1 + configurations + count * frames)
        self.assertEqual(checks.flvmeta_errors(out), [])


if __name__ == "__main__":
    require_environment("TESSELLINK_JOIN", "TESSELLINK_FIXTURES")
    unittest.main()
