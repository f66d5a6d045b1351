"""The installer devoviza_setup.exe in a prefix of its own, made fresh for
this file: silent and interactive installs (files, shortcut, uninstall entry,
the Run value as chosen), the installed program running and sounding its
installed alert, an upgrade over a running copy, and the uninstaller with and
without removing the settings."""
import functools
import re
import shutil
import struct
import time

import pytest

import uitexts
from alarm import SoundOpens
from harness import (BIN_DIR, BUILD_DIR, ID_OPTIONS, IDYES, PAGE_ETC, PROGRAM, PROGRAM_KEYS, SHEET_TITLE, SOURCE_DIR,
                     WineDesktop, import_reg, program_pids, quiet_for, seed, show_page, shown_popup, wait_first_check,
                     wait_until, windows_path)
from test_pages import IDC_START_WITH_WINDOWS, RUN_KEY, press_ok, sheet_visible

SETUP = BIN_DIR / "devoviza_setup.exe"
SHIPPED_SOUND = SOURCE_DIR / "src" / "res" / "Alarm1.wav"
RUN_VALUE = "Veltaro7 Notifier"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\DeVoviza"
MACHINE_UNINSTALL_KEY = "HKLM" + UNINSTALL_KEY[4:]
ID_NEXT, ID_CANCEL, IDRETRY = 1, 2, 4
NAME = {"en": "Veltaro7 Notifier", "ko": "벨타로7 알리미"}
SETUP_CAPTION = {"en": "Veltaro7 Notifier Setup", "ko": "벨타로7 알리미 설치"}
UNINSTALL_CAPTION = {"en": "Veltaro7 Notifier Uninstall", "ko": "벨타로7 알리미 제거"}
# The finish page offers the Option page's own words.
START_WITH_WINDOWS = {lang: dict(uitexts.dialog_controls(lang, "IDD_PAGE_ETC"))["IDC_START_WITH_WINDOWS"]
                      for lang in ("en", "ko")}
RUN_NOW = {"en": "&Run Veltaro7 Notifier", "ko": "벨타로7 알리미 실행하기(&R)"}
USER = "kim@corp.example"


# -- a fresh prefix per language, cleaned between the scenarios --------------
def _fresh(lang):
    prefix = f"e2e-install-{lang}"
    shutil.rmtree(BUILD_DIR / "wine" / prefix, ignore_errors=True)
    # A copy of the language's prefix, which only wineboot has run in.
    desk = WineDesktop(lang, prefix=prefix, copy_of=f"e2e-{lang}")
    try:
        yield desk
    finally:
        desk.close()


@pytest.fixture(scope="module")
def fresh_en():
    yield from _fresh("en")


@pytest.fixture(scope="module")
def fresh_ko():
    yield from _fresh("ko")


def _clean(desk):
    """Nothing installed, nothing of ours running, no settings."""
    for leftover in ("devoviza_setup.exe", "Un.exe"):  # after a failed scenario
        if desk.ctl("processes", leftover):
            desk.wine("taskkill", "/f", "/im", leftover, check=False)
    if program_pids(desk):
        desk.set_event(r"Local\VeltaroNotifier")
        wait_until(lambda: not program_pids(desk), timeout=60, what="the program ended")
    shutil.rmtree(install_dir(desk), ignore_errors=True)
    shutil.rmtree(machine_dir(desk), ignore_errors=True)
    for name in NAME.values():
        (start_menu(desk) / f"{name}.lnk").unlink(missing_ok=True)
        (common_start_menu(desk) / f"{name}.lnk").unlink(missing_ok=True)
    desk.ctl("regdelete", UNINSTALL_KEY)
    desk.ctl("regdelete", MACHINE_UNINSTALL_KEY)
    desk.reset_state()
    return desk


@pytest.fixture
def desktop(fresh_en):
    yield _clean(fresh_en)


@pytest.fixture
def desktop_ko(fresh_ko):
    yield _clean(fresh_ko)


