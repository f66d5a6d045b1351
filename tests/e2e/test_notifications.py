"""The road of a notification: from the simulator's summary to the popup above
the taskbar, a click on it, the browser and the signed-on page; the "New
notification" command and dialog; the tooltip; and that showing many popups
leaks nothing."""
import http.cookiejar
import json
import time
import urllib.parse
import urllib.request

import uitexts
from harness import (BIN_DIR, ID_CHECK_NOW, ID_NEW_NOTIFICATION, SKIN_H, SKIN_W, TITLE, click_body,
                     click_close_box, notification_gap, popup_drawing, quiet_for, seed, shown_popup, start_with_sheet,
                     summaries, wait_full, wait_hidden, wait_popup, wait_until, icon_at_rest)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
OTHER = "lee@corp.example"
WM_NOTIFIER_CLICKED = 0x047B
ROLE_SYSTEM_ALERT = 8

NEW_NOTIFICATION_DIALOG = uitexts.dialog_caption("en", "IDD_SUMMARY")


def test_three_new_mails_slide_out_once_and_the_close_box_opens_nothing(desktop, sim, browsers):
    sim.add_account(USER, PASSWORD)
    for n in range(3):
        sim.add_item(USER, "mail", from_=f"Sender {n}", subject=f"Subject {n}")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)

    popup = wait_popup(desktop, f"[{USER}]\n3 mails have arrived.")
    first_seen = time.monotonic()
    popup = wait_full(desktop)
    # Nominally 0.7 s of 10 ms steps; the polling itself takes a while.
    assert time.monotonic() - first_seen < 3
    tb_left, tb_top, tb_right, tb_bottom = desktop.wait_window("Shell_TrayWnd")["rect"]
    assert popup["rect"] == [tb_right - SKIN_W, tb_top - SKIN_H, tb_right, tb_top]
    desktop.screenshot("popup-en")

    click_close_box(desktop, popup)
    wait_hidden(desktop)
    quiet_for(3, lambda: browsers.program_addresses() or browsers.system_addresses())

    # The same answer again announces nothing.
    asked = len(summaries(sim))
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the second summary request")
    quiet_for(3, lambda: shown_popup(desktop))


def test_one_new_mail_names_its_sender_and_a_click_signs_on_to_the_mail_page(desktop, sim, browsers):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Lee Minho", subject="Lunch")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    start_with_sheet(desktop)
    popup = wait_full(desktop, timeout=60)
    assert popup["text"] == f"[{USER}]\nA new mail has arrived from Lee Minho."
    # What a screen reader hears, asked from another process, while the focus stays.
    assert desktop.ctl("accessible", popup["hwnd"]) == {"name": popup["text"], "role": ROLE_SYSTEM_ALERT}
    assert (desktop.ctl("foreground") or {}).get("hwnd") != popup["hwnd"]

    click_body(desktop, popup)
    wait_hidden(desktop)
    [args] = browsers.wait_program(1)
    assert len(args) == 1
    address = args[0]
    assert address.startswith(sim.url + "/External/Redirect.ashx?")
    assert "ReturnUrl=~%2fMail%2fDefault.aspx" in address
    assert browsers.system_addresses() == []

    # Following it as a browser would: signed in, on the mail page.
    opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
    with opener.open(address, timeout=30) as page:
        assert urllib.parse.urlsplit(page.geturl()).path == "/Mail/Default.aspx"
        body = page.read().decode("utf-8")
    assert f"Signed in as {USER}" in body


def test_mail_and_appointment_show_five_seconds_apart_mail_first(desktop, sim, browsers):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="A")
    sim.add_item(USER, "mail", from_="B")
    sim.add_item(USER, "calendar", subject="Budget review")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    start_with_sheet(desktop)
    wait_popup(desktop, f"[{USER}]\n2 mails have arrived.")
    wait_popup(desktop, f"[{USER}]\nNew appointment - 'Budget review'", timeout=20)
    # The program's own stamps: the pace and its timer's tolerance of a tenth.
    gap = notification_gap(desktop, ": mail, 2", ": appointment, 1")
    assert 4.9 <= gap <= 5.5 + 1, gap


def test_an_error_answer_names_the_account_and_the_message(desktop, sim, browsers):
    sim.add_account(USER, "another password")
    sim.add_item(USER, "mail", from_="A")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    start_with_sheet(desktop)
    box, statics = desktop.message_box(f"[{USER}] The e-mail address or the password is incorrect.",
                                       title=TITLE["en"], timeout=60)
    # The box comes with the answer; a popup would come with the queue's next
    # step, 0.2 s later, and the check ends 1.5 s after both.
    wait_until(lambda: icon_at_rest(desktop), timeout=15, interval=0.3, what="the check ended")
    assert shown_popup(desktop) is None


def test_the_default_browser_choice_opens_through_the_system_handler(desktop, sim, browsers):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "calendar", subject="Standup")
    seed(desktop, sim, [(USER, PASSWORD, True)], browser="Default")
    start_with_sheet(desktop)
    popup = wait_full(desktop, timeout=60)
    click_body(desktop, popup)
    [address] = browsers.wait_system(1)
    assert address.startswith(sim.url + "/External/Redirect.ashx?")
    assert "ReturnUrl=~%2fCalendar%2fDefault.aspx" in address
    assert browsers.program_addresses() == []


