"""Nothing missed. The "Recent notifications" window: what was announced, in
its own words and in the interface language, reached from the "New
notification" dialog and the tray menu; a double-click on a row opens that
kind's page of the row's account, signed on; the list outlasts a restart and
Clear empties it after asking; at 150 % it is drawn larger and keeps its size
in 96-DPI pixels, as "New notification" does. A muted account is counted and listed, never shown or
heard; the popup for two mails names both senders once the Notification
page's option is on, and is today's text while it is off."""
import re
import urllib.parse

import pytest

import uitexts
from harness import (ID_CHECK_NOW, ID_NEW_NOTIFICATION, IDOK, IDYES, PAGE_ALERT, PROGRAM_KEYS, SKIN_H, TITLE, TRAY_MENU,
                     WineDesktop, choose, click_close_box, import_reg, quiet_for, seed, shown_menu, shown_popup, start_with_sheet,
                     show_page, summaries, wait_full, wait_hidden, wait_until)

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


@pytest.fixture(scope="module", params=["en", "ko"])
def desktop_144(request):
    """A desktop at 144 DPI (150 %) in each language, made when first asked for."""
    lang = request.param
    desk = WineDesktop(lang, prefix=f"e2e-recent-dpi144-{lang}", copy_of=f"e2e-{lang}")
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
    lang = desk.lang
    sender, subject = MAILS[lang][0][0], {"en": "Lunch with the design team", "ko": "디자인 팀과 점심"}[lang]
    appointment = {"en": "Budget review", "ko": "예산 검토"}[lang]
    # Two accounts: "New notification" then opens its dialog, not a popup.
    sim.add_account(KIM, PASSWORD)
    sim.add_account(LEE, PASSWORD)
    sim.add_item(KIM, "mail", from_=sender, subject=subject)
    sim.add_item(KIM, "calendar", subject=appointment)
    seed(desk, sim, [(KIM, PASSWORD, True), (LEE, PASSWORD, True)], lang=lang)
    proc, sheet = start_with_sheet(desk)
    wait_until(lambda: len(recent_file_items(desk)) == 2, timeout=60, what="two items kept")
    close_popups(desk, 2, dpi=144)
    desk.command(sheet["hwnd"], ID_RECENT_NOTIFICATIONS)
    dialog = desk.wait_window("#32770", recent_caption(lang), visible=True, timeout=20)
    assert [row[2:] for row in rows(desk, dialog)] == [[kind(lang, "APPOINTMENT"), appointment],
                                                        [kind(lang, "MAIL"), words(lang, sender, subject)]]
    desk.move_pointer(640, 790)
    desk.screenshot(f"recent-144-{lang}")
    left, top, right, bottom = dialog["rect"]
    desk.post(dialog["hwnd"], 0x0111, 2, 0)  # Close
    wait_until(lambda: not desk.find_windows("#32770", recent_caption(lang), visible=True), timeout=10,
               what="the window closed")
    key = PROGRAM_KEYS[lang] + r"\Recent"
    # 440 dialog units are far wider than 660 pixels at 144 DPI; stored as at 96.
    assert right - left > 900
    assert abs(desk.reg_value(key, "Width") - (right - left) * 96 // 144) <= 1
    assert abs(desk.reg_value(key, "Height") - (bottom - top) * 96 // 144) <= 1

    # "New notification" keeps its size the same way.
    desk.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    caption = uitexts.dialog_caption(lang, "IDD_SUMMARY")
    summary = desk.wait_window("#32770", caption, visible=True, timeout=20)
    wait_until(lambda: len(desk.child(summary["hwnd"], ctrl_id=1015)["rows"]) == 2, timeout=10, what="two rows")
    desk.screenshot(f"summary-144-{lang}")
    left, top, right, bottom = summary["rect"]
    desk.post(summary["hwnd"], 0x0111, 2, 0)  # Close
    wait_until(lambda: not desk.find_windows("#32770", caption, visible=True), timeout=10, what="the dialog closed")
    assert right - left > 900
    key = PROGRAM_KEYS[lang] + r"\Summary"
    assert abs(desk.reg_value(key, "Width") - (right - left) * 96 // 144) <= 1
    assert abs(desk.reg_value(key, "Height") - (bottom - top) * 96 // 144) <= 1


def test_a_muted_account_is_counted_and_listed_with_no_popup_or_sound(desktop, sim, sound):
    sim.add_account(KIM, PASSWORD)
    sim.add_account(LEE, PASSWORD)
    for sender, subject in MAILS["en"][:2]:
        sim.add_item(KIM, "mail", from_=sender, subject=subject)
    sim.add_item(LEE, "mail", from_="Han Seri", subject="Agenda")
    seed(desktop, sim, [(KIM, PASSWORD, True), (LEE, PASSWORD, True)])
    # kim muted, as the account dialog stores it.
    import_reg(desktop, {"Config": ['"Alert Sound"=dword:00000001'],
                         "user00": ['"Mute"=dword:00000001', f'"Rules For"="{KIM}|{sim.url}"']})
    proc, sheet = start_with_sheet(desktop)
    wait_until(lambda: len(recent_file_items(desktop)) == 3, timeout=60, what="three items kept")
    # lee's one popup and its sound; none of kim's after it, at the popups' pace.
    popup = wait_full(desktop, timeout=30)
    assert popup["text"] == f"[{LEE}]\nA new mail has arrived from Han Seri."
    click_close_box(desktop, popup)
    wait_hidden(desktop)
    quiet_for(6, lambda: shown_popup(desktop))
    assert sound.opens() == 1

    desktop.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    summary = desktop.wait_window("#32770", uitexts.dialog_caption("en", "IDD_SUMMARY"), visible=True, timeout=20)
    counts = wait_until(lambda: (r := desktop.child(summary["hwnd"], ctrl_id=1015)["rows"]) and len(r) == 2 and r,
                        timeout=10, what="both accounts counted")
    assert [row[:2] for row in counts] == [[KIM, "2"], [LEE, "1"]]
    desktop.click_window(desktop.child(summary["hwnd"], ctrl_id=IDC_RECENT))
    dialog = desktop.wait_window("#32770", recent_caption("en"), visible=True, timeout=20)
    assert sorted(row[1] for row in rows(desktop, dialog)) == [KIM, KIM, LEE]
    assert sound.opens() == 1


def test_the_popup_for_two_mails_names_both_senders_once_the_option_is_on(desk, sim):
    lang = desk.lang
    sim.add_account(KIM, PASSWORD)
    for sender, subject in MAILS[lang][:2]:
        sim.add_item(KIM, "mail", from_=sender, subject=subject)
    seed(desk, sim, [(KIM, PASSWORD, True)], lang=lang)
    proc, sheet = start_with_sheet(desk)
    count_line = uitexts.string(lang, "IDS_MAIL_COUNT").replace("%s", KIM).replace("%d", "2")
    # Off by default: today's text.
    popup = wait_full(desk, timeout=60)
    assert popup["text"] == count_line
    click_close_box(desk, popup)
    wait_hidden(desk)

    # On, from the Notification page; the next two mails are named, the first sent first.
    page = show_page(desk, sheet, PAGE_ALERT)
    box = desk.child(page["hwnd"], ctrl_id=1076)
    assert box["checked"] == 0
    desk.click_window(box)
    wait_until(lambda: desk.child(page["hwnd"], ctrl_id=1076)["checked"] == 1, timeout=10, what="the option on")
    desk.command(sheet["hwnd"], IDOK)
    wait_until(lambda: desk.reg_value(PROGRAM_KEYS[lang] + r"\Config", "Show Details") == 1, timeout=15,
               what="the option stored")
    for sender, subject in MAILS[lang][2:] + [(MAILS[lang][0][0], "x" * 30 + " " + "y" * 30)]:
        sim.add_item(KIM, "mail", from_=sender, subject=subject)
    asked = len(summaries(sim))
    desk.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the check")
    popup = wait_full(desk, timeout=60)
    third, last = MAILS[lang][2], MAILS[lang][0][0]
    assert popup["text"] == "\n".join([count_line, f"{third[0]} - {third[1]}", f"{last} - {'x' * 30} {'y' * 30}"])
    desk.move_pointer(640, 300)
    desk.screenshot(f"popup-two-mails-{lang}")

