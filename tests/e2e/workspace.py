"""A private folder for one end-to-end test, with odd characters in its path, and the fixtures."""

import os
import shutil
import tempfile

import checks

FIXTURES = os.environ.get("TESSELLINK_FIXTURES", "")


def require_environment(*variables):
    """Stops the test run with a clear message when it cannot check anything."""
    missing = [name for name in variables if not os.environ.get(name)]
    if missing:
        raise SystemExit(f"set {', '.join(missing)} (ctest does)")
    tools = checks.missing_checkers()
    if tools:
        raise SystemExit(f"{', '.join(tools)} not found: scripts/test installs them")


class Workspace:
    # Spaces, quotes, a dollar sign, a percent sign and letters inside and outside Windows'
    # narrow code pages: a tool that passes a path through a shell or a narrow API unquoted
    # trips over one of them.
    PREFIX = "tessellink e2e ü Ω日本 'q' $x %PATH% & "

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix=self.PREFIX)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.cleanup()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def fixture(self, name, dest=None):
        """Copies the fixture name (without .flv) to dest in the workspace; returns its path."""
        target = self.path(dest or f"{name}.flv")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(FIXTURES, f"{name}.flv"), target)
        return target

    def snapshot(self):
        """Every file in the workspace, by path relative to it, with its checksum."""
        result = {}
        for folder, _, names in os.walk(self.root):
            for name in names:
                path = os.path.join(folder, name)
                result[os.path.relpath(path, self.root)] = checks.sha256(path)
        return result