# -- where things go -----------------------------------------------------------
def install_dir(desk):
    return desk.local_appdata / "Programs" / "Veltaro7 Notifier"


def machine_dir(desk):
    return desk.prefix / "drive_c" / "Program Files" / "Veltaro7 Notifier"


def common_start_menu(desk):
    return desk.prefix / "drive_c" / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs"


def windows_install_dir(desk):
    return "C:\\" + "\\".join(install_dir(desk).relative_to(desk.prefix / "drive_c").parts)


def start_menu(desk):
    return desk.local_appdata.parent / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"


def shortcut_target(path):
    """The local path a shell link points at (its LinkInfo's LocalBasePath)."""
    data = path.read_bytes()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    pos = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    assert flags & 0x2, "the link has no LinkInfo"
    base = pos + struct.unpack_from("<I", data, pos + 16)[0]
    return data[base:data.index(b"\0", base)].decode("latin-1")


def reg_values(desk, key):
    """{name: text or number} of a key, read from `reg export` (UTF-16, whatever the console's code page)."""
    out = desk.prefix / "drive_c" / "installer-export.reg"
    desk.wine("reg", "export", key, windows_path(out), "/y")
    values = {}
    for line in out.read_bytes().decode("utf-16").splitlines():
        m = re.match(r'^"((?:[^"\\]|\\.)*)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))$', line)
        if m:
            unescape = functools.partial(re.sub, r"\\(.)", r"\1")
            values[unescape(m.group(1))] = unescape(m.group(2)) if m.group(3) is None else int(m.group(3), 16)
    return values


def run_setup(desk, *args):
    r = desk.wine(SETUP, *args, timeout=300, check=False)
    assert r.returncode == 0, r.stdout
    return r


def installed_program(desk):
    return windows_install_dir(desk) + "\\DeVoviza.exe"


def start_installed(desk):
    proc = desk.start(installed_program(desk))
    sheet = desk.wait_window("#32770", SHEET_TITLE[desk.lang], timeout=120, visible=True)
    assert program_pids(desk) == [sheet["pid"]], sheet
    return proc, sheet


def assert_installed(desk, lang="en"):
    folder = install_dir(desk)
    assert (folder / "DeVoviza.exe").read_bytes() == PROGRAM.read_bytes()
    assert (folder / "Alarm1.wav").read_bytes() == SHIPPED_SOUND.read_bytes()
    assert (folder / "uninstall.exe").is_file()
    link = start_menu(desk) / f"{NAME[lang]}.lnk"
    assert link.is_file(), sorted(p.name for p in start_menu(desk).iterdir())
    assert shortcut_target(link).lower() == installed_program(desk).lower()

    entry = reg_values(desk, UNINSTALL_KEY)
    entry = {name: entry.get(name) for name in ("DisplayName", "DisplayVersion", "Publisher", "DisplayIcon",
                                                "EstimatedSize", "UninstallString", "InstallLocation")}
    size_kb = sum((folder / name).stat().st_size for name in ("DeVoviza.exe", "Alarm1.wav", "uninstall.exe")) // 1024
    assert entry == {"DisplayName": NAME[lang], "DisplayVersion": "1.15", "Publisher": "ORVEX",
                     "DisplayIcon": installed_program(desk) + ",0", "EstimatedSize": entry["EstimatedSize"],
                     "UninstallString": f'"{windows_install_dir(desk)}\\uninstall.exe"',
                     "InstallLocation": windows_install_dir(desk)}
    assert size_kb <= entry["EstimatedSize"] <= size_kb + 8


def assert_uninstalled(desk):
    assert not install_dir(desk).exists(), sorted(p.name for p in install_dir(desk).iterdir())
    assert not [p for p in start_menu(desk).iterdir() if p.name.endswith(".lnk")]
    assert desk.reg_value(RUN_KEY, RUN_VALUE) is None
    assert desk.wine("reg", "query", UNINSTALL_KEY, check=False).returncode != 0


