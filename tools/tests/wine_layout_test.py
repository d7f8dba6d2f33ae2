#!/usr/bin/env python3
"""tools/wintest's fixed_address_space(), which tools/windows calls too: the
processes started after it, and theirs, lay their address space out without
randomisation, as Wine's processes then do."""

import ctypes
import importlib.machinery
import importlib.util
import subprocess
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
ADDR_NO_RANDOMIZE = 0x0040000

CHILD = """
import importlib.machinery, importlib.util, subprocess, sys
loader = importlib.machinery.SourceFileLoader("wintest", sys.argv[1])
wintest = importlib.util.module_from_spec(importlib.util.spec_from_loader("wintest", loader))
loader.exec_module(wintest)
wintest.fixed_address_space()
# a grandchild, as the Windows programs Wine starts for a test
print(subprocess.run(["sh", "-c", "cat /proc/self/personality"], capture_output=True, text=True).stdout)
"""


def random_layout() -> None:
    """The child starts with a random layout, whatever the runner's."""
    libc = ctypes.CDLL(None)
    libc.personality(libc.personality(0xFFFFFFFF) & ~ADDR_NO_RANDOMIZE)


def personality_of(code: str) -> int:
    out = subprocess.run([sys.executable, "-c", code, str(ROOT / "tools" / "wintest")], capture_output=True,
                         text=True, check=True, timeout=60, preexec_fn=random_layout).stdout
    return int(out.strip(), 16)


class FixedAddressSpace(unittest.TestCase):
    def test_the_processes_started_after_it_have_no_random_layout(self):
        self.assertTrue(personality_of(CHILD) & ADDR_NO_RANDOMIZE)

    def test_without_it_the_layout_stays_random(self):
        plain = CHILD.replace("wintest.fixed_address_space()", "")
        self.assertFalse(personality_of(plain) & ADDR_NO_RANDOMIZE)


if __name__ == "__main__":
    unittest.main()
