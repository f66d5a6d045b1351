"""End-to-end harness: the real DeVoviza.exe under Wine's virtual desktop.

A WineDesktop owns one Wine prefix of the build (by default one per interface
language; the scenario fixtures give each scenario file a copy of its own, so
files can run side by side), a virtual X display when none is given, every
process it starts and one long-lived winctl that answers the queries. close()
ends them all: no wineserver, Xvfb or program is left behind, also after a
failure. A desktop serves several scenarios: settle() ends what one left
running and checks the shell is healthy before the next.
"""
import datetime
import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import uitexts
import xscreen

SOURCE_DIR = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get("DEVOVIZA_BUILD_DIR", SOURCE_DIR / "build" / "windows"))
BIN_DIR = BUILD_DIR / "bin"
PROGRAM = BIN_DIR / "DeVoviza.exe"
# The same program with the tests' short request deadline (a stalled server
# costs seconds, not 25 s).
BUILT_TEST_PROGRAM = BIN_DIR / "test-program" / "DeVoviza.exe"


def _scenario_program():
    """A scenario file run by ctest (DEVOVIZA_SCENARIO names it) runs a copy of
    the test program of its own: the program reads its alarm sound from beside
    itself, and the files that write and watch that sound run side by side."""
    stem = os.environ.get("DEVOVIZA_SCENARIO")
    if not stem:
        return BUILT_TEST_PROGRAM
    own = BUILD_DIR / "scenario-programs" / stem / BUILT_TEST_PROGRAM.name
    own.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy2(BUILT_TEST_PROGRAM, own)  # each time: the build may have changed it
    return own


# What start() runs unless told otherwise.
TEST_PROGRAM = _scenario_program()
WINCTL = BIN_DIR / "winctl.exe"
SCREENSHOT_DIR = BUILD_DIR / "screenshots"
# Desktops that had to start twice, one line each with what was seen.
DESKTOP_RESTARTS = BUILD_DIR / "desktop-restarts.log"
ENV_SCRIPT = SOURCE_DIR / "scripts" / "lib" / "wine-env.sh"
SETTINGS = json.loads((BUILD_DIR / "build_settings.json").read_text())

WM_COMMAND = 0x0111
WM_CLOSE = 0x0010
WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
# Where each interface language keeps its settings: names stored settings rely on.
PROGRAM_KEYS = {"en": r"HKCU\Software\Zentro\Veltaro7 Notifier", "ko": r"HKCU\Software\Zentro\벨타로7 알리미"}
PROGRAM_KEY = PROGRAM_KEYS["en"]


def system_program(name):
    """A program of Wine's system folder by its full path: given by its bare
    name (reg, taskkill), Wine looks it up through start.exe, one more Wine
    process each time, and the call takes twice as long."""
    return f"C:\\windows\\system32\\{name}.exe"