def seed_settings(desk):
    """Settings and history of a user: an account, options, a history file."""
    import_reg(desk, {"Config": ['"Check Interval"=dword:00000019', '"Check Flag"=dword:00000000',
                                 '"Check New Version"=dword:00000000', '"Login Count"=dword:00000001'],
                      "user00": ['"URL"="http://127.0.0.1:9"', f'"User"="{USER}"', '"Use"=dword:00000001']})
    desk.data_folder.mkdir(parents=True, exist_ok=True)
    (desk.data_folder / f"{USER}_mail.txt").write_bytes(b"1\r\n")


def assert_settings_kept(desk):
    key = PROGRAM_KEYS[desk.lang]
    assert desk.reg_value(key + r"\Config", "Check Interval") == 25
    assert desk.reg_value(key + r"\user00", "User") == USER
    assert (desk.data_folder / f"{USER}_mail.txt").read_bytes() == b"1\r\n"


def wait_uninstaller_done(desk, timeout=120, folder=None):
    """The uninstaller runs from a copy in the temporary folder, started as uninstall.exe ends: wait for that
    copy to be under way (or its work already begun), then for it to end."""
    folder = folder or install_dir(desk)
    wait_until(lambda: desk.ctl("processes", "Un.exe") or not (folder / "uninstall.exe").exists(),
               timeout=30, what="the uninstaller's copy started")
    wait_until(lambda: not desk.ctl("processes", "Un.exe"), timeout=timeout, what="the uninstaller ended")


# -- silent install -----------------------------------------------------------
@pytest.mark.parametrize("args, starts_with_windows", [((), True), (("/STARTWITHWINDOWS=0",), False),
                                                      (("/STARTWITHWINDOWS=1",), True)])
def test_silent_install_puts_the_program_in_place_and_it_runs(desktop, args, starts_with_windows):
    run_setup(desktop, "/S", *args)
    assert_installed(desktop)
    run_value = desktop.reg_value(RUN_KEY, RUN_VALUE)
    assert run_value == (f'"{installed_program(desktop)}"' if starts_with_windows else None)
    assert not program_pids(desktop), "a fresh silent install starts nothing"

    # What Windows runs at logon is the installed program, and its Option page
    # sees the choice the installer made.
    proc, sheet = start_installed(desktop)
    wait_first_check(desktop)  # before OK on the untouched Connect page
    page = show_page(desktop, sheet, PAGE_ETC)
    assert desktop.child(page["hwnd"], ctrl_id=IDC_START_WITH_WINDOWS)["checked"] == int(starts_with_windows)
    if starts_with_windows:
        # Cleared and set again on the page: the program writes the very value the installer wrote.
        for want in (0, 1):
            page = show_page(desktop, sheet, PAGE_ETC)
            desktop.click_window(desktop.child(page["hwnd"], ctrl_id=IDC_START_WITH_WINDOWS))
            wait_until(lambda: desktop.child(page["hwnd"], ctrl_id=IDC_START_WITH_WINDOWS)["checked"] == want,
                       timeout=10, what="the box toggled")
            press_ok(desktop, sheet)
            wait_until(lambda: not sheet_visible(desktop), timeout=15, what="the sheet hidden to the tray")
            desktop.command(sheet["hwnd"], ID_OPTIONS)
            wait_until(lambda: sheet_visible(desktop), timeout=15, what="the sheet back")
            assert desktop.reg_value(RUN_KEY, RUN_VALUE) == (run_value if want else None)
    desktop.screenshot("installer-installed-program-en")