def test_new_notification_with_one_account_shows_its_counts_once_and_the_tooltip_has_them(desktop, sim, browsers):
    sim.add_account(USER, PASSWORD)
    for n in range(3):
        sim.add_item(USER, "mail", from_=f"S{n}")
    sim.add_item(USER, "board", bname="Notices", writer="Park")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    popup = wait_popup(desktop, f"[{USER}]\n3 mails have arrived.")
    summary = f"[{USER}]\nNew approval: 0\nNew mail: 3\nNew appointment: 0\nNew article 1"
    assert desktop.tray_tooltip() == summary
    # Let the article's popup follow, then close it.
    popup = wait_until(lambda: (p := shown_popup(desktop)) and p["text"].startswith(f"[{USER}]\n'Notices'") and p,
                       timeout=20, what="the article popup")
    click_close_box(desktop, wait_full(desktop))
    wait_hidden(desktop)

    desktop.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    desktop.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    popup = wait_popup(desktop, summary, timeout=5)
    click_close_box(desktop, wait_full(desktop))
    wait_hidden(desktop)
    # A second summary would follow one queue period (5 s) later.
    quiet_for(7, lambda: shown_popup(desktop))


def test_new_notification_with_two_accounts_opens_the_dialog_and_go_to_opens_the_first(desktop, sim, browsers):
    sim.add_account(USER, PASSWORD)
    sim.add_account(OTHER, PASSWORD)
    seed(desktop, sim, [(USER, PASSWORD, True), (OTHER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    wait_until(lambda: len(summaries(sim)) >= 2, timeout=30, what="both accounts' first check")
    desktop.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    dialog = desktop.wait_window("#32770", NEW_NOTIFICATION_DIALOG, visible=True, timeout=20)
    listview = desktop.child(dialog["hwnd"], ctrl_id=1015)
    LVM_GETITEMCOUNT = 0x1004
    assert desktop.ctl("send", listview["hwnd"], LVM_GETITEMCOUNT, 0, 0) == 2
    assert desktop.child(dialog["hwnd"], ctrl_id=1016)["enabled"] is False
    desktop.screenshot("summary-dialog-en")

    # The first row, just under the header.
    left, top, right, bottom = listview["rect"]
    desktop.click(left + 40, top + 30)
    goto = wait_until(lambda: (b := desktop.child(dialog["hwnd"], ctrl_id=1016)) and b["enabled"] and b,
                      timeout=10, what="Go to enabled")
    desktop.click_window(goto)
    [args] = browsers.wait_program(1)
    address = args[0]
    assert "ReturnUrl=~%2fDefault.aspx" in address
    token = urllib.parse.parse_qs(urllib.parse.urlsplit(address).query)["auth"][0]
    assert sim.decrypt(token).split("|")[1] == USER
    # A second "New notification" only brings the open dialog forward.
    desktop.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    quiet_for(2, lambda: len(desktop.find_windows("#32770", NEW_NOTIFICATION_DIALOG, visible=True)) != 1)


def test_korean_popup(desktop_ko, sim):
    desk = desktop_ko
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="이영희")
    seed(desk, sim, [(USER, PASSWORD, True)], lang="ko")
    start_with_sheet(desk)
    popup = wait_full(desk, timeout=60)
    assert popup["text"] == f"[{USER}]\n이영희로부터 새 메일이 도착했습니다."
    desk.screenshot("popup-ko")


def test_fifty_popups_shown_and_closed_leak_no_objects(desktop, sim, browsers):
    sim.add_account(USER, PASSWORD)
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    wait_until(lambda: summaries(sim), timeout=30, what="the first check")
    # Counted once the check is over: its turning icon has pictures of its own.
    wait_until(lambda: icon_at_rest(desktop), timeout=15, interval=0.3, what="the first check ended")
    cycler = BIN_DIR / "popup_cycler.exe"

    def cycle(n):
        out = desktop.wine(cycler, n, sheet["hwnd"], timeout=600)
        assert json.loads(out.stdout.strip().splitlines()[-1]) == {"cycles": n}

    cycle(5)  # first use of fonts, timers and paint code
    before = desktop.ctl("resources", sheet["pid"])
    assert before["gdi"] > 0  # the table was read
    cycle(50)
    after = desktop.ctl("resources", sheet["pid"])
    assert after["gdi"] == before["gdi"]
    assert after["user"] == before["user"]
    assert after["handles"] == before["handles"]


# Two hundred characters of subject, in each language.
LONG_SUBJECTS = {
    "en": ("Revised budget for the regional sales offices in the second half of the year, with travel, training, "
           "new laptops for the field staff and the cost estimates of three suppliers attached for a comparison")[:200],
    "ko": ("하반기 지역 영업소 예산 수정안과 출장비, 교육비, 현장 직원용 노트북 구매 계획 및 세 공급업체의 견적 비교표를 첨부하오니 "
           "검토 후 결재 부탁드립니다. 일정이 촉박하여 이번 주 금요일까지 회신해 주시면 감사하겠습니다. " * 3)[:200],
}
def test_a_long_approval_subject_is_drawn_inside_the_text_area_in_whole_lines(desk, sim):
    """The screen read back: outside the text area the popup is its skin,
    pixel for pixel, so no line ran over an edge; inside, the text is drawn in
    lines. The window text keeps the whole subject."""
    lang = desk.lang
    subject = LONG_SUBJECTS[lang]
    assert len(subject) == 200
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "approval", subject=subject, drafter="Jung")
    seed(desk, sim, [(USER, PASSWORD, True)], lang=lang)
    start_with_sheet(desk)
    text = f"[{USER}]\n" + uitexts.string(lang, "IDS_APPROVAL_ONE").split("\n", 1)[1] % ("Jung", subject)
    wait_popup(desk, text)
    desk.move_pointer(640, 400)  # the text is drawn in the normal colour
    popup = wait_full(desk)
    outside, lines = popup_drawing(desk, popup)
    desk.screenshot(f"approval-long-{lang}")
    assert not outside, f"{len(outside)} pixels drawn outside the text area, first {outside[:5]}"
    assert len(lines) >= 4, lines
