"""The "Recent notifications" window: what was announced, in its own words and
in the interface language, reached from the "New notification" dialog and the
tray menu; a double-click on a row opens that kind's page of the row's
account, signed on; the list outlasts a restart and Clear empties it after
asking; at 150 % it is drawn larger and keeps its size in 96-DPI pixels."""
import re
import urllib.parse

import pytest

import uitexts
from harness import (ID_NEW_NOTIFICATION, IDYES, PROGRAM_KEYS, SKIN_H, TITLE, TRAY_MENU, WineDesktop, choose, seed,
                     shown_menu, shown_popup, start_with_sheet, wait_hidden, wait_until)

KIM, LEE, PASSWORD = "kim@corp.example", "lee@corp.example", "Pa55word!"
ID_RECENT_NOTIFICATIONS = 32795
IDC_RECENT, IDC_RECENT_SEARCH, IDC_RECENT_LIST, IDC_RECENT_CLEAR = 1062, 1063, 1064, 1065
# Three mails for kim and an article for lee, in the words of each language's users.
MAILS = {"en": [("Lee Minho", "Lunch"), ("Park Jisu", "Budget"), ("Choi Yuna", "Minutes")],
         "ko": [("이민호", "점심"), ("박지수", "예산"), ("최유나", "회의록")]}
ARTICLE = {"en": ("Travel", "Jung"), "ko": ("여행", "정하늘")}


def recent_caption(lang):
    return uitexts.dialog_caption(lang, "IDD_RECENT")


def words(lang, first, second):
    return uitexts.string(lang, "IDS_RECENT_WORDS") % (first, second)


def kind(lang, name):
    return uitexts.string(lang, f"IDS_KIND_{name}")


def recent_file_items(desk):
    path = desk.data_folder / "RecentNotifications.txt"
    return path.read_text(encoding="utf-8").splitlines()[1:] if path.exists() else []


def rows(desk, dialog):
    return desk.child(dialog["hwnd"], ctrl_id=IDC_RECENT_LIST)["rows"]


def close_popups(desk, count, dpi=96):
    """The popups of the first check, one after the other, so none covers the
    window: each fully out (its skin's size at the DPI), then its close box."""
    def scaled(value):
        return (value * dpi + 48) // 96

    def full():
        p = shown_popup(desk)
        return p if p and p["rect"][3] - p["rect"][1] == scaled(SKIN_H) else None

    for _ in range(count):
        left, top, right, bottom = wait_until(full, timeout=60, what="the popup fully out")["rect"]
        desk.click(right - scaled(10), top + scaled(10))
        wait_hidden(desk)


def test_recent_lists_the_items_in_their_words_and_a_double_click_opens_the_rows_page(desk, sim, browsers):
    lang = desk.lang
    for user in (KIM, LEE):
        sim.add_account(user, PASSWORD)
    for sender, subject in MAILS[lang]:
        sim.add_item(KIM, "mail", from_=sender, subject=subject)
    board, writer = ARTICLE[lang]
    sim.add_item(LEE, "board", bname=board, writer=writer)
    seed(desk, sim, [(KIM, PASSWORD, True), (LEE, PASSWORD, True)], lang=lang)
    proc, sheet = start_with_sheet(desk)
    wait_until(lambda: len(recent_file_items(desk)) == 4, timeout=60, what="four items kept")
    close_popups(desk, 2)

    # With two accounts "New notification" is a dialog; its "Recent..." opens the window.
    desk.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    summary = desk.wait_window("#32770", uitexts.dialog_caption(lang, "IDD_SUMMARY"), visible=True, timeout=20)
    desk.click_window(desk.child(summary["hwnd"], ctrl_id=IDC_RECENT))
    dialog = desk.wait_window("#32770", recent_caption(lang), visible=True, timeout=20)
    shown = rows(desk, dialog)
    assert all(re.fullmatch(r"\d\d:\d\d", row[0]) for row in shown), shown  # today's: the time alone
    # lee's answer came last: his article first.
    assert shown[0][1:] == [LEE, kind(lang, "ARTICLE"), words(lang, board, writer)]
    assert sorted(row[1:] for row in shown[1:]) == sorted(
        [KIM, kind(lang, "MAIL"), words(lang, sender, subject)] for sender, subject in MAILS[lang])
    desk.move_pointer(640, 790)
    desk.screenshot(f"recent-{lang}")

    # A second open only brings the window forward.
    desk.command(sheet["hwnd"], ID_RECENT_NOTIFICATIONS)
    wait_until(lambda: len(desk.find_windows("#32770", recent_caption(lang), visible=True)) == 1, timeout=5,
               what="one window")

    # The search as it is typed: lee's rows only.
    desk.click_window(desk.child(dialog["hwnd"], ctrl_id=IDC_RECENT_SEARCH))
    desk.type_text("lee@")
    wait_until(lambda: len(rows(desk, dialog)) == 1, timeout=10, what="the search's one row")
    listview = desk.child(dialog["hwnd"], ctrl_id=IDC_RECENT_LIST)
    left, top, right, bottom = listview["rect"]
    desk.move_pointer(left + 40, top + 30)  # the first row, just under the header
    desk.xdotool("click", "--repeat", 2, "--delay", 80, 1)
    [args] = browsers.wait_program(1)
    address = urllib.parse.urlsplit(args[0])
    assert (address.scheme, address.netloc, address.path) == (
        *urllib.parse.urlsplit(sim.url)[:2], "/External/Redirect.ashx")
    query = urllib.parse.parse_qs(address.query)
    assert query["ReturnUrl"] == ["~/Board/Default.aspx"]
    assert sim.decrypt(query["auth"][0]).split("|")[1] == LEE
    assert desk.info(dialog["hwnd"])["visible"]  # the window stays