def test_the_installed_copy_opens_its_installed_alert_sound_once_per_popup(desktop, sim):
    run_setup(desktop, "/S", "/STARTWITHWINDOWS=0")
    sound = SoundOpens(install_dir(desktop) / "Alarm1.wav", write=False)
    try:
        sim.add_account(USER, "pw")
        sim.add_item(USER, "mail", from_="Lee")
        sim.add_item(USER, "calendar", subject="Review")
        seed(desktop, sim, [(USER, "pw", True)])
        import_reg(desktop, {"Config": ['"Alert Sound"=dword:00000001']})
        start_installed(desktop)
        for number, prefix in enumerate((f"[{USER}]\nA new mail", f"[{USER}]\nNew appointment"), start=1):
            wait_until(lambda: (p := shown_popup(desktop)) and p["text"].startswith(prefix), timeout=60,
                       what=f"the popup {prefix!r}")
            wait_until(lambda: sound.opens() >= number, timeout=10, what="the installed sound opened")
        quiet_for(1, lambda: sound.opens() > 2)
        log = (desktop.data_folder / "DeVoviza.log").read_text(encoding="utf-8")
        assert "Alert sound" not in log
    finally:
        sound.close()


def test_an_address_given_to_the_installer_is_the_first_accounts_on_a_first_start(desktop):
    run_setup(desktop, "/S", "/STARTWITHWINDOWS=0", "/URL=https://gw.corp.example")
    assert desktop.reg_value(r"HKCU\Software\Zentro\Veltaro7 Notifier\Setup", "WebAccessUrl") == \
        "https://gw.corp.example"
    proc, sheet = start_installed(desktop)
    page = next(c for c in desktop.children(sheet["hwnd"]) if c["class"] == "#32770" and c["visible"])
    assert desktop.child(page["hwnd"], ctrl_id=1002)["text"] == "https://gw.corp.example"
    desktop.ctl("regdelete", r"HKCU\Software\Zentro\Veltaro7 Notifier\Setup")


def test_a_machine_installation_is_in_program_files_upgraded_by_the_same_file_and_removed(desktop):
    run_setup(desktop, "/S", "/ALLUSERS", "/STARTWITHWINDOWS=1")
    folder, windows_folder = machine_dir(desktop), r"C:\Program Files\Veltaro7 Notifier"
    assert (folder / "DeVoviza.exe").read_bytes() == PROGRAM.read_bytes()
    assert (folder / "Alarm1.wav").read_bytes() == SHIPPED_SOUND.read_bytes()
    link = common_start_menu(desktop) / f"{NAME['en']}.lnk"
    assert shortcut_target(link).lower() == (windows_folder + "\\DeVoviza.exe").lower()
    entry = reg_values(desktop, MACHINE_UNINSTALL_KEY)
    assert (entry["InstallLocation"], entry["UninstallString"]) == (windows_folder, f'"{windows_folder}\\uninstall.exe"')
    # Nothing of the installing user's: no per-user entry, folder, shortcut or start-up entry.
    assert desktop.wine("reg", "query", UNINSTALL_KEY, check=False).returncode != 0
    assert not install_dir(desktop).exists() and not (start_menu(desktop) / f"{NAME['en']}.lnk").exists()
    assert desktop.reg_value(RUN_KEY, RUN_VALUE) is None

    # An older build running: the same file without /ALLUSERS upgrades the
    # machine's copy, ending the running one.
    exe = folder / "DeVoviza.exe"
    exe.write_bytes(exe.read_bytes() + b"an older build")
    proc = desktop.start(windows_folder + "\\DeVoviza.exe")
    desktop.wait_window("#32770", SHEET_TITLE["en"], timeout=120, visible=True)
    run_setup(desktop, "/S")
    assert proc.poll() is not None
    assert exe.read_bytes() == PROGRAM.read_bytes() and not install_dir(desktop).exists()
    desktop.wait_window("#32770", SHEET_TITLE["en"], timeout=120, visible=True)

    # The uninstaller ends it as well.
    desktop.wine(folder / "uninstall.exe", "/S")
    wait_uninstaller_done(desktop, folder=folder)
    assert not program_pids(desktop)
    assert not folder.exists() and not link.exists()
    assert desktop.wine("reg", "query", MACHINE_UNINSTALL_KEY, check=False).returncode != 0


