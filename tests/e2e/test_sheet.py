"""The options sheet, the tray icon and its menu, and the ways the program ends."""
import time

import harness
import uitexts
from harness import (ID_EXIT, ID_OPTIONS, IDCANCEL, IDNO, IDOK, IDYES, PROGRAM, PROGRAM_KEY, SC_CLOSE, SHEET_TITLE,
                     TITLE, TRAY_MENU, WM_SYSCOMMAND, choose, program_pids, start_with_sheet, wait_until)

CONFIG_KEY = PROGRAM_KEY + r"\Config"
SHEET = SHEET_TITLE["en"]


def wait_exit(proc, timeout=60):
    wait_until(lambda: proc.poll() is not None, timeout=timeout, what="program exit")


def shown_menu(desk, lang):
    return harness.shown_menu(desk, TRAY_MENU[lang])


def test_first_start_shows_the_connect_page_with_defaults_and_the_tray_icon(desktop):
    proc, sheet = start_with_sheet(desktop)
    kids = desktop.children(sheet["hwnd"])
    page = next(c for c in kids if c["class"] == "#32770" and c["visible"])
    assert page["text"] == uitexts.dialog_caption("en", "IDD_PAGE_CONNECT")
    assert desktop.child(sheet["hwnd"], ctrl_id=IDOK)["text"] == "OK"
    assert desktop.child(sheet["hwnd"], ctrl_id=IDCANCEL)["text"] == uitexts.string("en", "IDS_EXIT_BUTTON")
    # No Apply and no Help button.
    assert not [c for c in kids if c["class"] == "Button" and c["visible"] and c["id"] in (0x3021, 9)]
    for ctrl in (1002, 1003, 1004):  # address, e-mail, password start empty
        assert desktop.child(page["hwnd"], ctrl_id=ctrl)["text"] == ""
    assert desktop.tray_tooltip() == TITLE["en"]
    desktop.screenshot("sheet-en")

    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_exit(proc)


def test_options_is_greyed_while_the_sheet_is_shown_and_brings_it_back(desktop):
    proc, sheet = start_with_sheet(desktop)
    rows, menu_win = shown_menu(desktop, "en")
    assert rows[ID_OPTIONS]["grayed"]
    assert not any(r["grayed"] for i, r in rows.items() if i != ID_OPTIONS)
    desktop.key("Escape")
    wait_until(lambda: not desktop.find_windows("#32768", visible=True), timeout=10, what="menu closed")

    desktop.click_window(desktop.child(sheet["hwnd"], ctrl_id=IDOK))  # OK hides the sheet to the tray
    wait_until(lambda: not desktop.find_windows("#32770", SHEET, visible=True), timeout=10,
               what="sheet hidden")
    assert desktop.find_windows("#32770", SHEET, deep=True), "the sheet lives on, parked"
    assert proc.poll() is None

    rows, menu_win = shown_menu(desktop, "en")
    assert not rows[ID_OPTIONS]["grayed"]
    choose(desktop, menu_win, rows[ID_OPTIONS])
    desktop.wait_window("#32770", SHEET, timeout=10, visible=True)
    assert proc.poll() is None
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_exit(proc)


def test_tray_exit_ends_without_a_question_and_stores_in_tray(desktop):
    started = time.monotonic()
    proc, sheet = start_with_sheet(desktop)
    # OK stores the empty Connect page as an account without a password; the
    # first check (3 s after the start) would warn of it while the menu is open.
    # OK once it has begun (the icon turns), or surely over on a slow start.
    resting = harness.tray_icon_pixels(desktop)
    wait_until(lambda: harness.tray_icon_pixels(desktop) != resting or time.monotonic() > started + 8, timeout=30,
               interval=0.2, what="the first check begun")
    desktop.click_window(desktop.child(sheet["hwnd"], ctrl_id=IDOK))
    wait_until(lambda: not desktop.find_windows("#32770", SHEET, visible=True), timeout=10,
               what="sheet hidden")
    rows, menu_win = shown_menu(desktop, "en")
    choose(desktop, menu_win, rows[ID_EXIT])
    wait_exit(proc)
    assert desktop.reg_value(CONFIG_KEY, "InTray") == 1
    assert desktop.reg_value(CONFIG_KEY, "Check Interval") is not None


