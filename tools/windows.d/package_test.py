"""The package under Wine, as a player has it.

A program built for the test (the package's switches and a public key made
now; its secret key lives in a temporary folder) is packaged as version N and
unzipped into a fresh Wine prefix on the ANSI code page of an English Windows
(1252) twice: into C:\\Program Files\\VexoAssistant, made unwritable, and into
C:\\游戏 工具\\VexoAssistant, a folder that code page cannot spell. Each copy
starts on the real windows platform; where its settings, daily state and logs
go, the second start, the quit and a start as Explorer makes it (no console
window) are checked, the Chinese folder's copy is started many times, at
the gaps where Wine closes the last program's desktop and at ordinary ones,
and once on a desktop without a display, and the Chinese folder's copy
reads a picture with both networks and with Tesseract, from its own models\\
and tessdata\\. A second prefix on the code page of a Chinese Windows (936)
unzips the Chinese folder's copy alone and does the same but the update. Then the update: a local HTTP server serves
a manifest signed with the test key and package N+1; the settings page's
检查更新 finds it, the window downloads and stages it, and the hand-over
starts a stand-in powershell.exe (the real one runs nothing on Wine) that
records what it was given; the program ends with its folder untouched. A
tampered package, a foreign key, a zip that climbs out
with ..\\ and an entry too large are each refused, with the reason in the
log, and change nothing. Each step ends what it started: a program of the
test still running in the prefix after it fails the step.
"""

import hashlib
import http.server
import json
import os
import random
import re
import shutil
import subprocess
import tempfile
import threading
import time
import zipfile
from pathlib import Path

import package

# The package is version N, the project's; the update offers N+1.
VERSION = package.app_version(Path(__file__).resolve().parents[2])
VERSION_NEXT = ".".join(VERSION.split(".")[:2] + [str(int(VERSION.split(".")[2]) + 1)])
PROGRAM_FILES = "Program Files"
# Chinese characters and a space: the code page of an English Windows has neither.
GAMES = "游戏 工具"
# Each prefix's Unix locale, which sets Wine's ANSI code page: an English
# Windows's and a Chinese one's. The test makes both locales in a folder of
# its own (LOCPATH): Wine spells Unix file names in the locale's charset, and
# a locale the system lacks leaves it ASCII.
ENGLISH = ("en_US.UTF-8", 1252)
CHINESE = ("zh_CN.UTF-8", 936)
# The buttons the test clicks are found by their text in a picture of the
# window (find_text); these are their usual places, in client coordinates,
# for a picture where it reads no such text (the main window is 980 x 720).
NAV_SETTINGS = (77, 392)
CHECK_UPDATE = (880, 250)
DOWNLOAD_BUTTON = (112, 526)
MAIN_SIZE = (980, 720)
DIALOG_SIZE = (520, 560)
DATA_FILES = {"settings.json", "auto_targets.json", "quick_claim_defaults.json", "hosting_daily_state.json"}
DAILY_STATE = "hosting_daily_state.json"
# The fake MuMu (testing/fake_tools/fake_emulator_win32.cpp): its install
# folder, its window's title and the simulated game's account behind it.
EMULATOR_SHELL = (PROGRAM_FILES, "Netease", "MuMuPlayer-12.0", "shell")
EMULATOR_TITLE = "MuMu模拟器12-1"
EMULATOR_ACCOUNT = "12345671"
# The main window's 自动化 card and the automation window's 开始托管.
HOSTING_CARD = (100, 212)
HOSTING_START = (978, 739)
HOSTING_SIZE = (1280, 780)
# The Visual C++ runtime's DLLs, switched off in the test's prefix.
VC_RUNTIME = ("msvcp140", "msvcp140_1", "vcruntime140", "vcruntime140_1")
NO_VC_RUNTIME = ",".join(VC_RUNTIME) + "=d"
# The OCR engine's line in the error log when ONNX Runtime did not open.
RUNTIME_FALLBACK = "文字识别：ONNX Runtime 不可用"
# What Leptonica writes to standard error when a call fails.
LEPTONICA_ERROR = re.compile(r"^(Error in \w+:|\w+: function not present).*$", re.M)
# The many starts as from Explorer: each this many seconds after the last
# copy ended. Wine closes the desktop of the last program about a second after
# it ended and the session soon after; a start at the closing gaps meets that.
CLOSING_GAPS = (1.3, 1.7)
ORDINARY_GAPS = (5.0, 8.0)
# A start that refused its main window says so in the error log.
REFUSED_START = "主窗口无法显示"
# A hosting start that went no further says so in the run log.
HOSTING_REFUSED = r"(后台模式不可用|找不到模拟器窗口|文字识别组件未就绪|请先点击「选择模拟器窗口」)[^\n]*"


class TestFailed(Exception):
    pass


def wanted(stage: str) -> bool:
    """VEXO_PKG_ONLY=stage,stage runs only those (read, start, starts, hosting,
    tampered, foreign_key, climbing, unwritable, update, chinese: the
    second prefix's read, start, starts and hosting); all by default."""
    only = os.environ.get("VEXO_PKG_ONLY", "")
    return not only or stage in only.split(",")


def expect(cond, what):
    if not cond:
        raise TestFailed(what)


# --- the served side ------------------------------------------------------------

class Served:
    """What the loopback server answers; changed between cases."""

    def __init__(self):
        self.lock = threading.Lock()
        self.manifest = b"{}"
        self.packages = {}
        self.requests = []

    def set(self, manifest: bytes, packages: dict):
        with self.lock:
            self.manifest, self.packages, self.requests = manifest, dict(packages), []


def serve(served: Served):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            with served.lock:
                served.requests.append(self.path)
                manifest, packages = served.manifest, served.packages
            if self.path == "/api/update":
                body, kind = manifest, "application/json"
            elif self.path == "/api/announcement":
                body, kind = b"{}", "application/json"
            elif self.path.lstrip("/") in packages:
                body, kind = packages[self.path.lstrip("/")], "application/zip"
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            # A package comes in slices, so the window shows its progress.
            step = 256 * 1024 if kind == "application/zip" else len(body) or 1
            for at in range(0, len(body), step):
                try:
                    self.wfile.write(body[at:at + step])
                except OSError:
                    return
                if kind == "application/zip":
                    time.sleep(0.15)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --- keys and manifests -------------------------------------------------------

def sign_release(W, *args) -> str:
    r = subprocess.run([str(W.ROOT / "tools" / "sign-release"), *map(str, args)], capture_output=True, text=True)
    if r.returncode != 0:
        raise TestFailed(f"tools/sign-release {' '.join(map(str, args))} failed: {r.stderr.strip()}")
    return r.stdout


def manifest_for(W, key: Path, package_path: Path, url: str, version: str = VERSION_NEXT, **extra) -> bytes:
    args = ["sign", key, package_path, "--version", version, "--url", url, "--notes", "修复已知问题"]
    for k, v in extra.items():
        args += [f"--{k}", v]
    return sign_release(W, *args).encode()


# --- zips of the test -----------------------------------------------------------

def next_version_zip(base: Path, out: Path) -> Path:
    """Package N+1: package N with its version file saying so."""
    with zipfile.ZipFile(base) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename.endswith("/VERSION.txt"):
                data = data.replace(VERSION.encode(), VERSION_NEXT.encode(), 1)
            dst.writestr(info.filename, data)
    return out


