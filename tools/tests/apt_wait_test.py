#!/usr/bin/env python3
"""tools/windows and tools/setup wait for the package manager's locks that
another process holds, as long as their wait allows, rather than giving up at
once. The real apt-get runs over package lists of the test's own (an empty
source list, no network), whose lock the test holds for a while; apt itself
refuses at once there, whatever DPkg::Lock::Timeout says."""

import fcntl
import importlib.machinery
import importlib.util
import io
import os
import subprocess
import tempfile
import threading
import time
import unittest
from contextlib import redirect_stdout
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent


def load_windows():
    loader = importlib.machinery.SourceFileLoader("vexo_windows_tool", str(ROOT / "tools" / "windows"))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


class Lists:
    """apt's options for lists and sources of a folder of its own, and its lock."""

    def __init__(self, folder: Path):
        (folder / "lists" / "partial").mkdir(parents=True)
        (folder / "sources.list").write_text("")
        self.lock = folder / "lists" / "lock"
        self.opts = ["-o", f"Dir::Etc::sourcelist={folder / 'sources.list'}", "-o", "Dir::Etc::sourceparts=-",
                     "-o", f"Dir::State::Lists={folder / 'lists'}"]

    def hold(self, seconds: float = None):
        """Holds the lists' lock (apt's own fcntl lock) from now for `seconds`,
        or until the returned release() is called, which waits for the lock
        to be let go: the process's locks on a file end when any of its
        descriptors of the file closes, so one hold must end before the next."""
        fd = os.open(self.lock, os.O_RDWR | os.O_CREAT, 0o640)
        fcntl.lockf(fd, fcntl.LOCK_EX)
        done = threading.Event()

        def let_go():
            done.wait(seconds)
            fcntl.lockf(fd, fcntl.LOCK_UN)
            os.close(fd)

        thread = threading.Thread(target=let_go)
        thread.start()

        def release():
            done.set()
            thread.join()

        return release


class AptWait(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.lists = Lists(Path(self.tmp.name))
        self.W = load_windows()

    def tearDown(self):
        self.tmp.cleanup()

    def run_windows(self, wait: float):
        said = io.StringIO()
        start = time.monotonic()
        with redirect_stdout(said):
            code = self.W.apt_get([*self.lists.opts, "update", "-qq"], wait=wait)
        return code, time.monotonic() - start, said.getvalue()

    def run_setup_helper(self, wait: int):
        """tools/setup's apt_get, sourced alone."""
        script = (f'source <(sed -n "/^apt_get()/,/^}}/p" {ROOT / "tools" / "setup"}); SUDO=""; '
                  f'APT_LOCK_WAIT={wait}; apt_get "$@"')
        start = time.monotonic()
        r = subprocess.run(["bash", "-c", script, "apt_get", *self.lists.opts, "update", "-qq"],
                           capture_output=True, text=True)
        return r.returncode, time.monotonic() - start, r.stderr

    def test_a_lock_held_for_a_while_is_waited_for(self):
        for name, run in (("windows", self.run_windows), ("setup", self.run_setup_helper)):
            with self.subTest(tool=name):
                held = time.monotonic()
                release = self.lists.hold(3)
                code, _, said = run(60)
                done = time.monotonic()
                release()
                self.assertEqual(code, 0, said)
                # Measured from the hold, not from the run's start, which a
                # loaded machine may delay.
                self.assertGreaterEqual(done - held, 3, said)
                self.assertIn("waiting for the package manager: E: Could not get lock", said)

    def test_a_lock_held_past_the_wait_ends_with_apts_refusal(self):
        # tools/setup counts its wait in bash's whole seconds, whose first
        # tick may come at once: its two seconds last more than one.
        for name, run, least in (("windows", self.run_windows, 2), ("setup", self.run_setup_helper, 1)):
            with self.subTest(tool=name):
                # Held until the run has ended.
                release = self.lists.hold()
                code, took, said = run(2)
                release()
                self.assertNotEqual(code, 0, said)
                self.assertGreaterEqual(took, least, said)
                self.assertIn("Could not get lock", said)

    def test_a_run_free_of_locks_goes_at_once_and_other_failures_are_not_retried(self):
        code, took, said = self.run_windows(60)
        self.assertEqual(code, 0, said)
        self.assertNotIn("waiting", said)
        said = io.StringIO()
        start = time.monotonic()
        with redirect_stdout(said):
            code = self.W.apt_get([*self.lists.opts, "no-such-command"], wait=60)
        self.assertNotEqual(code, 0)
        self.assertLess(time.monotonic() - start, 5)
        self.assertNotIn("waiting", said.getvalue())


if __name__ == "__main__":
    unittest.main()
