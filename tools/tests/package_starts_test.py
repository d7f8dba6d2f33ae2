#!/usr/bin/env python3
"""How the package test's many starts as from Explorer
(tools/windows.d/package_test.py) judge one start: by what shell_start.exe
said, the refusal and ready lines the start wrote and the copies that ran,
and which starts are made again."""

import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "tools" / "windows.d"))

import package_test  # noqa: E402


class StartEnd(unittest.TestCase):
    def test_what_the_starter_said(self):
        cases = [
            ({"pid": "40", "window": "Vexo助手 v2.4.1", "by": "40", "class": "Qt640QWindowIcon"}, "window"),
            ({"pid": "40", "window": "Vexo助手 v2.4.1", "by": "48", "class": "Qt640QWindowIcon"},
             "the copy's window"),
            ({"pid": "40", "window": "Vexo助手", "by": "48", "class": "#32770"}, "box"),
            ({"pid": "40", "window": "Vexo助手", "by": "40", "class": "#32770"}, "box"),
            ({"pid": "40", "error": "the program ended before it showed a window"}, "nothing"),
            ({}, "nothing"),
        ]
        for told, end in cases:
            with self.subTest(told=told):
                self.assertEqual(package_test.start_end(told), end)


class StarterNeverRan(unittest.TestCase):
    def test_only_a_start_wine_could_not_make_is_made_again(self):
        lost = "wine client error:2c: write: Bad file descriptor\n"
        # what the starter's output held, the program's processes seen -> made again
        cases = [
            (lost, {}, True),
            ("", {}, False),
            (lost, {512: "C:\\游戏 工具\\VexoAssistant\\Vexo助手.exe"}, False),
            ("error ShellExecuteExW failed: 2\n", {}, False),
            (lost + "error ShellExecuteExW failed: 2\n", {}, False),
            ("pid 40\nerror the program ended before it showed a window\n", {}, False),
            ("pid 40\n" + lost, {}, False),
            ("pid 40\nerror no window of the program within 60 s\n", {}, False),
        ]
        for text, pids, again in cases:
            with self.subTest(text=text, pids=pids):
                self.assertEqual(package_test.starter_never_ran(text, pids), again)


class StartFaults(unittest.TestCase):
    def test_each_end_with_its_lines_and_copies(self):
        # end, refusal lines, ready lines, copies, none left running -> what is wrong
        cases = [
            ("window", 0, 1, 1, True, []),
            ("the copy's window", 1, 1, 2, True, []),
            ("box", 2, 0, 2, True, []),
            ("box", 1, 0, 1, True, []),
            ("nothing", 2, 0, 2, True, ["showed nothing"]),
            ("window", 0, 1, 1, False, ["a copy kept running after the quit"]),
            ("window", 0, 1, 2, True, ["2 copies ran"]),
            ("box", 2, 0, 3, True, ["3 copies ran"]),
            ("window", 0, 0, 1, True, ["0 refusals and 0 ready lines for window"]),
            ("window", 1, 1, 2, True, ["1 refusals and 1 ready lines for window"]),
            ("the copy's window", 0, 1, 2, True, ["2 copies ran", "0 refusals and 1 ready lines for the copy's window"]),
            ("the copy's window", 1, 0, 2, True, ["1 refusals and 0 ready lines for the copy's window"]),
            ("box", 0, 0, 1, True, ["0 refusals and 0 ready lines for box"]),
            ("box", 2, 1, 2, True, ["2 refusals and 1 ready lines for box"]),
        ]
        for end, refused, ready, copies, left, wrong in cases:
            with self.subTest(end=end, refused=refused, ready=ready, copies=copies, left=left):
                self.assertEqual(package_test.start_faults(end, refused, ready, copies, left), wrong)


if __name__ == "__main__":
    unittest.main()