def climbing_zip(out: Path) -> Path:
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(f"{package.TOP}/{package.EXE_NAME}", b"MZ")
        z.writestr("..\\evil.txt", b"out of the staging folder")
    return out


def tampered(path: Path, out: Path) -> Path:
    data = bytearray(path.read_bytes())
    data[len(data) // 2] ^= 0x01
    out.write_bytes(bytes(data))
    return out


# --- Wine -----------------------------------------------------------------------

class Prefix:
    def __init__(self, W, root: Path, display: str, locale: tuple, locales: Path):
        self.W, self.root = W, root
        self.wine = W.wine_program()
        self.locale, self.code_page = locale
        # A machine without the Visual C++ runtime: Wine's own copies of its
        # DLLs are switched off, so nothing shipped may need them.
        self.env = dict(os.environ, WINEPREFIX=str(root), WINEDEBUG="-all", WINEARCH="win64",
                        WINEDLLOVERRIDES=f"{W.WINE_DLLS};{NO_VC_RUNTIME}", DISPLAY=display, LANG=self.locale,
                        LC_ALL=self.locale, LOCPATH=str(locales))
        # Nothing of the build machine: no DLL path, no plugin path, no Qt platform.
        for drop in ("WINEPATH", "QT_PLUGIN_PATH", "VEXO_QT_PLUGIN_PATH", "QT_QPA_PLATFORM", "TESSDATA_PREFIX", "WAYLAND_DISPLAY"):
            self.env.pop(drop, None)
        r = subprocess.run([self.wine, "wineboot", "--init"], env=self.env, capture_output=True, text=True,
                           timeout=600)
        if r.returncode != 0:
            raise TestFailed(f"wineboot failed: {r.stdout}{r.stderr}")
        subprocess.run([W.wineserver(), "-w"], env=self.env, timeout=120)
        users = sorted((root / "drive_c" / "users").glob("*/AppData/Local"))
        users = [u for u in users if u.parts[-3] != "Public"]
        expect(users, "the fresh prefix has no user folder")
        self.local = users[0]

    def c(self, *parts) -> Path:
        return self.root.joinpath("drive_c", *parts)

    def win(self, path: Path) -> str:
        rel = path.relative_to(self.root / "drive_c")
        return "C:\\" + str(rel).replace("/", "\\")

    def start(self, exe: Path, log: Path, env: dict = None):
        out = open(log, "ab")
        return subprocess.Popen([self.wine, str(exe)], env=dict(self.env, **(env or {})), cwd=self.c(),
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)

    def quit_program(self):
        subprocess.run([self.wine, "taskkill", "/im", package.EXE_NAME], env=self.env, capture_output=True,
                       timeout=60)

    def kill_all(self):
        subprocess.run([self.W.wineserver(), "-k"], env=self.env, timeout=60)

    def programs(self) -> list:
        """The programs the test started that run in the prefix: (Linux pid,
        Windows command line), Wine's own (under C:\\windows, but for the
        stand-in PowerShell) left out."""
        return [(pid, " ".join(args)) for pid, args in self.program_args()]

    def program_args(self) -> list:
        """programs(), each with its command line's words."""
        return [(pid, args) for pid, exe, args in self.windows_processes()
                if not re.match(r"(?i)[a-z]:\\windows\\", exe) or "powershell" in exe.lower()]

    def windows_processes(self) -> list:
        """Every Windows program running in the prefix, Wine's own too: (Linux
        pid, its program file, its command line's words)."""
        mark = b"WINEPREFIX=" + str(self.root).encode()
        out = []
        for d in Path("/proc").iterdir():
            if not d.name.isdigit():
                continue
            try:
                if mark not in (d / "environ").read_bytes().split(b"\0"):
                    continue
                args = [a.decode(errors="replace") for a in (d / "cmdline").read_bytes().split(b"\0") if a]
            except OSError:
                continue
            # Wine shows a program's own command line; the loader and the
            # server are no Windows programs.
            exe = next((a for a in args if a.lower().endswith(".exe")), "")
            if exe:
                out.append((int(d.name), exe, args))
        return out

    def desktop_runs(self) -> bool:
        """Whether Wine's desktop process (explorer.exe /desktop) runs: Wine
        ends it about a second after the last program on the desktop ended."""
        return any(re.split(r"[\\/]", exe)[-1].lower() == "explorer.exe" for _, exe, _ in self.windows_processes())

    def end_step(self, step: str, seconds: float = 15) -> None:
        """What a step started ends with it: a program still running `seconds`
        after the step (a fake adb the program left, an emulator that did not
        close) is killed, so the next step starts clean, and fails the step."""
        if wait_until(lambda: not self.programs(), seconds):
            return
        left = self.programs()
        for pid, _ in left:
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        wait_until(lambda: not self.programs(), 10)
        raise TestFailed(f"{step}: still running {seconds:.0f} s after the step ended: " +
                         "; ".join(f"{cmd} (pid {pid})" for pid, cmd in left))


class Emulator:
    """The fake MuMu in the prefix's Program Files: the program finds its
    window by title, its install by the window's process, its instance by
    the manager and its device by adb, as it finds MuMu's."""

    def __init__(self, W, prefix: Prefix, out: Path, stack: Path, logs: Path):
        self.W, self.p, self.out, self.log = W, prefix, out, logs / "emulator.log"
        self.shell = prefix.c(*EMULATOR_SHELL)
        self.shell.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(out / "bin" / "fake_emulator.exe", self.shell / "MuMuPlayer.exe")
        # Only the emulator gets the build's DLLs; the program's start stays clean.
        self.env = dict(prefix.env, WINEPATH=";".join(W.windows_path(d) for d in (out / "bin", stack / "bin")))
        self.proc = None

    def start(self):
        (self.shell / "ready").unlink(missing_ok=True)
        out = open(self.log, "ab")
        # The fake tools' folder is named by its Unix path: from a Z: working
        # folder that names the Z:\ file.
        self.proc = subprocess.Popen([self.p.wine, str(self.shell / "MuMuPlayer.exe")], env=self.env, cwd=self.out,
                                     stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        ready = wait_until(lambda: (self.shell / "ready").exists() or self.proc.poll() is not None, 120)
        if not ready or self.proc.poll() is not None:
            raise TestFailed(f"the fake emulator did not start:\n{self.log.read_text(errors='replace')}")

    def stop(self):
        if not self.proc or self.proc.poll() is not None:
            return
        subprocess.run([self.p.wine, "taskkill", "/im", "MuMuPlayer.exe"], env=self.p.env, capture_output=True,
                       timeout=60)
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise TestFailed("the fake emulator did not end when its window was closed")

    def calls(self) -> str:
        text = ""
        for name in ("calls.log", "adb_calls.log"):
            f = self.shell / name
            text += f.read_text(errors="replace") if f.exists() else ""
        return text


def make_locales(folder: Path) -> Path:
    """The prefixes' Unix locales, made from Debian's sources into `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    for name, _ in (ENGLISH, CHINESE):
        if (folder / name).exists():
            continue
        lang, charset = name.split(".")
        r = subprocess.run(["localedef", "-i", lang, "-f", charset, str(folder / name)], capture_output=True,
                           text=True)
        # localedef warns, and exits 1, on the sources' own style; the locale is made all the same.
        expect((folder / name / "LC_CTYPE").exists(),
               f"localedef could not make {name} (Debian's locales package holds its source): {r.stderr.strip()}")
    return folder


def read_frame_check(W, prefix: Prefix, out: Path, folder: Path, logs: Path) -> str:
    """The copy in `folder` reads a picture of its own folder with the engine
    the program makes (both networks) and with Tesseract reading every line,
    under the prefix's code page; the reader and the picture go again."""
    reader = folder / "read_frame.exe"
    picture = folder / "画面 1.png"
    shutil.copyfile(out / "bin" / "read_frame.exe", reader)
    font = Path("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")
    subprocess.run(["convert", "-size", "720x240", "xc:#1b1f27", "-font", str(font), "-pointsize", "44", "-fill",
                    "#e8eaf0", "-annotate", "+40+90", "每日任务", "-annotate", "+40+180", "Level 25", str(picture)],
                   check=True, capture_output=True)
    try:
        r = subprocess.run([prefix.wine, str(reader), prefix.win(picture)], env=prefix.env, cwd=prefix.c(),
                           capture_output=True, timeout=300)
    finally:
        reader.unlink(missing_ok=True)
        picture.unlink(missing_ok=True)
    text = r.stdout.decode("utf-8", errors="replace")
    (logs / f"read_frame_{prefix.code_page}.log").write_text(text + r.stderr.decode(errors="replace"), encoding="utf-8")
    said = dict(line.split(" ", 1) for line in text.splitlines() if " " in line)
    where = f"{prefix.win(folder)} on code page {prefix.code_page}"
    expect(r.returncode == 0, f"the reader failed in {where} ({r.returncode}):\n{text}{r.stderr.decode(errors='replace')}")
    expect(said.get("code") == f"page {prefix.code_page}", f"the prefix's code page is not {prefix.code_page}: {text}")
    expect(said.get("engine") == "onnxruntime detector yes recognition yes",
           f"the engine in {where} is not both networks on ONNX Runtime: {text}")
    for how in ("model", "tesseract"):
        read = said.get(how, "").replace(" ", "")
        expect("每日任务" in read and "Level25" in read, f"{how} did not read the picture in {where}: {text}")
    return f"code page {prefix.code_page}: model {said['model']!r}, tesseract {said['tesseract']!r}"


def unzip(zip_path: Path, parent: Path) -> Path:
    parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(parent)
    return parent / package.TOP


def digest(folder: Path) -> dict:
    out = {}
    for p in sorted(folder.rglob("*")):
        if p.is_file():
            rel = p.relative_to(folder).as_posix()
            if rel.split("/")[0].lower() in DATA_FILES or rel.startswith("diagnostics/"):
                continue
            out[rel] = hashlib.sha256(p.read_bytes()).hexdigest()
    return out


def run_logs(prefix: Prefix) -> str:
    logs = prefix.local / "VexoAssistant" / "logs"
    text = ""
    for p in sorted(logs.glob("run_*.log")):
        text += p.read_text(errors="replace")
    return text


def wait_until(fn, seconds: float, step: float = 0.5):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        v = fn()
        if v:
            return v
        time.sleep(step)
    return fn()


def wait_log(prefix: Prefix, pattern: str, seconds: float, since: int = 0):
    def found():
        text = run_logs(prefix)[since:]
        m = re.search(pattern, text)
        return m.group(0) if m else None
    return wait_until(found, seconds)


def chattr(path: Path, flag: str):
    r = subprocess.run(["chattr", flag, str(path)], capture_output=True, text=True)
    if r.returncode != 0:
        raise TestFailed(f"chattr {flag} {path}: {r.stderr.strip()} (the unwritable folder needs the immutable flag)")


# --- the runs -------------------------------------------------------------------

class Session:
    def __init__(self, W, prefix: Prefix, shots: Path, logs: Path):
        self.W, self.p, self.shots, self.logs = W, prefix, shots, logs
        self.proc = None
        # The buttons' places found by their text, and how each was found.
        self.places, self.found = {}, {}

    def start(self, exe: Path, env: dict = None) -> str:
        self.proc = self.p.start(exe, self.logs / "program.log", env)
        window = self.W.find_window("Vexo助手", self.p.env, 180)
        time.sleep(4)
        return window

    def stop(self, seconds: float = 10) -> float:
        if not self.proc or self.proc.poll() is not None:
            return 0.0
        start = time.monotonic()
        self.p.quit_program()
        try:
            self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.p.kill_all()
            self.proc.wait(timeout=60)
            raise TestFailed(f"the program did not end within {seconds} s of being asked to quit")
        return time.monotonic() - start

    def shot(self, window: str, name: str):
        self.W.shot(window, self.shots / name, self.p.env)


def client_click(s: Session, window: str, client_size: tuple, at: tuple, settle: float) -> None:
    """A click at client coordinates: the X window may carry the frame Wine
    draws itself (no window manager on Xvfb) around the client area."""
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=s.p.env, capture_output=True, text=True)
    geo = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    w, h = int(geo.get("WIDTH", client_size[0])), int(geo.get("HEIGHT", client_size[1]))
    border = max(0, (w - client_size[0]) // 2)
    caption = max(0, h - client_size[1] - 2 * border)
    s.W.click(window, at[0] + border, at[1] + border + caption, s.p.env, settle)


def read_words(png: Path, look: list, scale: int = 2) -> list:
    """Tesseract's words in a picture of a window, after `look` (ImageMagick's
    steps): (line, text, x, y, w, h), in the picture's pixels."""
    big = png.with_name(png.stem + "_ocr.png")
    subprocess.run(["convert", str(png), "-resize", f"{scale * 100}%", "-colorspace", "Gray", *look, str(big)],
                   check=True, capture_output=True)
    r = subprocess.run(["tesseract", str(big), "-", "-l", "chi_sim", "--psm", "11", "tsv"], capture_output=True,
                       text=True, timeout=120)
    big.unlink(missing_ok=True)
    words = []
    for row in r.stdout.splitlines()[1:]:
        f = row.split("\t")
        if len(f) >= 12 and f[11].strip() and float(f[10]) >= 0:
            words.append(((f[2], f[3], f[4]), f[11].strip(), *(int(v) / scale for v in f[6:10])))
    return words


# Light text on dark and white on the accent's blue both come out as black on
# white when cut at 60 % grey; the plain negative reads the dimmer labels.
LOOKS = (["-threshold", "60%", "-negate"], ["-negate"])


def find_text(png: Path, text: str):
    """The centre of `text` in the picture: a line that reads exactly that
    (a button holds only its label) before one that holds it among other
    words (a hint that names the button); none where nothing reads it.
    Tesseract splits Chinese into words of a character or two, so a line is
    matched character by character."""
    inside = None
    for look in LOOKS:
        lines = {}
        for line, word, x, y, w, h in read_words(png, look):
            for i, ch in enumerate(word):
                lines.setdefault(line, []).append((ch, x + w * (i + 0.5) / len(word), y + h / 2))
        for chars in lines.values():
            read = "".join(c for c, _, _ in chars)
            at = read.find(text)
            if at < 0:
                continue
            run = chars[at:at + len(text)]
            centre = (sum(c[1] for c in run) / len(run), sum(c[2] for c in run) / len(run))
            if read == text:
                return centre
            inside = inside or centre
    return inside


def click_text(s: Session, window: str, text: str, client_size: tuple, usual: tuple, settle: float) -> None:
    """Clicks the button that reads `text`, found in a picture of the window
    (Wine 8's UI Automation never names a window's children); where the
    picture reads no such text, at its usual place. A place found once is
    kept for the windows of that size."""
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=s.p.env, capture_output=True, text=True)
    geo = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    key = (text, geo.get("WIDTH"), geo.get("HEIGHT"))
    if key not in s.places:
        pic = s.logs / "find_text.png"
        # A window still drawing its first frames may read nothing yet: a second look.
        for look in range(2):
            if look:
                time.sleep(2)
            subprocess.run(["import", "-window", window, str(pic)], env=s.p.env, check=True)
            s.places[key] = find_text(pic, text)
            if s.places[key]:
                break
        s.found[text] = "by its text" if s.places[key] else "at its usual place (not read)"
    at = s.places[key]
    if at:
        s.W.click(window, round(at[0]), round(at[1]), s.p.env, settle)
    else:
        client_click(s, window, client_size, usual, settle)


def open_settings_and_check(s: Session, window: str, tag: str) -> None:
    click_text(s, window, "设置", MAIN_SIZE, NAV_SETTINGS, 3)
    s.shot(window, f"{tag}_settings.png")
    click_text(s, window, "检查更新", MAIN_SIZE, CHECK_UPDATE, 1)


def click_download(s: Session, dialog: str) -> None:
    click_text(s, dialog, "立即下载更新", DIALOG_SIZE, DOWNLOAD_BUTTON, 1.5)


def copy_tag(prefix: Prefix, per_user: bool) -> str:
    """The copy's name in the pictures and logs; a Chinese prefix's with its code page."""
    return ("program_files" if per_user else "games") + ("" if prefix.code_page == ENGLISH[1] else f"_{prefix.code_page}")


def explorer_start(W, prefix: Prefix, s: Session, exe: Path, out: Path, tag: str) -> str:
    """The copy started as Explorer starts it (ShellExecuteExW from a Windows
    GUI program, in the program's folder): its window shows and no console
    window opens beside it."""
    log = s.logs / f"{tag}_explorer_start.log"
    # Into a file: the program it starts may hold on to a pipe's end.
    with open(log, "wb") as said_to:
        starter = subprocess.Popen([prefix.wine, str(out / "fake_tools" / "shell_start.exe"), prefix.win(exe), "180"],
                                   env=prefix.env, cwd=prefix.c(), stdout=said_to, stderr=subprocess.STDOUT)
        try:
            code = starter.wait(timeout=300)
        except subprocess.TimeoutExpired:
            starter.kill()
            code = "timeout"
    text = log.read_text(encoding="utf-8", errors="replace")
    said = dict(line.split(" ", 1) for line in text.splitlines() if line.split(" ", 1)[0] in ("pid", "window", "console", "error"))
    try:
        expect(code == 0 and "pid" in said, f"{tag}: the start as from Explorer failed ({code}):\n{text}")
        expect(said.get("window", "").startswith("Vexo助手"),
               f"{tag}: started as from Explorer, its window is not the main window: {text}")
        s.shot(W.find_window("Vexo助手", prefix.env, 60), f"{tag}_explorer_start.png")
        # The whole screen: a console window would stand beside the main window.
        s.shot("root", f"{tag}_explorer_start_screen.png")
        expect(said.get("console") == "none",
               f"{tag}: started as Explorer starts it, the program opened a console window ({said.get('console')})")
    finally:
        prefix.quit_program()
        prefix.end_step(f"{tag} start as from Explorer")
    return said["console"]


def start_checks(W, prefix: Prefix, s: Session, folder: Path, per_user: bool, out: Path) -> dict:
    """One copy: the windows platform, where its files go, the second start,
    the quit and a start as from Explorer."""
    exe = folder / package.EXE_NAME
    before = run_logs(prefix)
    program_log = s.logs / "program.log"
    output_before = program_log.stat().st_size if program_log.exists() else 0
    errors = prefix.local / "VexoAssistant" / "logs" / "error.log"
    errors_before = errors.stat().st_size if errors.exists() else 0
    window = s.start(exe)
    tag = copy_tag(prefix, per_user)
    # The start's OCR thread opens ONNX Runtime, with no Visual C++ runtime.
    expect(wait_until(lambda: "onnxruntime.dll" in modules_of(prefix), 120),
           f"{tag}: ONNX Runtime was not opened within 120 s of the start; the log said:\n"
           f"{run_logs(prefix)[len(before):]}")
    s.shot(window, f"{tag}_main.png")
    # A second start hands over to the first and ends.
    second = prefix.start(exe, s.logs / "second.log")
    try:
        code = second.wait(timeout=60)
    except subprocess.TimeoutExpired:
        second.kill()
        raise TestFailed("the second start did not end")
    expect(code == 0, f"the second start ended with {code}")
    expect(s.proc.poll() is None, "the first program ended when the second started")
    took = s.stop()
    prefix.end_step(f"{'program_files' if per_user else 'games'} start")
    console = explorer_start(W, prefix, s, exe, out, tag)
    text = run_logs(prefix)[len(before):]
    error_text = errors.read_bytes()[errors_before:].decode(errors="replace") if errors.exists() else ""
    expect(RUNTIME_FALLBACK not in error_text, f"{tag}: the OCR fell back from ONNX Runtime:\n{error_text[-3000:]}")
    output = program_log.read_bytes()[output_before:].decode(errors="replace")
    leptonica = [m.group(0) for m in LEPTONICA_ERROR.finditer(output)]
    expect(not leptonica, f"{tag}: the start wrote Leptonica's errors:\n" + "\n".join(leptonica))
    user_dir = prefix.local / "VexoAssistant"
    # Where settings.json is read from is proved again by the update cases,
    # whose server address only the data folder's settings.json names.
    moved = f"程序目录不可写入，设置与每日状态保存在 {prefix.win(user_dir)}"
    if per_user:
        # A fresh copy has nothing beside it to move: its start says nothing
        # of the folder (the update cases prove which settings.json it reads).
        expect(moved not in text.replace("/", "\\"), f"a start that moved nothing said it moved the files:\n{text}")
        expect(not any(p.name in DATA_FILES for p in folder.iterdir()), "a data file was written into Program Files")
    else:
        expect("程序目录不可写入" not in text, f"the writable copy keeps its data elsewhere:\n{text}")
    expect(any((user_dir / "logs").glob("*")), "no log in the per-user folder")
    # The toolkit's warnings (under Wine, the DPI and icon calls it lacks) are
    # the developer's: the error log has them, the player's run log none.
    qt_lines = [l for l in text.splitlines() if "Qt: " in l]
    expect(not qt_lines, f"{tag}: Qt's warnings went to the run log:\n" + "\n".join(qt_lines[:10]))
    qt_records = error_text.count("\nQt: ")
    expect(qt_records, f"{tag}: no warning of Qt reached the error log:\n{error_text[-3000:]}")
    ocr = [l for l in text.splitlines() if re.search(r"OCR|ONNX|onnx|tessdata|模型", l)]
    expect(not any(folder.glob("*.log")), "a log was written beside the program")
    return {"quit_seconds": round(took, 1), "ocr_lines": ocr[:3], "qt_warnings_in_error_log": qt_records,
            "console from Explorer": console}


def program_pids(prefix: Prefix) -> dict:
    """The package's program running in the prefix: its Linux pids, each with
    its command line (not the starter's, which names it too)."""
    out = {}
    for pid, args in prefix.program_args():
        exe = next((a for a in args if a.lower().endswith(".exe")), "")
        # By its path: `wine taskkill /im` names the program's file alone.
        if re.search(r"[\\/]", exe) and re.split(r"[\\/]", exe)[-1] == package.EXE_NAME:
            out[pid] = " ".join(args)
    return out


def start_as_from_explorer(prefix: Prefix, out: Path, exe: str, said: Path) -> tuple:
    """One start through shell_start.exe, watched through the system alone:
    what it said (its lines by their first word) and the pids of the
    program's processes seen meanwhile. Wine's process start can fail as its
    session shuts down ("wine client error", the starter itself never ran);
    such a start is made once more, and a second such failure stands."""
    for attempt in range(2):
        with open(said, "wb") as to:
            starter = subprocess.Popen([prefix.wine, str(out / "fake_tools" / "shell_start.exe"), exe, "60"],
                                       env=prefix.env, cwd=prefix.c(), stdout=to, stderr=subprocess.STDOUT)
        pids = {}
        began = time.monotonic()
        while starter.poll() is None and time.monotonic() - began < 90:
            pids.update(program_pids(prefix))
            time.sleep(0.05)
        if starter.poll() is None:
            starter.kill()
        starter.wait()
        text = said.read_text(encoding="utf-8", errors="replace")
        told = dict(line.split(" ", 1) for line in text.splitlines()
                    if line.split(" ", 1)[0] in ("pid", "window", "by", "class", "error") and " " in line)
        if attempt or not starter_never_ran(text, pids):
            return told, pids, time.monotonic() - began, attempt
        wait_until(lambda: not prefix.programs(), 10, 0.1)


def starter_never_ran(text: str, pids: dict) -> bool:
    """Whether Wine could not start shell_start.exe at all: Wine said so, the
    starter said nothing of its own and no process of the program ran. A
    start the starter made and that failed (ShellExecuteExW refused, the
    program ended or showed nothing) is no such start and is never made again."""
    said = any(line.split(" ", 1)[0] in ("pid", "window", "by", "class", "console", "error")
               for line in text.splitlines())
    return "wine client error" in text and not said and not pids


def start_end(told: dict) -> str:
    """What a start as from Explorer ended in, by what shell_start.exe said:
    the program's window, the window of the copy a refused start began, the
    program's box (a dialog of the system's class) or nothing."""
    if "window" not in told:
        return "nothing"
    if told.get("class") == "#32770":
        return "box"
    return "window" if told.get("by") == told.get("pid") else "the copy's window"


def start_faults(end: str, refused: int, ready: int, copies: int, left: bool) -> list:
    """What is wrong with a start that ended in `end`, its error log holding
    `refused` refusal lines and its run log `ready` ready lines, `copies`
    processes of the program having run and none left (`left`)."""
    wrong = []
    if end == "nothing":
        wrong.append("showed nothing")
    if not left:
        wrong.append("a copy kept running after the quit")
    if copies > 1 + (refused > 0):
        wrong.append(f"{copies} copies ran")
    # A window says it is ready once; a copy only after one refusal; the box
    # only where the start was refused and its copy too, or could not start.
    want = {"window": {(0, 1)}, "the copy's window": {(1, 1)}, "box": {(1, 0), (2, 0)}}.get(end)
    if want and (refused, ready) not in want:
        wrong.append(f"{refused} refusals and {ready} ready lines for {end}")
    return wrong


def start_without_display(W, prefix: Prefix, s: Session, folder: Path, out: Path) -> dict:
    """A start on a desktop Wine draws without a display: the starter, the
    first program of a new desktop, gets no X display, and so neither does
    the desktop process Wine starts for it, as when the X server refuses that
    process its connection. No window of any program can be made on that
    desktop, a box neither: the start and the one copy it begins each write
    their line and end, and nothing stays running. Once Wine has closed that
    desktop the next start shows its window."""
    tag = copy_tag(prefix, False)
    exe = prefix.win(folder / package.EXE_NAME)
    errors = prefix.local / "VexoAssistant" / "logs" / "error.log"
    said = s.logs / f"{tag}_no_display_starter.log"
    expect(wait_until(lambda: not prefix.desktop_runs() and not prefix.programs(), 30, 0.1),
           f"{tag}: Wine's desktop did not close before the start without a display")
    errors_before = errors.stat().st_size if errors.exists() else 0
    ready_before = run_logs(prefix).count("程序就绪")
    display = prefix.env.pop("DISPLAY")
    try:
        told, pids, took, _ = start_as_from_explorer(prefix, out, exe, said)
    finally:
        prefix.env["DISPLAY"] = display
    text = errors.read_bytes()[errors_before:].decode(errors="replace") if errors.exists() else ""
    left = wait_until(lambda: not program_pids(prefix), 30, 0.05)
    expect(left, f"{tag}: a copy kept running after a start without a display")
    expect("window" not in told, f"{tag}: a start without a display showed a window: {told}")
    expect(text.count(REFUSED_START) == 2 and len(pids) == 2,
           f"{tag}: a start without a display and its copy should each have been refused once; "
           f"{len(pids)} ran ({pids}), the error log said:\n{text[-3000:]}")
    expect(run_logs(prefix).count("程序就绪") == ready_before, f"{tag}: a start without a display said it was ready")
    closed = time.monotonic()
    expect(wait_until(lambda: not prefix.desktop_runs(), 30, 0.05),
           f"{tag}: Wine's desktop without a display stayed open after its programs ended")
    closed = time.monotonic() - closed
    after, _, _, _ = start_as_from_explorer(prefix, out, exe, said)
    expect(after.get("window", "").startswith("Vexo助手") and after.get("by") == after.get("pid")
           and after.get("class") != "#32770",
           f"{tag}: the start after the desktop without a display closed showed no main window: {after}")
    prefix.quit_program()
    prefix.end_step(f"{tag} start without a display")
    return {"refused": text.count(REFUSED_START), "copies": len(pids), "refused_s": round(took, 1),
            "desktop closed after": round(closed, 1)}


def many_starts(W, prefix: Prefix, s: Session, folder: Path, out: Path, counts: dict) -> dict:
    """The copy started as from Explorer again and again, each start a gap
    after the last copy ended, for each gap range the number of starts in
    `counts`. Each start must end in a window or the program's box, with at
    most the one copy a refused start begins and nothing left running; one
    that shows nothing fails the step. The test makes no X connection while
    a start is made (Wine's desktop process gives up its display for good
    when the X server refuses it a connection as it starts, and Xvfb refuses
    some when connections come and go quickly): the windows are found
    through the system. Says what each range's starts ended in, and each
    start's end in logs/<copy>_starts.log."""
    tag = copy_tag(prefix, False)
    exe = prefix.win(folder / package.EXE_NAME)
    errors = prefix.local / "VexoAssistant" / "logs" / "error.log"
    said = s.logs / f"{tag}_starts_starter.log"
    # What each start ended in, a line a start.
    record = open(s.logs / f"{tag}_starts.log", "w", encoding="utf-8")
    summary, failed = {}, []
    window_s, relaunched = [], 0
    last_end = time.monotonic() - 60
    for gaps, count in counts.items():
        ends = {}
        for i in range(count):
            gap = random.uniform(*gaps)
            time.sleep(max(0.0, last_end + gap - time.monotonic()))
            errors_before = errors.stat().st_size if errors.exists() else 0
            ready_before = run_logs(prefix).count("程序就绪")
            told, pids, took, again = start_as_from_explorer(prefix, out, exe, said)
            relaunched += again
            text = errors.read_bytes()[errors_before:].decode(errors="replace") if errors.exists() else ""
            refused = text.count(REFUSED_START)
            ready = run_logs(prefix).count("程序就绪") - ready_before
            end = start_end(told)
            if end in ("window", "the copy's window"):
                window_s.append(took)
            # As a player ends it: the window closed, or the box answered.
            prefix.quit_program()
            left = wait_until(lambda: not program_pids(prefix), 30, 0.05)
            if not left:
                for pid in program_pids(prefix):
                    try:
                        os.kill(pid, 9)
                    except OSError:
                        pass
                wait_until(lambda: not program_pids(prefix), 10, 0.05)
            last_end = time.monotonic()
            ends[end] = ends.get(end, 0) + 1
            wrong = start_faults(end, refused, ready, len(pids), left)
            record.write(f"gap {gap:.3f} s: {end}, {took:.2f} s, {refused} refused, {ready} ready, "
                         f"{len(pids)} ran{', starter started again' if again else ''}"
                         f"{', ' + '; '.join(wrong) if wrong else ''}\n")
            record.flush()
            if wrong:
                failed.append(f"start {i + 1} at {gap:.2f} s: {', '.join(wrong)} (ran: {pids}); the error log said:\n"
                              f"{text[-2000:]}\nthe starter said:\n{said.read_text(errors='replace')[-500:]}")
        summary[f"{gaps[0]}-{gaps[1]} s"] = ends
    record.close()
    if window_s:
        summary["window_s"] = f"{min(window_s):.2f}-{max(window_s):.2f}"
    if relaunched:
        summary["starter started again"] = relaunched
    prefix.end_step(f"{tag} starts")
    expect(not failed, f"{tag}: of the starts as from Explorer, {len(failed)} went wrong:\n" + "\n".join(failed[:5]))
    return summary


def starts_wanted() -> dict:
    """How many starts the many-starts step makes at each range of gaps:
    VEXO_PKG_STARTS at the gaps where Wine closes the desktop (10 by
    default), VEXO_PKG_ORDINARY_STARTS at ordinary gaps (5)."""
    return {CLOSING_GAPS: int(os.environ.get("VEXO_PKG_STARTS", "10")),
            ORDINARY_GAPS: int(os.environ.get("VEXO_PKG_ORDINARY_STARTS", "5"))}


def modules_of(prefix: Prefix) -> set:
    """The DLL files the running program has mapped (lower-case names): Wine
    maps each module's file into the program's process."""
    names = set()
    for pid, cmd in prefix.programs():
        if package.EXE_NAME not in cmd:
            continue
        try:
            maps = Path(f"/proc/{pid}/maps").read_text(errors="replace")
        except OSError:
            continue
        names |= {Path(line.split(None, 5)[5]).name.lower() for line in maps.splitlines()
                  if len(line.split(None, 5)) == 6 and line.rstrip().lower().endswith(".dll")}
    return names


def hosting_checks(W, prefix: Prefix, s: Session, emu: Emulator, folder: Path, per_user: bool) -> dict:
    """One account hosted on the fake emulator from the automation window,
    until a session ends and saves the account's daily record: beside the
    program in the writable copy, in the per-user folder in the other."""
    tag = copy_tag(prefix, per_user)
    user_dir = prefix.local / "VexoAssistant"
    data_dir, other_dir = (user_dir, folder) if per_user else (folder, user_dir)
    expect(not (data_dir / DAILY_STATE).exists() and not (other_dir / DAILY_STATE).exists(),
           f"{tag}: a daily state was there before any hosting")
    # The window chosen for hosting, as 选择模拟器窗口 leaves it.
    settings = data_dir / "settings.json"
    data = json.loads(settings.read_text(encoding="utf-8")) if settings.exists() else {}
    data["hosting_windows"] = [EMULATOR_TITLE]
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(json.dumps(data, ensure_ascii=False, indent=2), encoding="utf-8")
    files_before = {p for p in folder.rglob("*") if p.is_file()}
    before = len(run_logs(prefix))
    errors = user_dir / "logs" / "error.log"
    # Only what this hosting traced counts.
    errors_before = errors.stat().st_size if errors.exists() else 0
    emu.start()
    began = time.monotonic()
    try:
        window = s.start(folder / package.EXE_NAME)
        click_text(s, window, "自动化", MAIN_SIZE, HOSTING_CARD, 3)
        hosting = W.find_window("自动化", prefix.env, 60)
        time.sleep(4)
        s.shot(hosting, f"{tag}_hosting.png")
        click_text(s, hosting, "开始托管", HOSTING_SIZE, HOSTING_START, 2)
        began = time.monotonic()

        def outcome():
            if (data_dir / DAILY_STATE).exists():
                return "saved"
            m = re.search(HOSTING_REFUSED, run_logs(prefix)[before:])
            return m.group(0) if m else None
        got = wait_until(outcome, 600, 2)
        took = time.monotonic() - began
        s.shot(hosting, f"{tag}_hosted.png")
        if got != "saved":
            raise TestFailed(f"{tag}: no daily state in {data_dir} after {took:.0f} s of hosting"
                             f"{': ' + got if got else ''}; the log said:\n{run_logs(prefix)[before:][-6000:]}"
                             f"\nthe emulator's tools were called:\n{emu.calls()[-3000:]}")
        # The screens were read on ONNX Runtime.
        ort_open = "onnxruntime.dll" in modules_of(prefix)
        quit_s = s.stop(30)
    finally:
        if s.proc and s.proc.poll() is None:
            s.p.kill_all()
        emu.stop()
        # The program's error log: the developer's trace of what it missed.
        if errors.exists():
            shutil.copyfile(errors, s.logs / f"{tag}_hosting_error.log")
    prefix.end_step(f"{tag} hosting")
    text = (data_dir / DAILY_STATE).read_text(encoding="utf-8")
    doc = json.loads(text)
    key = f"id:{EMULATOR_ACCOUNT}"
    expect(key in doc, f"{tag}: the daily state holds no record of the hosted account {key}: {text}")
    expect(doc[key].get("label", "").startswith(EMULATOR_TITLE), f"{tag}: the record is not the window's: {text}")
    expect(not (other_dir / DAILY_STATE).exists(), f"{tag}: a daily state was also written in {other_dir}")
    log = run_logs(prefix)[before:]
    # What a player reads of the run, kept with the pictures.
    (s.logs / f"{tag}_hosting_run.log").write_text(log, encoding="utf-8")
    expect(not re.search(HOSTING_REFUSED, log), f"{tag}: {re.search(HOSTING_REFUSED, log)}")
    traced = errors.read_bytes()[errors_before:].decode(errors="replace") if errors.exists() else ""
    expect(ort_open and RUNTIME_FALLBACK not in traced, f"{tag}: the hosting did not read on ONNX Runtime "
           f"(opened: {ort_open}):\n{traced[-4000:]}")
    said = pictures_said_missing(traced, log)
    expect(not said, f"{tag}: the run log has a line of its own for the missing {', '.join(said)}: a missing "
           "picture finds nothing, and only a result that would be untrue names it")
    written = sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file() and p not in files_before)
    if per_user:
        expect(not written, f"{tag}: hosting wrote into Program Files: {written}")
    return {"saved_after_s": round(took), "quit_s": round(quit_s, 1), "records": list(doc),
            "written beside the program": written}


