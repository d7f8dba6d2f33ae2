#!/usr/bin/env python3
"""The package's check of build-machine paths (tools/windows.d/package.py) on
planted files: each path of this machine inside a shipped file fails it,
named by file and path, in either encoding; licence texts and clean files pass.
And the player's guide the package ships: the checkout's own, with its pictures."""

import sys
import tempfile
import unittest
from pathlib import Path
from types import SimpleNamespace

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "windows.d"))

import package  # noqa: E402


class BuildPaths(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name)
        root = self.dir / "checkout"
        cache = self.dir / "cache" / "vexo"
        self.W = SimpleNamespace(ROOT=root, CACHE=cache)
        self.prefix = cache / "winstack-0123456789ab" / "prefix"
        self.needles = package.build_machine_paths(self.W, self.prefix)

    def tearDown(self):
        self.tmp.cleanup()

    def file(self, name: str, data: bytes) -> Path:
        p = self.dir / name
        p.write_bytes(b"MZ\x90\0" + bytes(range(256)) + data + b"\0tail")
        return p

    def test_each_path_of_the_machine_fails_the_check_and_is_named(self):
        home = str(Path.home())
        cases = [
            (f"{self.W.ROOT}/common/src/trace.cpp".encode(), "trace.cpp"),
            (f"{self.W.ROOT}/build/windows-package/moc_x.cpp".encode(), "moc_x.cpp"),
            (f"-ffile-prefix-map={self.prefix}/include=/prefix".encode(), "/include=/prefix"),
            (f"{home}/.pyenv/shims/python3".encode("utf-16-le"), ".pyenv/shims/python3"),
            (b"/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/bits/stl_vector.h", "stl_vector.h"),
            (b"/usr/bin/x86_64-w64-mingw32-g++-posix", "g++-posix"),
        ]
        for data, named in cases:
            with self.subTest(data=data):
                f = self.file("x.dll", data)
                with self.assertRaises(package.PackageError) as caught:
                    package.check_no_build_paths({"libopencv_core460.dll": f}, self.needles)
                self.assertIn("libopencv_core460.dll", str(caught.exception))
                self.assertIn(named, str(caught.exception))

    def test_mapped_paths_and_licence_texts_pass(self):
        clean = self.file("clean.dll", b"/src/opencv/modules/core/src/system.cpp\0/prefix/include/google/protobuf\0"
                          b"common/src/trace.cpp\0/gcc/include/c++/bits/stl_vector.h")
        licence = self.file("copyright", b"see /usr/share/common-licenses/GPL-2 and /usr/include/zlib.h")
        package.check_no_build_paths({"libopencv_core460.dll": clean, "licenses/zlib/debian-copyright": licence},
                                     self.needles)

    def test_the_self_check_fails_a_check_that_finds_nothing(self):
        package.self_check_build_paths(self.dir / "self", self.needles)
        real = package.paths_inside
        try:
            # Blind to wide strings: the self-check must notice.
            package.paths_inside = lambda data, needles: [n for n in needles if n.encode() in data]
            with self.assertRaises(package.PackageError) as caught:
                package.self_check_build_paths(self.dir / "self", self.needles)
            self.assertIn("utf-16-le", str(caught.exception))
        finally:
            package.paths_inside = real


class Guide(unittest.TestCase):
    def test_the_checkouts_guide_ships_with_every_picture_it_shows(self):
        docs = Path(__file__).resolve().parent.parent.parent / "docs"
        with tempfile.TemporaryDirectory() as gen:
            files = package.guide_files(docs, Path(gen))
            text = files[package.GUIDE].read_text(encoding="utf-8")
        pictures = [a for a in files if a != package.GUIDE]
        self.assertTrue(pictures)
        for arc in pictures:
            self.assertTrue(arc.startswith(package.GUIDE_PICTURES + "/"))
            self.assertIn(f"]({arc})", text)
            self.assertTrue(files[arc].exists())
        self.assertIn("从不做的事", text)

    def test_a_picture_the_guide_shows_and_docs_lacks_fails_the_package(self):
        with tempfile.TemporaryDirectory() as tmp:
            docs = Path(tmp)
            (docs / package.GUIDE).write_text("# 说明\n![图](gone.png)\n", encoding="utf-8")
            with self.assertRaises(package.PackageError) as caught:
                package.guide_files(docs, docs)
            self.assertIn("gone.png", str(caught.exception))
            (docs / package.GUIDE).unlink()
            with self.assertRaises(package.PackageError):
                package.guide_files(docs, docs)


if __name__ == "__main__":
    unittest.main()