# -- upgrade ---------------------------------------------------------------------
def test_upgrade_over_a_running_copy_ends_it_replaces_the_file_and_keeps_the_settings(desktop):
    run_setup(desktop, "/S", "/STARTWITHWINDOWS=0")
    # An older build: the same program with bytes of its own at the end.
    exe = install_dir(desktop) / "DeVoviza.exe"
    exe.write_bytes(exe.read_bytes() + b"an older build")
    seed_settings(desktop)
    old, _ = start_installed(desktop)
    [old_pid] = program_pids(desktop)

    run_setup(desktop, "/S")
    assert old.poll() is not None, "the running copy has ended"
    # Not seeded: written by the program's own shutdown, not by a kill.
    assert desktop.reg_value(PROGRAM_KEYS["en"] + r"\Config", "Alert Sound") == 0, "it ended through its shutdown"
    assert exe.read_bytes() == PROGRAM.read_bytes()
    assert_installed(desktop)
    assert_settings_kept(desktop)
    assert desktop.reg_value(RUN_KEY, RUN_VALUE) is None, "the earlier choice stays"

    # The copy it ended comes back, now the new file.
    sheet = desktop.wait_window("#32770", SHEET_TITLE["en"], timeout=120, visible=True)
    assert program_pids(desktop) == [sheet["pid"]] and sheet["pid"] != old_pid
    desktop.screenshot("installer-upgraded-en")


def test_upgrade_gives_up_on_a_copy_that_does_not_end_and_with_pages_retries(desktop):
    run_setup(desktop, "/S")
    exe = install_dir(desktop) / "DeVoviza.exe"
    exe.write_bytes(exe.read_bytes() + b"an older build")
    before = exe.read_bytes()
    desktop.start(BIN_DIR / "event_holder.exe", r"Local\VeltaroNotifier")
    # Listed as it starts, the holder has made the event only once it can be set.
    wait_until(lambda: desktop.set_event(r"Local\VeltaroNotifier"), timeout=30, what="the holder's event")
    try:
        # The same upgrade with pages, side by side with the silent one: both
        # wait for the copy's whole shutdown time.
        pages = desktop.start(SETUP)
        win = _setup_window(desktop, "en")
        _next(desktop, win)
        wait_until(lambda: desktop.child(win["hwnd"], cls="Edit"), timeout=15, what="the folder page")
        _next(desktop, win)

        # The silent one then gives up.
        started = time.monotonic()
        r = desktop.wine(SETUP, "/S", timeout=300, check=False)
        assert r.returncode == 2, "aborted"
        assert time.monotonic() - started > 65, "not before the program's whole shutdown time"
        assert exe.read_bytes() == before

        # The one with pages asks; once the copy is gone, Retry goes on with
        # the upgrade, and the finish page offers to start with Windows as the
        # existing Run value says.
        box = wait_until(lambda: _retry_box(desktop), timeout=30, what="the Retry question")
        desktop.screenshot("installer-retry-en")
        assert exe.read_bytes() == before
        desktop.wine("taskkill", "/f", "/im", "event_holder.exe", check=False)
        desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDRETRY))
        _finish_upgrade(desktop, win, pages, start_with_windows=True)
        assert exe.read_bytes() == PROGRAM.read_bytes()
        assert desktop.reg_value(RUN_KEY, RUN_VALUE) == f'"{installed_program(desktop)}"'
    finally:
        desktop.wine("taskkill", "/f", "/im", "event_holder.exe", check=False)


def test_upgrade_with_pages_over_a_running_copy_keeps_start_with_windows_off(desktop):
    run_setup(desktop, "/S", "/STARTWITHWINDOWS=0")
    exe = install_dir(desktop) / "DeVoviza.exe"
    exe.write_bytes(exe.read_bytes() + b"an older build")
    seed_settings(desktop)
    old, _ = start_installed(desktop)

    pages = desktop.start(SETUP)
    win = _setup_window(desktop, "en")
    _next(desktop, win)
    wait_until(lambda: desktop.child(win["hwnd"], cls="Edit"), timeout=15, what="the folder page")
    _next(desktop, win)
    _finish_upgrade(desktop, win, pages, start_with_windows=False)
    assert old.poll() is not None, "the running copy has ended"
    assert desktop.reg_value(PROGRAM_KEYS["en"] + r"\Config", "Alert Sound") == 0, "it ended through its shutdown"
    assert exe.read_bytes() == PROGRAM.read_bytes()
    assert_installed(desktop)
    assert_settings_kept(desktop)
    assert desktop.reg_value(RUN_KEY, RUN_VALUE) is None, "the earlier choice stays"