def pictures_said_missing(traced: str, log: str) -> list:
    """The pictures the developer's trace says were missing that the player's
    log reports in a line of its own ("缺少图片 <file>，…无法识别", "未找到图片
    …<file>"): a missing picture behaves as one that finds nothing, and only a
    result that would be untrue names it."""
    missing = {re.split(r"[\\/]", m.strip())[-1] for m in re.findall(r"template missing: ([^\n]+)", traced)}
    def said(name: str) -> bool:
        n = re.escape(name)
        return re.search(rf"缺少图片 (?:\S*/)?{n}，[^\n]*无法识别|未找到图片 \S*{n}", log) is not None
    return sorted(name for name in missing if said(name))


def update_case(W, prefix: Prefix, s: Session, folder: Path, served: Served, manifest: bytes, packages: dict,
                tag: str, expect_log: str, download: bool) -> str:
    """Starts the copy, asks for the update and waits for `expect_log`."""
    served.set(manifest, packages)
    before_tree = digest(folder)
    before = len(run_logs(prefix))
    window = s.start(folder / package.EXE_NAME)
    open_settings_and_check(s, window, tag)
    if download:
        dialog = W.find_window("检查更新", prefix.env, 60)
        time.sleep(1)
        s.shot(dialog, f"{tag}_dialog.png")
        click_download(s, dialog)
        s.shot(dialog, f"{tag}_downloading.png")
    line = wait_log(prefix, expect_log, 90, before)
    if not line:
        shot_any(s, f"{tag}_stuck.png")
        raise TestFailed(f"{tag}: no log line {expect_log!r}; the log said:\n{run_logs(prefix)[before:]}")
    if s.proc.poll() is None:
        time.sleep(1)
        shot_any(s, f"{tag}_told.png")
    expect(digest(folder) == before_tree, f"{tag}: the program folder changed")
    return line