def wait_until(predicate, timeout, interval=0.1, what="condition"):
    """Polls predicate until it returns a true value; bounded, never a fixed sleep."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


class WineDesktop:
    def __init__(self, lang="en", prefix=None, copy_of=None):
        """prefix: the name of another prefix of the build than the language's;
        copy_of: when that prefix is not made yet, make it as a copy of this one
        (a copy takes a second, wineboot ten or more)."""
        self.lang = lang
        self.env = dict(os.environ)
        self.env["LANG"] = "ko_KR.UTF-8" if lang == "ko" else "en_US.UTF-8"
        self.env["WINEPREFIX"] = str(BUILD_DIR / "wine" / (prefix or f"e2e-{lang}"))
        self.env["WINEDEBUG"] = "-all"
        # No menu entries on the host for shortcuts made in the prefix.
        self.env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
        self.env["WINEARCH"] = "win64"
        self.prefix = Path(self.env["WINEPREFIX"])
        self._xvfb = None
        self._shell = None
        self._server = None
        self._server_buffer = b""
        self._procs = []
        if not self.env.get("DISPLAY"):
            self._start_xvfb()
        template = str(BUILD_DIR / "wine" / copy_of) if copy_of else ""
        subprocess.run(["bash", "-c", f'source "{ENV_SCRIPT}" && ensure_prefix "$1"', "-", template], env=self.env,
                       check=True)
        # The wineserver makes the programs' sockets on its own network: one
        # left by an earlier, interrupted run may serve another loopback.
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        self._start_shell()
        # What a scenario may change on the desktop object; settle() puts it back.
        self._base_env = dict(self.env)
        self._base_attrs = set(vars(self)) | {"_base_attrs"}

    def _start_shell(self):
        """Wine's virtual desktop with its taskbar, started on its own so that no
        program's output pipes are inherited by it. Six start side by side in
        five to ten seconds; once in a CI run one stayed without its taskbar
        for a minute (never in hundreds of starts here). Then what was seen
        goes to the build's DESKTOP_RESTARTS log, which scripts/test.sh prints
        at its end, and the wineserver and shell start once more."""
        first, last = 40, 60
        for timeout in (first, last):
            self._shell = subprocess.Popen(["wine", system_program("explorer"), "/desktop=shell,1280x800"],
                                           env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: self.ctl("find", "Shell_TrayWnd", "-"), timeout=timeout, interval=0.5,
                           what="the virtual desktop's taskbar")
                return
            except TimeoutError:
                if timeout == last:
                    raise
                self._note_restart(f"no taskbar after {timeout} s")
                self.kill_all()
                if self._xvfb and self._xvfb.poll() is not None:
                    self._start_xvfb()

    def _note_restart(self, why):
        try:
            shown = [(w.get("class"), w.get("text")) for w in self.find_windows()][:12]
        except (RuntimeError, subprocess.TimeoutExpired, OSError, EOFError) as e:
            shown = f"no answer from winctl ({e})"
        xvfb = "none" if not self._xvfb else "running" if self._xvfb.poll() is None else f"ended {self._xvfb.returncode}"
        shell = "running" if self._shell.poll() is None else f"ended {self._shell.returncode}"
        self._log_restart(f"{why}; explorer {shell}, Xvfb {xvfb} (DISPLAY {self.env.get('DISPLAY')}), windows {shown}")

    def _log_restart(self, what):
        with open(DESKTOP_RESTARTS, "a", encoding="utf-8") as log:
            log.write(f"{time.strftime('%H:%M:%S')} {self.prefix.name}: {what}\n")

    # -- display -----------------------------------------------------------
    def _start_xvfb(self):
        """Once in a whole run here an Xvfb ended at once (exit code 1), three
        times in a row for one file; its own words go to DESKTOP_RESTARTS, and
        it starts once more."""
        for attempt in (1, 2):
            r, w = os.pipe()
            with tempfile.TemporaryFile() as err:
                self._xvfb = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
                    pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=err)
                os.close(w)
                with os.fdopen(r) as f:
                    number = f.readline().strip()
                if number:
                    self.env["DISPLAY"] = ":" + number
                    return
                code = self._xvfb.wait(timeout=10)
                err.seek(0)
                said = " | ".join(err.read().decode("utf-8", "replace").strip().splitlines()[-6:])
            why = f"Xvfb did not start (exit code {code}): {said}"
            self._log_restart(why)
            if attempt == 2:
                raise RuntimeError(why)

    @property
    def display(self):
        return self.env["DISPLAY"]

    # -- processes ---------------------------------------------------------
    def start(self, program=TEST_PROGRAM, *args, env=None):
        """Starts a program of the build; env: variables for it alone, on top of the desktop's."""
        proc = subprocess.Popen(["wine", str(program), *map(str, args)], env={**self.env, **(env or {})},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._procs.append(proc)
        return proc

    def wine(self, *args, timeout=60, check=True):
        """Runs a Windows program to its end; a bare name is one of the system folder's."""
        if isinstance(args[0], str) and not any(c in args[0] for c in "\\/."):
            args = (system_program(args[0]), *args[1:])
        with tempfile.TemporaryFile() as out_file:
            r = subprocess.run(["wine", *map(str, args)], env=self.env, stdin=subprocess.DEVNULL, stdout=out_file,
                               stderr=subprocess.STDOUT, timeout=timeout)
            out_file.seek(0)
            r.stdout = out_file.read().decode("utf-8", "replace")
        if check and r.returncode != 0:
            raise RuntimeError(f"wine {args} failed with {r.returncode}: {r.stdout}")
        return r

    def ctl(self, *args, timeout=60):
        """Asks winctl; returns its JSON answer, or None when it reports 'not found'.
        One winctl process serves every query (a Wine process each would cost
        about a second); it is started again when the wineserver ended it."""
        if any(c in str(a) for a in args for c in "\t\n"):
            raise ValueError(f"winctl's queries are tab-separated lines: {args!r}")
        for attempt in (0, 1):
            if self._server is None or self._server.poll() is not None:
                self._start_server()
            line = "\t".join(map(str, args)) + "\n"
            try:
                self._server.stdin.write(line.encode("utf-8"))
                self._server.stdin.flush()
                rc, out = self._server_answer(timeout)
            except (BrokenPipeError, EOFError):
                self._stop_server()
                if attempt:
                    raise
                continue
            break
        if rc == 1:
            return None
        if rc != 0:
            raise RuntimeError(f"winctl {args} failed with {rc}")
        return json.loads(out) if out else True

    def _start_server(self):
        self._stop_server()
        # Pipes are safe here: every other process is started with close_fds,
        # so none holds them open, and winctl starts nothing.
        self._server = subprocess.Popen(["wine", str(WINCTL), "serve"], env=self.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._server_buffer = b""

    def _server_answer(self, timeout):
        """Reads one answer: its lines, then "\x1e<exit code>"."""
        deadline = time.monotonic() + timeout
        fd = self._server.stdout.fileno()
        while b"\x1e" not in self._server_buffer or not self._server_buffer.split(b"\x1e", 1)[1].count(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0:
                self._stop_server()
                raise subprocess.TimeoutExpired("winctl", timeout)
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 65536)
                if not chunk:
                    raise EOFError("winctl ended")
                self._server_buffer += chunk
        out, rest = self._server_buffer.split(b"\x1e", 1)
        code, self._server_buffer = rest.split(b"\n", 1)
        return int(code), out.decode("utf-8").strip()

    def _stop_server(self):
        if self._server is not None:
            try:
                self._server.stdin.close()
            except OSError:
                pass
            try:
                self._server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._server.kill()
                self._server.wait(timeout=10)
            self._server = None

    def wait_window(self, cls="-", title="-", timeout=30, visible=False, deep=False):
        """visible: only shown windows; deep: also windows parked under another window."""
        args = ["wait", cls, title, int(timeout * 1000)] + (["visible"] if visible else ["deep"] if deep else [])
        win = self.ctl(*args, timeout=timeout + 30)
        if not win:
            raise TimeoutError(f"no window class={cls!r} title={title!r} within {timeout}s")
        return win

    def find_windows(self, cls="-", title="-", visible=False, deep=False):
        return self.ctl("find", cls, title, *(["visible"] if visible else ["deep"] if deep else [])) or []

    def child(self, hwnd, ctrl_id=None, cls=None, text=None):
        """The first descendant with that id / class / text, or None."""
        # Direct children first: a control's own parts can reuse an id (a
        # time control's arrows have id 1, the id of a dialog's OK).
        for c in sorted(self.children(hwnd), key=lambda c: c["parent"] != hwnd):
            if ((ctrl_id is None or c["id"] == ctrl_id) and (cls is None or c["class"] == cls)
                    and (text is None or c["text"] == text)):
                return c
        return None

    def click_window(self, win, button=1):
        """A real click in the middle of a window's rectangle."""
        left, top, right, bottom = win["rect"]
        self.click((left + right) // 2, (top + bottom) // 2, button)

    def info(self, hwnd):
        return self.ctl("info", hwnd)

    def children(self, hwnd):
        return self.ctl("children", hwnd) or []

    def post(self, hwnd, msg, wparam=0, lparam=0):
        return self.ctl("post", hwnd, msg, wparam, lparam)

    def command(self, hwnd, cmd_id):
        return self.ctl("command", hwnd, cmd_id)

    def set_event(self, name):
        return self.ctl("setevent", name)

    # -- X input and pictures ----------------------------------------------
    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=30)

    def move_pointer(self, x, y):
        """Moves the pointer and waits until it is there. xdotool's --sync waits
        for a motion, which never comes (it gives up after 15 s) when the
        pointer already is at that point."""
        where = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env, check=True, timeout=30,
                               capture_output=True, text=True).stdout
        loc = dict(line.split("=", 1) for line in where.split())
        if (int(loc["X"]), int(loc["Y"])) != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, x, y, button=1):
        self.move_pointer(x, y)
        self.xdotool("click", button)

    def type_text(self, text):
        self.xdotool("type", "--delay", 20, text)

    def key(self, *keys):
        self.xdotool("key", *keys)

    def screenshot(self, name):
        SCREENSHOT_DIR.mkdir(parents=True, exist_ok=True)
        path = SCREENSHOT_DIR / f"{name}.png"
        xscreen.write_png(path, *xscreen.rgb(self.display))
        return path

    def pixels(self, rect):
        """RGB rows of a screen rectangle, as the user sees it."""
        w, h, data = xscreen.rgb(self.display, rect)
        return [[tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)]

    # -- the notification area ------------------------------------------------
    def tray_icon_point(self):
        """Our icon is the only one in the notification area, at the right end of the taskbar."""
        left, top, right, bottom = self.wait_window("Shell_TrayWnd")["rect"]
        return right - 11, (top + bottom) // 2

    def tray_tooltip(self, timeout=15):
        """The tooltip that appears when the pointer rests on the icon."""
        x, y = self.tray_icon_point()
        self.move_pointer(640, 400)
        wait_until(lambda: not self.find_windows("tooltips_class32", visible=True), timeout=timeout,
                   what="no tooltip shown")
        self.move_pointer(x, y)
        tips = wait_until(lambda: self.find_windows("tooltips_class32", visible=True), timeout=timeout,
                          what="the tray icon's tooltip")
        return tips[0]["text"]

    def open_tray_menu(self, timeout=15):
        """Right-clicks the icon; returns the shown menu window, with the pointer
        moved off the icon so that no tooltip covers the menu."""
        x, y = self.tray_icon_point()
        self.click(x, y, button=3)
        menu = wait_until(lambda: (self.find_windows("#32768", visible=True) or [None])[0], timeout=timeout,
                          what="the tray menu")
        self.move_pointer(10, 10)
        wait_until(lambda: not self.find_windows("tooltips_class32", visible=True), timeout=timeout,
                   what="no tooltip over the menu")
        return menu

    def menu_rows(self, menu_win, timeout=10):
        """The rows of a shown menu as drawn: for each, its screen y centre and
        whether its text is drawn black (enabled) or grey; separators are thin
        full-width lines. Read from the screen, since the shell's menus belong
        to another process; read until two looks agree (drawing finished)."""
        last = [None]

        def settled():
            rows = self._menu_rows_once(menu_win)
            same = rows == last[0]
            last[0] = rows
            return rows if same and rows else None

        return wait_until(settled, timeout=timeout, interval=0.3, what="the menu drawn")

    def _menu_rows_once(self, menu_win):
        left, top, right, bottom = menu_win["rect"]
        px = self.pixels((left, top, right, bottom))
        background = px[len(px) // 2][2]
        width = len(px[0]) - 8

        def ink(p):
            return sum(abs(a - b) for a, b in zip(p, background)) > 60

        bands, start = [], None
        for y, line in enumerate(px[2:-2], start=2):
            inked = sum(1 for p in line[4:-4] if ink(p))
            if inked and start is None:
                start = y
            if not inked and start is not None:
                bands.append((start, y))
                start = None
        result = []
        for y0, y1 in bands:
            band = [p for line in px[y0:y1] for p in line[4:-4] if ink(p)]
            if y1 - y0 <= 2 and len(band) > width // 2:
                result.append({"y": top + (y0 + y1) // 2, "separator": True, "grayed": False})
            elif y1 - y0 > 3:
                dark = sum(1 for p in band if max(p) < 90)
                result.append({"y": top + (y0 + y1) // 2, "separator": False, "grayed": dark == 0})
        return result

    # -- registry and messages -------------------------------------------------
    def reg_value(self, key, name):
        """A value as `reg query` prints it (REG_DWORD as int), or None when
        missing; asked through winctl, not a reg.exe process each time."""
        r = self.ctl("regquery", key, name)
        if r is None:
            return None
        return r["value"] if r["type"] == "REG_DWORD" else r["value"].strip()

    def set_reg(self, key, name, value):
        """Sets a value (name None: the key's default) to an int as REG_DWORD
        or a str as REG_SZ, making the key; through winctl, as reg_value."""
        kind, data = ("dword", f"{value:x}") if isinstance(value, int) else ("sz", value)
        self.ctl("regset", key, "-" if name is None else name, kind, data)

    def message_box(self, text=None, title="-", timeout=30):
        """Waits for a shown message box with that caption whose text is `text`
        (any when None); returns (box, its static texts)."""
        def find():
            for box in self.find_windows("#32770", title, visible=True):
                kids = self.children(box["hwnd"])
                if any(c["class"] == "SysTabControl32" for c in kids):
                    continue  # the options sheet, not a box
                statics = [c["text"] for c in kids if c["class"] == "Static" and c["text"]]
                if text is None or text in statics:
                    return box, statics
            return None
        return wait_until(find, timeout=timeout, what=f"message box {text!r}")

    # -- state of the program under test -------------------------------------
    @property
    def local_appdata(self):
        users = self.prefix / "drive_c" / "users"
        return users / os.environ.get("USER", "root") / "AppData" / "Local"

    @property
    def data_folder(self):
        return self.local_appdata / "ORVEX" / "Veltaro7 Notifier"

    def reset_state(self):
        """A clean program key and data folder, and nothing of ours running."""
        for p in self._procs:
            if p.poll() is None:
                p.kill()
        self.ctl("regdelete", r"HKCU\Software\Zentro")
        self.ctl("regdelete", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run", "Veltaro7 Notifier")
        shutil.rmtree(self.local_appdata / "ORVEX", ignore_errors=True)

    def kill_all(self):
        self._stop_server_hard()
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=60)
        for p in self._procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        self._procs.clear()
        if self._shell:
            try:
                self._shell.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._shell.kill()
            self._shell = None

    def _stop_server_hard(self):
        if self._server is not None:
            self._server.kill()
            self._server.wait(timeout=10)
            self._server = None

    def state_report(self):
        """For a failure's report: the programs this desktop started (running or
        their exit code), the program's processes as Windows lists them, and
        the shown windows."""
        lines = [f"{Path(str(p.args[1])).name}: " + ("running" if p.poll() is None else f"ended, exit code {p.returncode}")
                 for p in self._procs]
        try:
            lines.append(f"{PROGRAM.name} processes: {program_pids(self)}")
            lines += [f"window {w['class']!r} {w['text']!r} pid {w['pid']} {w['rect']}"
                      for w in self.find_windows(visible=True)]
        except Exception as e:  # the report must not hide the failure
            lines.append(f"winctl: {e!r}")
        return "\n".join(lines)

    def settle(self):
        """Readies the desktop for the next scenario: the program ended through
        its own quit event, every other process this desktop started ended, the
        shell alone on screen with the pointer in the middle, the environment
        and attributes as made, and a clean program state. When something will
        not end or the shell is unwell, the wineserver and shell start anew
        (the display stays)."""
        unclean = None
        if any(p.poll() is None for p in self._procs) or self.ctl("processes", PROGRAM.name):
            self.set_event(r"Local\VeltaroNotifier")
            try:
                wait_until(lambda: all(p.poll() is not None for p in self._procs)
                           and not self.ctl("processes", PROGRAM.name), timeout=15, what="our processes ended")
            except TimeoutError:
                unclean = "a process did not end: " + " ".join(str(p.args[1]) for p in self._procs
                                                              if p.poll() is None)
        # A program that did not end by itself may have left its icon behind.
        if not unclean and any(p.returncode != 0 for p in self._procs if Path(p.args[1]).name == PROGRAM.name):
            unclean = "the program ended with an error"
        self._procs.clear()
        if not unclean:
            tray = self.find_windows("Shell_TrayWnd")
            shell_pids = {w["pid"] for w in tray}
            others = [w for w in self.find_windows(visible=True) if w["pid"] not in shell_pids]
            # Only the taskbar tells: the explorer started for it may hand the
            # desktop to the one Wine starts itself and end.
            if not tray:
                unclean = "the taskbar is gone"
            elif others:
                unclean = "windows left: " + ", ".join(f'{w["class"]} {w["text"]!r}' for w in others)
        if unclean:
            print(f"settle: the shell starts anew ({unclean})")
            self.kill_all()
            self._start_shell()
        self.env.clear()
        self.env.update(self._base_env)
        for name in set(vars(self)) - self._base_attrs:
            delattr(self, name)
        self.move_pointer(640, 400)
        self.reset_state()

    def close(self):
        self.kill_all()
        if self._xvfb:
            self._xvfb.send_signal(signal.SIGTERM)
            self._xvfb.wait(timeout=10)
            self._xvfb = None


# -- shared by the scenarios ---------------------------------------------------
LANGUAGES = ("en", "ko")
# The caption of the program's message boxes, and of its options sheet.
TITLE = {lang: uitexts.string(lang, "IDS_APP_TITLE") for lang in LANGUAGES}
SHEET_TITLE = {lang: uitexts.string(lang, "IDS_SHEET_CAPTION") for lang in LANGUAGES}
TRAY_MENU = {lang: uitexts.menu(lang, "IDR_TRAYMENU") for lang in LANGUAGES}
ID_EXIT, ID_OPTIONS, ID_NEW_NOTIFICATION, ID_CHECK_NOW = 32773, 32775, 32777, 32781
SKIN_W, SKIN_H = 200, 141


def windows_path(path):
    """The path of a Unix file as Wine programs see it (drive Z: is /)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


# A value line of a .reg file, as the scenarios write them: a string or a dword.
REG_LINE = re.compile(r'"((?:[^"\\]|\\.)*)"=(?:dword:([0-9a-fA-F]{8})|"((?:[^"\\]|\\.)*)")')


def import_reg(desk, sections):
    """Sets registry values {key below the program key ("Config", "user00"):
    [value lines as a .reg file has them]} under the program key of the
    desktop's language, as `reg import` would."""
    def unescape(text):
        return re.sub(r"\\(.)", r"\1", text)

    for section, values in sections.items():
        key = PROGRAM_KEYS[desk.lang] + "\\" + section
        for line in values:
            m = REG_LINE.fullmatch(line)
            if not m:
                raise ValueError(f"not a value line: {line!r}")
            name, dword, text = m.groups()
            desk.set_reg(key, unescape(name), int(dword, 16) if dword else unescape(text))


def seed(desk, sim, accounts, lang="en", browser="Chrome"):
    """The program's settings: checks of every kind every 60 minutes (so only
    the first check, 3 s after start, and the ones asked for run), no version
    check, the browser choice and the accounts (user, password, in use)."""
    assert desk.lang == lang
    sections = {"Config": ['"Check Interval"=dword:0000003c', '"Check Flag"=dword:0000001f',
                           '"Check New Version"=dword:00000000', '"InTray"=dword:00000000',
                           f'"WebBrowser"="{browser}"', f'"Login Count"=dword:{len(accounts):08x}']}
    for i, (user, password, use) in enumerate(accounts):
        sections[f"user{i:02d}"] = [f'"URL"="{sim.url}"', f'"User"="{user}"', f'"Password"="{sim.encrypt(password)}"',
                                    f'"Use"=dword:{int(use):08x}', f'"Language"="{lang}"']
    import_reg(desk, sections)


def program_log(desk):
    """The program's diagnostic log as (seconds, event) pairs, stamped by the
    program itself: the order and spacing of its own events, which no poll of
    the screen can see late."""
    path = desk.data_folder / "DeVoviza.log"
    text = path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""
    events = []
    for line in text.splitlines():
        m = re.match(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) (.*)", line)
        if m:
            events.append((datetime.datetime.strptime(m[1], "%Y-%m-%d %H:%M:%S.%f").timestamp(), m[2]))
    return events


def notification_gap(desk, first, second):
    """Seconds from the program's showing of one notification to the next, by
    the log's lines for them ("mail, 2" names the kind and count)."""
    def shown_at(what):
        return wait_until(lambda: next((t for t, e in program_log(desk) if e.startswith("Notification shown for ")
                                        and e.endswith(what)), None), timeout=10, what=f"the log line for {what}")
    return shown_at(second) - shown_at(first)


def shown_popup(desk):
    found = desk.find_windows("TaskbarNotifierClass", visible=True)
    return found[0] if found else None


def wait_popup(desk, text, timeout=60):
    return wait_until(lambda: (p := shown_popup(desk)) and p["text"] == text and p, timeout=timeout,
                      what=f"the popup showing {text!r}")


def wait_full(desk, timeout=10):
    def full():
        p = shown_popup(desk)
        if p:
            left, top, right, bottom = p["rect"]
            if right - left == SKIN_W and bottom - top == SKIN_H:
                return p
        return None
    return wait_until(full, timeout=timeout, what="the popup fully out")


# The popup's text area in the skin's pixels (the sheet sets it: 10 px in, 30 px below the top).
POPUP_TEXT_AREA = (10, 30, SKIN_W - 10, SKIN_H - 10)


def skin_pixels():
    """The 96-DPI skin's RGB rows, from the program's own bitmap (24 bits, bottom-up)."""
    data = (SOURCE_DIR / "src" / "res" / "skin.bmp").read_bytes()
    offset, width, height = (int.from_bytes(data[a:a + 4], "little") for a in (10, 18, 22))
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        base = offset + (height - 1 - y) * stride
        rows.append([(data[base + x * 3 + 2], data[base + x * 3 + 1], data[base + x * 3]) for x in range(width)])
    return rows


def popup_drawing(desk, popup):
    """The fully shown 96-DPI popup read back from the screen against its
    skin: the pixels that differ outside the text area, and the drawn lines
    inside it (bands of rows with ink, as (first row, last row))."""
    left, top = popup["rect"][:2]
    shown = desk.pixels((left, top, left + SKIN_W, top + SKIN_H))
    skin = skin_pixels()
    x0, y0, x1, y1 = POPUP_TEXT_AREA
    outside = [(x, y) for y in range(SKIN_H) for x in range(SKIN_W)
               if not (x0 <= x < x1 and y0 <= y < y1) and shown[y][x] != skin[y][x]]
    lines = []
    for y in range(y0, y1):
        if any(shown[y][x] != skin[y][x] for x in range(x0, x1)):
            if lines and lines[-1][1] == y - 1:
                lines[-1] = (lines[-1][0], y)
            else:
                lines.append((y, y))
    return outside, lines


def wait_hidden(desk, timeout=10):
    wait_until(lambda: shown_popup(desk) is None, timeout=timeout, what="the popup hidden")


def click_close_box(desk, popup):
    left, top, right, bottom = popup["rect"]
    desk.click(right - 10, top + 10)


def click_body(desk, popup):
    left, top, right, bottom = popup["rect"]
    desk.click((left + right) // 2, (top + bottom) // 2 + 20)


def quiet_for(seconds, check):
    """Asserts that check() stays false for the given time (bounded by the
    program's own delays, never longer)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        assert not check()
        time.sleep(0.2)


def summaries(sim):
    return [e for e in sim.log() if e["path"].endswith("/GetSummary.ashx")]


def shown_menu(desk, expected):
    """Opens the tray menu and pairs what is drawn with the menu's items in
    the desktop's language (whose texts must be `expected`, None for a
    separator); closes nothing. Returns ({id: drawn row}, the menu window)."""
    menu_win = desk.open_tray_menu()
    items = desk.ctl("resmenu", PROGRAM, 129)
    rows = desk.menu_rows(menu_win)
    assert [i["text"] or None for i in items] == expected
    assert [r["separator"] for r in rows] == [i["separator"] for i in items], rows
    return {i["id"]: r for i, r in zip(items, rows) if not i["separator"]}, menu_win


def choose(desk, menu_win, row):
    desk.click(menu_win["rect"][0] + 30, row["y"])


def program_pids(desk):
    """Process ids of the running copies of the program."""
    return desk.ctl("processes", PROGRAM.name)


# The sheet's pages, in tab order, and their captions by language.
PSM_SETCURSEL = 0x0400 + 101
PAGE_CONNECT, PAGE_ALERT, PAGE_ETC, PAGE_INFO = range(4)
PAGES = {lang: [uitexts.dialog_caption(lang, page)
                for page in ("IDD_PAGE_CONNECT", "IDD_PAGE_ALERT", "IDD_PAGE_ETC", "IDD_PAGE_INFO")]
         for lang in ("en", "ko")}


def show_page(desk, sheet, index, lang=None):
    """Brings a page forward as a click on its tab would; returns the page window."""
    desk.post(sheet["hwnd"], PSM_SETCURSEL, index, 0)
    title = PAGES[lang or desk.lang][index]

    def in_front():
        page = desk.child(sheet["hwnd"], cls="#32770", text=title)
        return page if page and page["visible"] else None

    return wait_until(in_front, timeout=15, what=f"page {title!r} in front")


# Shifts the clock of the processes it is loaded into by what a file says.
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def program_clock(offset_file, offset):
    """The environment that moves a program's clock, in its process alone, by
    what offset_file says ("+2h", "+90s"), read again at every call: write the
    file anew to move it later. The machine, the wineserver and monotonic
    time keep the real time."""
    offset_file.write_text(offset + "\n")
    return {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": str(offset_file), "FAKETIME_NO_CACHE": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1"}


def start_with_sheet(desk, timeout=60, env=None):
    """Starts the program and waits for its options sheet on screen, which must
    belong to the program's process, the only copy running."""
    proc = desk.start(env=env)
    sheet = desk.wait_window("#32770", SHEET_TITLE[desk.lang], timeout=timeout, visible=True)
    assert program_pids(desk) == [sheet["pid"]], sheet
    if desk.reg_value(PROGRAM_KEYS[desk.lang] + r"\Config", "Login Count") is None:
        wait_first_check(desk)  # a first start: the Connect page is untouched
    return proc, sheet


def wait_first_check(desk, timeout=30):
    """Waits until the first check (3 s after the start) has begun: the icon
    turns. OK on the untouched Connect page before it stores an account with an
    empty password, which that check would then tell about in a box. The icon
    turns until the check's end, at least the pause before it (1.5 s): looks
    0.1 s apart see it, and a busy loop here took a processor from the
    scenarios beside."""
    at_rest = tray_icon_pixels(desk)
    wait_until(lambda: tray_icon_pixels(desk) != at_rest, timeout=timeout, what="the icon turning")


def program_message_boxes(desk, lang="en"):
    """Shown message boxes captioned with the program's title (the sheet, which has tabs, is not one)."""
    return [w for w in desk.find_windows("#32770", TITLE[lang], visible=True)
            if not any(c["class"] == "SysTabControl32" for c in desk.children(w["hwnd"]))]


def tray_icon_pixels(desk):
    """What the notification area shows around our icon."""
    x, y = desk.tray_icon_point()
    return desk.pixels((x - 6, y - 6, x + 6, y + 6))


def icon_at_rest(desk):
    """True when the icon shows the same picture over more than two animation frames."""
    first = tray_icon_pixels(desk)
    time.sleep(0.5)  # the animation shows a new frame every 200 ms
    return tray_icon_pixels(desk) == first


def icon_frame(name, size):
    """The size x size 32-bit picture of an icon file in src/res as rows of
    (r, g, b, a), top row first."""
    import struct
    data = (SOURCE_DIR / "src" / "res" / name).read_bytes()
    count = struct.unpack_from("<H", data, 4)[0]
    for i in range(count):
        width, _, _, _, _, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if (width or 256) == size and bits == 32:
            pixels = data[offset + 40:offset + 40 + size * size * 4]  # after the BITMAPINFOHEADER, bottom-up BGRA
            rows = [[(pixels[o + 2], pixels[o + 1], pixels[o], pixels[o + 3])
                     for o in range(y * size * 4, (y + 1) * size * 4, 4)] for y in range(size)]
            return rows[::-1]
    raise KeyError(f"{name} has no {size}-pixel 32-bit picture")


def tray_icon_shows(desk, name, size):
    """True when the notification area shows exactly the size-pixel picture of
    icon file `name`: every opaque pixel of it found at one place near the
    taskbar's right end. A picture of another size scaled to fit, or another
    icon, does not match."""
    frame = icon_frame(name, size)
    opaque = [(x, y, p[:3]) for y, row in enumerate(frame) for x, p in enumerate(row) if p[3] == 255]
    left, top, right, bottom = desk.wait_window("Shell_TrayWnd")["rect"]
    area = desk.pixels((right - 64, top, right, bottom))
    for oy in range(len(area) - size + 1):
        for ox in range(len(area[0]) - size + 1):
            if all(sum(abs(a - b) for a, b in zip(area[oy + y][ox + x], colour)) <= 6 for x, y, colour in opaque):
                return True
    return False