def _retry_box(desk):
    """The installer's question about a copy that did not end."""
    for box in desk.find_windows("#32770", visible=True):
        kids = desk.children(box["hwnd"])
        if any(c["class"] == "Static" and "is still running" in c["text"] for c in kids) and \
                any(c["id"] == IDRETRY for c in kids):
            return box
    return None


def _finish_upgrade(desk, win, proc, start_with_windows):
    """On the finish page: the start-with-Windows box must show the choice
    already made; Run cleared, Finish."""
    run_box = wait_until(lambda: _checkbox(desk, win, RUN_NOW["en"]), timeout=120, what="the finish page")
    assert _checkbox(desk, win, START_WITH_WINDOWS["en"])["checked"] == int(start_with_windows)
    desk.click_window(run_box)
    wait_until(lambda: _checkbox(desk, win, RUN_NOW["en"])["checked"] == 0, timeout=10, what="Run cleared")
    _next(desk, win)
    wait_until(lambda: proc.poll() is not None, timeout=30, what="the installer ended")
    assert proc.returncode == 0


# -- uninstall ---------------------------------------------------------------------
def test_silent_uninstall_removes_the_program_and_keeps_the_settings(desktop):
    run_setup(desktop, "/S", "/STARTWITHWINDOWS=1")
    seed_settings(desktop)
    proc, _ = start_installed(desktop)

    desktop.wine(install_dir(desktop) / "uninstall.exe", "/S")
    wait_uninstaller_done(desktop)
    assert proc.poll() is not None, "the running copy has ended"
    assert_uninstalled(desktop)
    assert_settings_kept(desktop)


def test_uninstall_keeps_a_run_value_of_another_copy(desktop):
    run_setup(desktop, "/S", "/STARTWITHWINDOWS=0")
    elsewhere = r'"C:\Tools\DeVoviza.exe"'
    desktop.set_reg(RUN_KEY, RUN_VALUE, elsewhere)
    desktop.wine(install_dir(desktop) / "uninstall.exe", "/S")
    wait_uninstaller_done(desktop)
    assert not install_dir(desktop).exists()
    assert desktop.reg_value(RUN_KEY, RUN_VALUE) == elsewhere


def test_uninstall_with_pages_asks_and_removes_the_settings(desktop):
    run_setup(desktop, "/S")
    seed_settings(desktop)
    desktop.start(install_dir(desktop) / "uninstall.exe")
    win = _window(desktop, UNINSTALL_CAPTION["en"])
    desktop.screenshot("installer-uninstall-confirm-en")
    desktop.click_window(desktop.child(win["hwnd"], ctrl_id=ID_NEXT))

    question = ("Also remove the settings, the login accounts and the notification history of "
                "Veltaro7 Notifier?")
    box, _ = desktop.message_box(text=question, timeout=60)
    assert box["text"].strip() == UNINSTALL_CAPTION["en"]
    desktop.screenshot("installer-uninstall-question-en")
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDYES))

    wait_until(lambda: (b := desktop.child(win["hwnd"], ctrl_id=ID_NEXT)) and b["enabled"] and b["text"] == "&Close",
               timeout=60, what="the uninstaller finished")
    desktop.click_window(desktop.child(win["hwnd"], ctrl_id=ID_NEXT))
    wait_uninstaller_done(desktop)
    assert_uninstalled(desktop)
    for key in PROGRAM_KEYS.values():
        assert desktop.wine("reg", "query", key, check=False).returncode != 0, key
    assert not desktop.data_folder.exists()