def shot_any(s: Session, name: str):
    for title in ("检查更新", "Vexo助手"):
        try:
            s.shot(s.W.find_window(title, s.p.env, 3), name)
            return
        except Exception:
            continue


def run_all(W, prefix_dir: Path, opts, release_zip: Path) -> None:
    out = W.ROOT / "build" / "windows-package-test"
    shots = out / "shots"
    logs = out / "logs"
    shutil.rmtree(shots, ignore_errors=True)
    shots.mkdir(parents=True)
    logs.mkdir(parents=True, exist_ok=True)
    # Kept when a test fails, for its prefix and logs; removed when all pass.
    tmp = Path(tempfile.mkdtemp(prefix="vexo-pkg-"))
    W.say(f"   test folder {tmp}")
    if True:
        key = tmp / "update_secret.key"
        public = sign_release(W, "keygen", key).strip()
        other = tmp / "other_secret.key"
        sign_release(W, "keygen", other)
        W.say("   the program for the test, with the test's public key")
        package.build_tree(W, prefix_dir, opts.j, out, public,
                           targets=("frontdesk", "fake_powershell", "fake_emulator", "read_frame", "shell_start"))
        files = package.collect(W, out, prefix_dir, VERSION)
        base = tmp / f"VexoAssistant-{VERSION}-win64.zip"
        package.write_zip(files, base)
        check_dll_left_out(W, base, tmp)
        check_icon_left_out(W, out)
        check_version_left_out(W, out)
        results = {}
        locales = make_locales(tmp / "locales")
        with W.Xvfb() as x:
            prefix = Prefix(W, tmp / "wine", x.display, ENGLISH, locales)
            try:
                run_prefix(W, prefix, x, base, tmp, key, other, out, prefix_dir, shots, logs, results)
            finally:
                prefix.kill_all()
                for p in (prefix.c(PROGRAM_FILES, package.TOP),):
                    subprocess.run(["chattr", "-i", str(p)], capture_output=True)
            if wanted("chinese"):
                chinese = Prefix(W, tmp / "wine_chinese", x.display, CHINESE, locales)
                try:
                    run_chinese_prefix(W, chinese, base, out, prefix_dir, shots, logs, results)
                finally:
                    chinese.kill_all()
        W.say("   " + ", ".join(f"{k}: {v}" for k, v in results.items()))
    shutil.rmtree(tmp, ignore_errors=True)