def test_the_list_outlasts_a_restart_and_clear_empties_it_after_asking(desktop, sim):
    sim.add_account(KIM, PASSWORD)
    sim.add_item(KIM, "mail", from_="Lee Minho", subject="Lunch")
    sim.add_item(KIM, "board", bname="Travel", writer="Jung")
    seed(desktop, sim, [(KIM, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    wait_until(lambda: len(recent_file_items(desktop)) == 2, timeout=60, what="two items kept")
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")

    proc, sheet = start_with_sheet(desktop)
    menu_rows, menu_win = shown_menu(desktop, TRAY_MENU["en"])
    choose(desktop, menu_win, menu_rows[ID_RECENT_NOTIFICATIONS])
    dialog = desktop.wait_window("#32770", recent_caption("en"), visible=True, timeout=20)
    assert [row[1:] for row in rows(desktop, dialog)] == [
        [KIM, "Article", "Travel — Jung"], [KIM, "Mail", "Lee Minho — Lunch"]]

    desktop.click_window(desktop.child(dialog["hwnd"], ctrl_id=IDC_RECENT_CLEAR))
    box, texts = desktop.message_box(uitexts.string("en", "IDS_ASK_CLEAR_RECENT"), title=TITLE["en"], timeout=15)
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDYES))
    wait_until(lambda: rows(desktop, dialog) == [], timeout=10, what="the list emptied")
    assert desktop.child(dialog["hwnd"], ctrl_id=IDC_RECENT_CLEAR)["enabled"] is False
    assert recent_file_items(desktop) == []


@pytest.fixture(scope="module")
def desktop_144():
    """An English desktop at 144 DPI (150 %), made when first asked for."""
    desk = WineDesktop("en", prefix="e2e-recent-dpi144-en", copy_of="e2e-en")
    try:
        desk.set_reg(r"HKCU\Control Panel\Desktop", "LogPixels", 144)
        desk.kill_all()  # the DPI is read when the wineserver starts
        desk._start_shell()
        desk.settle()
        yield desk
    finally:
        desk.close()


def test_at_150_percent_the_window_is_larger_and_keeps_its_size_in_96_dpi_pixels(desktop_144, sim):
    desk = desktop_144
    sim.add_account(KIM, PASSWORD)
    sim.add_item(KIM, "mail", from_="Lee Minho", subject="Lunch with the design team")
    sim.add_item(KIM, "calendar", subject="Budget review")
    seed(desk, sim, [(KIM, PASSWORD, True)])
    proc, sheet = start_with_sheet(desk)
    wait_until(lambda: len(recent_file_items(desk)) == 2, timeout=60, what="two items kept")
    close_popups(desk, 2, dpi=144)
    desk.command(sheet["hwnd"], ID_RECENT_NOTIFICATIONS)
    dialog = desk.wait_window("#32770", recent_caption("en"), visible=True, timeout=20)
    assert [row[2:] for row in rows(desk, dialog)] == [["Appointment", "Budget review"],
                                                        ["Mail", "Lee Minho — Lunch with the design team"]]
    desk.move_pointer(640, 790)
    desk.screenshot("recent-144-en")
    left, top, right, bottom = dialog["rect"]
    desk.post(dialog["hwnd"], 0x0111, 2, 0)  # Close
    wait_until(lambda: not desk.find_windows("#32770", recent_caption("en"), visible=True), timeout=10,
               what="the window closed")
    key = PROGRAM_KEYS["en"] + r"\Recent"
    # 440 dialog units are far wider than 660 pixels at 144 DPI; stored as at 96.
    assert right - left > 900
    assert abs(desk.reg_value(key, "Width") - (right - left) * 96 // 144) <= 1
    assert abs(desk.reg_value(key, "Height") - (bottom - top) * 96 // 144) <= 1