def test_exit_button_asks_and_only_yes_ends(desktop):
    proc, sheet = start_with_sheet(desktop)
    ask = uitexts.string("en", "IDS_ASK_EXIT")

    desktop.click_window(desktop.child(sheet["hwnd"], ctrl_id=IDCANCEL))
    box, _ = desktop.message_box(ask)
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDNO))
    wait_until(lambda: not desktop.find_windows("#32770", SHEET, visible=True)[1:], timeout=10,
               what="box closed")
    assert proc.poll() is None

    desktop.post(sheet["hwnd"], WM_SYSCOMMAND, SC_CLOSE, 0)  # the close box asks the same
    box, _ = desktop.message_box(ask)
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDCANCEL))
    wait_until(lambda: not desktop.find_windows("#32770", SHEET, visible=True)[1:], timeout=10,
               what="box closed")
    assert proc.poll() is None

    desktop.key("Escape")  # Escape on the sheet is the Exit button
    box, _ = desktop.message_box(ask)
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDYES))
    wait_exit(proc)
    assert desktop.reg_value(CONFIG_KEY, "InTray") == 0


def test_a_second_copy_shows_the_notice_and_ends(desktop):
    first, sheet = start_with_sheet(desktop)
    second = desktop.start(PROGRAM)
    box, texts = desktop.message_box(uitexts.string("en", "IDS_ALREADY_RUNNING"), title=TITLE["en"])
    assert box["pid"] != sheet["pid"]
    assert sorted(program_pids(desktop)) == sorted([sheet["pid"], box["pid"]]), "the second copy shows it"
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDOK))
    wait_exit(second)
    assert first.poll() is None
    assert desktop.find_windows("#32770", SHEET, visible=True)[0]["hwnd"] == sheet["hwnd"]
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_exit(first)


def test_the_named_event_ends_the_program_with_its_settings_saved(desktop):
    proc, sheet = start_with_sheet(desktop)
    desktop.click_window(desktop.child(sheet["hwnd"], ctrl_id=IDOK))  # in the tray: InTray becomes 1
    wait_until(lambda: not desktop.find_windows("#32770", SHEET, visible=True), timeout=10,
               what="sheet hidden")
    assert desktop.reg_value(CONFIG_KEY, "InTray") is None  # nothing saved yet

    assert desktop.set_event(r"Local\VeltaroNotifier")
    # The sheet's timer looks at the event every second, at most every 5.
    wait_until(lambda: not desktop.find_windows("#32770", SHEET, deep=True), timeout=5,
               what="the sheet gone")
    wait_exit(proc)
    assert desktop.reg_value(CONFIG_KEY, "InTray") == 1
    assert not desktop.find_windows("#32770", SHEET, visible=True), "no question was asked"

    # The event went with the program: a new copy starts normally and shows only the icon.
    proc2 = desktop.start(PROGRAM)
    desktop.wait_window("#32770", SHEET, timeout=60, deep=True)
    assert not desktop.find_windows("#32770", SHEET, visible=True)
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_exit(proc2)


def test_korean_interface(desktop_ko):
    proc, sheet = start_with_sheet(desktop_ko)
    page = next(c for c in desktop_ko.children(sheet["hwnd"]) if c["class"] == "#32770" and c["visible"])
    assert page["text"] == uitexts.dialog_caption("ko", "IDD_PAGE_CONNECT")
    assert desktop_ko.child(sheet["hwnd"], ctrl_id=IDCANCEL)["text"] == uitexts.string("ko", "IDS_EXIT_BUTTON")
    assert desktop_ko.tray_tooltip() == TITLE["ko"]
    desktop_ko.screenshot("sheet-ko")

    rows, menu_win = shown_menu(desktop_ko, "ko")
    assert rows[ID_OPTIONS]["grayed"]
    desktop_ko.screenshot("menu-ko")
    choose(desktop_ko, menu_win, rows[ID_EXIT])
    wait_exit(proc)