def check_dll_left_out(W, base: Path, tmp: Path) -> None:
    """The package check itself: a zip without one of its DLLs must fail it."""
    with zipfile.ZipFile(base) as z:
        names = z.namelist()
    dlls = [n for n in names if n.count("/") == 1 and n.lower().endswith(".dll") and "onnxruntime" not in n.lower()]
    expect(dlls, "the package holds no DLL")
    dll = next((n for n in dlls if "sodium" in n.lower()), dlls[0])
    broken = tmp / "broken.zip"
    with zipfile.ZipFile(base) as src, zipfile.ZipFile(broken, "w") as dst:
        for n in names:
            if n != dll:
                dst.writestr(n, src.read(n))
    unpacked = unzip(broken, tmp / "broken")
    files = {f"{package.TOP}/{p.relative_to(unpacked).as_posix()}": p for p in unpacked.rglob("*") if p.is_file()}
    try:
        package.check_loads(files)
    except package.PackageError as e:
        W.say(f"   a zip without {dll.split('/')[-1]} is refused: {e}")
        shutil.rmtree(tmp / "broken")
        return
    raise TestFailed(f"a zip without {dll} passed the package check")


def check_icon_left_out(W, out: Path) -> None:
    """The package check itself: a program without its icon must fail it."""
    try:
        package.check_icon(out / "fake_tools" / "fake_powershell.exe")
    except package.PackageError as e:
        W.say(f"   a program without the icon is refused: {e}")
        return
    raise TestFailed("a program without its icon passed the package check")


