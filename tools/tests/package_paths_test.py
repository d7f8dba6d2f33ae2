#!/usr/bin/env python3
"""The package's check of build-machine paths (tools/windows.d/package.py) on
planted files: each path of this machine inside a shipped file fails it,
named by file and path, in either encoding; licence texts and clean files pass.
The player's guide the package ships: the checkout's own as a page, with its
pictures. And the program's version resource and manifest, built from the
program's own resource script, read back against the project's version."""

import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from types import SimpleNamespace

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "tools" / "windows.d"))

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
    def test_the_checkouts_guide_ships_as_a_page_with_every_picture_it_shows(self):
        with tempfile.TemporaryDirectory() as gen:
            files = package.guide_files(ROOT / "docs", Path(gen))
            page = files[package.GUIDE].read_text(encoding="utf-8")
            self.assertTrue(all(Path(f).exists() for f in files.values()))
        self.assertEqual(package.GUIDE, "使用说明.html")
        pictures = [a for a in files if a != package.GUIDE]
        self.assertTrue(pictures)
        for arc in pictures:
            self.assertTrue(arc.startswith(package.GUIDE_PICTURES + "/"))
            self.assertIn(f'src="{arc}"', page)
        self.assertTrue(page.startswith("<!DOCTYPE html>"))
        self.assertIn('<meta charset="utf-8">', page)
        self.assertIn("<title>Vexo助手 使用说明</title>", page)
        self.assertIn("<h2>它从不做的事</h2>", page)
        # No Markdown left over, and an item's own list nested under it.
        self.assertNotIn("**", page)
        self.assertNotIn("](", page)
        self.assertRegex(page, r"</li>\s*<li>「建筑导航")
        # Chinese lines of one paragraph join with no space between them.
        self.assertNotRegex(page, r"[\u3000-\u9fff\uff00-\uffef]\n[\u3000-\u9fff\uff00-\uffef]")

    def test_a_picture_the_guide_shows_and_docs_lacks_fails_the_package(self):
        with tempfile.TemporaryDirectory() as tmp:
            docs = Path(tmp)
            (docs / package.GUIDE_SOURCE).write_text("# 说明\n![图](gone.png)\n", encoding="utf-8")
            with self.assertRaises(package.PackageError) as caught:
                package.guide_files(docs, docs)
            self.assertIn("gone.png", str(caught.exception))
            (docs / package.GUIDE_SOURCE).unlink()
            with self.assertRaises(package.PackageError):
                package.guide_files(docs, docs)

    def test_the_zips_check_fails_a_page_that_names_a_file_the_zip_lacks(self):
        page = '<p><img alt="x" src="使用说明图片/a.png"><a href="https://example.org/">x</a></p>'
        package.check_guide(page, {"使用说明图片/a.png"})
        for shipped, named in (({"使用说明图片/b.png"}, "使用说明图片/a.png"), (set(), "使用说明图片/a.png")):
            with self.assertRaises(package.PackageError) as caught:
                package.check_guide(page, shipped)
            self.assertIn(named, str(caught.exception))
        with self.assertRaises(package.PackageError):
            package.check_guide('<a href="README.md">x</a>', {"README.md"})