# -- the pages -----------------------------------------------------------------
def _window(desk, caption, timeout=60):
    """The installer's or uninstaller's window (NSIS may end its caption with a space)."""
    return wait_until(lambda: next((w for w in desk.find_windows("#32770", visible=True)
                                    if w["text"].strip() == caption), None), timeout=timeout, what=caption)


def _setup_window(desk, lang):
    return _window(desk, SETUP_CAPTION[lang])


def _next(desk, win):
    button = desk.child(win["hwnd"], ctrl_id=ID_NEXT)
    desk.click_window(button)
    return button["text"]


def _checkbox(desk, win, text):
    return desk.child(win["hwnd"], cls="Button", text=text)


def _install_with_pages(desk, lang, keep_start_with_windows):
    proc = desk.start(SETUP)
    win = _setup_window(desk, lang)
    desk.screenshot(f"installer-welcome-{lang}")
    _next(desk, win)
    folder = wait_until(lambda: desk.child(win["hwnd"], cls="Edit"), timeout=15, what="the folder page")
    assert folder["text"] == windows_install_dir(desk)
    desk.screenshot(f"installer-folder-{lang}")
    _next(desk, win)

    run_box = wait_until(lambda: _checkbox(desk, win, RUN_NOW[lang]), timeout=120, what="the finish page")
    start_box = _checkbox(desk, win, START_WITH_WINDOWS[lang])
    assert start_box and start_box["checked"] == 1, "on by default for a first install"
    desk.screenshot(f"installer-finish-{lang}")

    desk.click_window(run_box)
    wait_until(lambda: _checkbox(desk, win, RUN_NOW[lang])["checked"] == 0, timeout=10, what="Run cleared")
    if not keep_start_with_windows:
        desk.click_window(start_box)
        wait_until(lambda: _checkbox(desk, win, START_WITH_WINDOWS[lang])["checked"] == 0, timeout=10,
                   what="start with Windows cleared")
    _next(desk, win)
    wait_until(lambda: proc.poll() is not None, timeout=30, what="the installer ended")
    assert proc.returncode == 0


@pytest.mark.parametrize("keep", [True, False], ids=["start-with-windows", "not"])
def test_install_with_pages_in_english(desktop, keep):
    _install_with_pages(desktop, "en", keep)
    assert_installed(desktop, "en")
    assert desktop.reg_value(RUN_KEY, RUN_VALUE) == (f'"{installed_program(desktop)}"' if keep else None)
    assert not program_pids(desktop)


def test_install_with_pages_in_korean(desktop_ko):
    _install_with_pages(desktop_ko, "ko", keep_start_with_windows=False)
    assert_installed(desktop_ko, "ko")
    assert desktop_ko.reg_value(RUN_KEY, RUN_VALUE) is None
    # The uninstaller finds the shortcut by its Korean name too.
    desktop_ko.wine(install_dir(desktop_ko) / "uninstall.exe", "/S")
    wait_uninstaller_done(desktop_ko)
    assert_uninstalled(desktop_ko)


def test_cancelled_install_leaves_nothing(desktop):
    proc = desktop.start(SETUP)
    win = _setup_window(desktop, "en")
    _next(desktop, win)
    wait_until(lambda: desktop.child(win["hwnd"], cls="Edit"), timeout=15, what="the folder page")
    desktop.click_window(desktop.child(win["hwnd"], ctrl_id=ID_CANCEL))
    box, _ = desktop.message_box(title=SETUP_CAPTION["en"], timeout=30)
    desktop.screenshot("installer-cancel-en")
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDYES))
    wait_until(lambda: proc.poll() is not None, timeout=30, what="the installer ended")
    assert not install_dir(desktop).exists()
    assert desktop.wine("reg", "query", UNINSTALL_KEY, check=False).returncode != 0
    assert desktop.reg_value(RUN_KEY, RUN_VALUE) is None