def check_version_left_out(W, out: Path) -> None:
    """The package check itself: a program without its version resource and
    manifest, or the package's program under another version, must fail it."""
    for exe, version in ((out / "fake_tools" / "fake_powershell.exe", VERSION),
                         (out / "bin" / "frontdesk.exe", VERSION_NEXT)):
        try:
            package.check_version(exe, version)
        except package.PackageError as e:
            W.say(f"   {exe.name} as {version} is refused: {e}")
            continue
        raise TestFailed(f"{exe.name} passed the package's version check as {version}")


def run_chinese_prefix(W, prefix, base, out, stack, shots, logs, results):
    """The Chinese folder's copy on a Chinese Windows's code page: it reads,
    starts and hosts as on the English one."""
    s = Session(W, prefix, shots, logs)
    games = unzip(base, prefix.c(GAMES))
    cp = prefix.code_page
    if wanted("read"):
        results[f"games read ({cp})"] = read_frame_check(W, prefix, out, games, logs)
    if wanted("start"):
        results[f"games start ({cp})"] = start_checks(W, prefix, s, games, per_user=False, out=out)
    if wanted("starts"):
        results[f"games start without a display ({cp})"] = start_without_display(W, prefix, s, games, out)
        results[f"games starts ({cp})"] = many_starts(W, prefix, s, games, out, starts_wanted())
    if wanted("hosting"):
        emu = Emulator(W, prefix, out, stack, logs)
        results[f"games hosting ({cp})"] = hosting_checks(W, prefix, s, emu, games, per_user=False)