class ProgramFile(unittest.TestCase):
    """frontdesk/program.rc with its configured files, as the build makes them."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def configure(self, version: str, **versions) -> Path:
        """CMake's configure_file of the two templates, for this version (or,
        where `versions` names a template, for another)."""
        gen = self.dir / "generated"
        gen.mkdir(exist_ok=True)
        for template in ("program_version.h.in", "program.manifest.in"):
            major, minor, patch = versions.get(template.split(".")[1], version).split(".")
            values = {"PROJECT_VERSION": version, "PROJECT_VERSION_MAJOR": major, "PROJECT_VERSION_MINOR": minor,
                      "PROJECT_VERSION_PATCH": patch}
            text = (ROOT / "frontdesk" / template).read_text(encoding="utf-8")
            text = re.sub(r"@(\w+)@", lambda m: values[m.group(1)], text)
            (gen / template[:-3]).write_text(text, encoding="utf-8")
        return gen

    def program(self, name: str, resources: bool, version: str = "", gui: bool = False, **versions) -> Path:
        main = self.dir / "main.c"
        main.write_text("int main(void) { return 0; }\n")
        objects = []
        if resources:
            gen = self.configure(version, **versions)
            obj = self.dir / f"{name}.res.o"
            subprocess.run(["x86_64-w64-mingw32-windres", "-I", str(gen), "-I", str(ROOT / "assets"),
                            str(ROOT / "frontdesk" / "program.rc"), "-O", "coff", "-o", str(obj)], check=True)
            objects.append(str(obj))
        exe = self.dir / f"{name}.exe"
        subprocess.run(["x86_64-w64-mingw32-gcc-posix", *(["-mwindows"] if gui else []), "-o", str(exe), str(main),
                        *objects], check=True)
        return exe

    def test_only_a_windows_gui_program_passes_as_the_program(self):
        """A console program started from Explorer opens a console window."""
        gui, console = self.program("gui", False, gui=True), self.program("console", False)
        package.check_subsystem(gui)
        with self.assertRaises(package.PackageError) as caught:
            package.check_subsystem(console)
        self.assertIn("console", str(caught.exception))
        # The toolchain's own reader of the file agrees.
        for exe, kind in ((gui, "(Windows GUI)"), (console, "(Windows CUI)")):
            dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(exe)], capture_output=True, text=True,
                                  check=True).stdout
            line = next(l for l in dump.splitlines() if l.startswith("Subsystem"))
            self.assertIn(kind, line)
            self.assertEqual(int(line.split()[1], 16), package.subsystem(exe))

    def test_the_programs_file_carries_the_projects_version_and_its_manifest(self):
        version = package.app_version(ROOT)
        exe = self.program("program", True, version)
        package.check_version(exe, version)
        info = package.version_info(exe)
        self.assertEqual(info["ProductName"], "Vexo助手")
        self.assertEqual(info["ProductVersion"], version)
        self.assertEqual(info["PRODUCTVERSION"], version + ".0")
        self.assertIn(f'version="{version}.0"', package.manifest_of(exe))
        # The toolchain's own reader of the file agrees.
        rc = subprocess.run(["x86_64-w64-mingw32-windres", "-i", str(exe), "-O", "rc"], capture_output=True,
                            text=True, check=True).stdout
        self.assertIn(f'VALUE "ProductVersion", "{version}"', rc)
        self.assertIn(f"FILEVERSION {version.replace('.', ', ')}, 0", rc)
        self.assertIn("RT_MANIFEST", rc)

    def test_a_program_without_them_or_of_another_version_fails(self):
        bare = self.program("bare", False)
        with self.assertRaises(package.PackageError) as caught:
            package.check_version(bare, "2.4.1")
        self.assertIn("ProductName", str(caught.exception))
        other = self.program("other", True, "2.4.7")
        with self.assertRaises(package.PackageError) as caught:
            package.check_version(other, "2.4.1")
        self.assertIn("ProductVersion '2.4.7'", str(caught.exception))
        # The version texts right, the numbers Explorer also shows or the manifest's not.
        for name, template, named in (("numbers", "h", "FILEVERSION '2.4.9.0'"), ("manifest", "manifest", "manifest")):
            wrong = self.program(name, True, "2.4.1", **{template: "2.4.9"})
            with self.assertRaises(package.PackageError) as caught:
                package.check_version(wrong, "2.4.1")
            self.assertIn(named, str(caught.exception))

    def test_no_dll_may_import_the_visual_cpp_runtime(self):
        """ONNX Runtime's own DLL included: a player need install nothing."""
        (self.dir / "msvcp140.def").write_text("LIBRARY msvcp140.dll\nEXPORTS\n  vexo_probe\n")
        lib = self.dir / "libmsvcp140.a"
        subprocess.run(["x86_64-w64-mingw32-dlltool", "-d", str(self.dir / "msvcp140.def"), "-l", str(lib)], check=True)
        src = self.dir / "runtime.c"
        src.write_text("void vexo_probe(void);\nint main(void) { vexo_probe(); return 0; }\n")
        needs_runtime = self.dir / "onnxruntime.dll"
        subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-o", str(needs_runtime), str(src), str(lib)], check=True)
        with self.assertRaises(package.PackageError) as caught:
            package.check_loads({f"{package.TOP}/onnxruntime.dll": needs_runtime})
        self.assertIn("msvcp140.dll (needed by VexoAssistant/onnxruntime.dll)", str(caught.exception))
        package.check_loads({f"{package.TOP}/onnxruntime.dll": self.program("plain", False)})

    def test_the_version_is_read_from_the_top_cmakelists_project(self):
        root = self.dir / "checkout"
        root.mkdir()
        (root / "CMakeLists.txt").write_text("cmake_minimum_required(VERSION 3.25)\n"
                                             "project(x VERSION 3.10.2 LANGUAGES C CXX)\n")
        self.assertEqual(package.app_version(root), "3.10.2")
        (root / "CMakeLists.txt").write_text("cmake_minimum_required(VERSION 3.25)\nproject(x LANGUAGES C)\n")
        with self.assertRaises(package.PackageError):
            package.app_version(root)
        self.assertRegex(package.app_version(ROOT), r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main()