def run_prefix(W, prefix, x, base, tmp, key, other, out, stack, shots, logs, results):
    s = Session(W, prefix, shots, logs)
    # The stand-in PowerShell where the program looks for it.
    ps_dir = prefix.c("windows", "system32", "WindowsPowerShell", "v1.0")
    ps_dir.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(out / "fake_tools" / "fake_powershell.exe", ps_dir / "powershell.exe")
    record = tmp / "ps_record"
    prefix.env["VEXO_FAKE_POWERSHELL_RECORD"] = "Z:" + str(record).replace("/", "\\")

    games = unzip(base, prefix.c(GAMES))
    pf = unzip(base, prefix.c(PROGRAM_FILES))
    chattr(pf, "+i")
    if wanted("read"):
        results["games read"] = read_frame_check(W, prefix, out, games, logs)
    if wanted("start"):
        results["games start"] = start_checks(W, prefix, s, games, per_user=False, out=out)
        results["program files start"] = start_checks(W, prefix, s, pf, per_user=True, out=out)
    if wanted("starts"):
        results["games start without a display"] = start_without_display(W, prefix, s, games, out)
        results["games starts"] = many_starts(W, prefix, s, games, out, starts_wanted())
    if wanted("hosting"):
        emu = Emulator(W, prefix, out, stack, logs)
        results["games hosting"] = hosting_checks(W, prefix, s, emu, games, per_user=False)
        results["program files hosting"] = hosting_checks(W, prefix, s, emu, pf, per_user=True)

    served = Served()
    server = serve(served)
    url = f"http://127.0.0.1:{server.server_address[1]}"
    try:
        for folder, settings in ((games, games / "settings.json"),
                                 (pf, prefix.local / "VexoAssistant" / "settings.json")):
            data = json.loads(settings.read_text(encoding="utf-8")) if settings.exists() else {}
            data["service_url"] = url
            settings.parent.mkdir(parents=True, exist_ok=True)
            settings.write_text(json.dumps(data, ensure_ascii=False, indent=2), encoding="utf-8")

        nxt = next_version_zip(base, tmp / f"VexoAssistant_v{VERSION_NEXT}.zip")
        name = nxt.name
        good = manifest_for(W, key, nxt, f"{url}/{name}")

        # Refusals first: each leaves the program running, told why.
        cases = [
            ("tampered", good, {name: tampered(nxt, tmp / "t.zip").read_bytes()},
             r"\[更新\] 下载或校验失败: [^\n]*SHA256 校验失败[^\n]*", True),
            ("foreign_key", manifest_for(W, other, nxt, f"{url}/{name}"), {name: nxt.read_bytes()},
             r"\[更新\] 检查更新失败: 更新信息签名校验失败", False),
            ("climbing", manifest_for(W, key, climbing_zip(tmp / "climbing.zip"), f"{url}/{name}"),
             {name: (tmp / "climbing.zip").read_bytes()}, r"\[更新\] 下载或校验失败: [^\n]*路径异常[^\n]*", True),
        ]
        for tag, manifest, packages, pattern, download in cases:
            if not wanted(tag):
                continue
            line = update_case(W, prefix, s, games, served, manifest, packages, tag, pattern, download)
            expect(not record.exists(), f"{tag}: the replacement was started")
            expect(not any(prefix.c().rglob("evil.txt")), f"{tag}: a file climbed out of the staging folder")
            expect(s.proc.poll() is None, f"{tag}: the program ended after a refusal")
            s.stop()
            prefix.end_step(tag)
            results[tag] = line.split(": ", 1)[-1]
        # The unwritable copy: refused in place, the full package offered.
        if wanted("unwritable"):
            line = update_case(W, prefix, s, pf, served, good, {name: nxt.read_bytes()}, "unwritable",
                               r"\[更新\] 启动更新器失败: [^\n]*写入权限[^\n]*", True)
            expect(not record.exists(), "unwritable: the replacement was started")
            s.stop()
            prefix.end_step("unwritable")
            results["unwritable"] = line.split(": ", 1)[-1]
        if not wanted("update"):
            return

        # The update itself, from the writable copy.
        before_tree = digest(games)
        served.set(good, {name: nxt.read_bytes()})
        before = len(run_logs(prefix))
        window = s.start(games / package.EXE_NAME)
        open_settings_and_check(s, window, "update")
        dialog = W.find_window("检查更新", prefix.env, 60)
        time.sleep(1)
        s.shot(dialog, "update_dialog.png")
        click_download(s, dialog)
        s.shot(dialog, "update_downloading.png")
        expect(wait_until(lambda: (record / "done").exists(), 120), "the stand-in PowerShell was never started:\n" +
               run_logs(prefix)[before:])
        try:
            code = s.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise TestFailed("the program did not exit after starting the replacement")
        expect(code == 0, f"the program ended with {code} after the hand-over")
        prefix.end_step("update")
        cmd = (record / "command_line.txt").read_text(encoding="utf-8", errors="replace")
        script = (record / "apply_update.ps1").read_text(encoding="utf-8-sig", errors="replace")
        updates = prefix.local / "VexoAssistant" / "updates"
        expect("powershell.exe" in cmd.splitlines()[0].lower(), f"not started as PowerShell: {cmd}")
        for arg in ("-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File"):
            expect(f": {arg}\n" in cmd, f"the command line lacks {arg}: {cmd}")
        expect(prefix.win(updates / "apply_update.ps1") in cmd, f"the script is not the updates folder's: {cmd}")
        expect("console: none" in cmd, f"PowerShell got a console (no CREATE_NO_WINDOW): {cmd}")
        expect(f"$target = '{prefix.win(games)}'" in script, "the script's target is not the program folder")
        expect(f"$payload = '{prefix.win(updates / ('stage_' + VERSION_NEXT) / package.TOP)}'" in script,
               "the script's payload is not the staged package")
        expect(re.search(r"\$parentPid = [1-9]\d*", script), "the script waits for no process")
        staged = updates / f"stage_{VERSION_NEXT}" / package.TOP / "VERSION.txt"
        expect(staged.exists() and VERSION_NEXT in staged.read_text(), "package N+1 was not staged")
        expect(digest(games) == before_tree, "the program folder changed before the script ran")
        got = [r for r in served.requests if r.endswith(name)]
        expect(got, "the package was never downloaded")
        results["update"] = f"staged {VERSION_NEXT}, PowerShell started with {len(cmd.splitlines()) - 3} arguments"
    finally:
        results["buttons"] = ", ".join(f"{t} {how}" for t, how in s.found.items())
        server.shutdown()
        # A failure above stays the one reported.
        try:
            s.stop()
        except TestFailed as e:
            W.say(f"   after the run: {e}")
