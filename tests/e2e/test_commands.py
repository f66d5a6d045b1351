"""Commands of the running program that no other scenario gives: Go to web
access in the tray menu, the maker's page, a left click on the icon, the
quiet and the ignored system commands, the alarm sound by kind and one that
cannot play, and a queued
notification whose account is replaced before its turn."""
import http.cookiejar
import urllib.parse
import urllib.request

import pytest

from alarm import SOUND
from harness import (ID_CHECK_NOW, ID_NEW_NOTIFICATION, IDOK, PROGRAM_KEY, SETTINGS, TITLE, TRAY_MENU, WM_COMMAND,
                     WM_SYSCOMMAND, choose, click_close_box, import_reg, program_log, program_message_boxes, seed,
                     shown_menu, shown_popup, start_with_sheet, summaries, wait_full, wait_hidden, wait_popup,
                     wait_until)

USER, OTHER, PASSWORD = "kim@corp.example", "lee@corp.example", "Pa55word!"
ID_GOTO_WEBACCESS, ID_MAKER_PAGE = 32772, 32779
SC_QUIET, SC_IGNORED = 32, 16
IDC_EMAIL = 1003
CONFIG_KEY = PROGRAM_KEY + r"\Config"


def follow(address):
    """Opens a signed-on address as a browser would; returns (final path, page text)."""
    opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
    with opener.open(address, timeout=30) as page:
        return urllib.parse.urlsplit(page.geturl()).path, page.read().decode("utf-8")


def summary_text(mails=0, appointments=0, articles=0, approvals=0, user=USER):
    return (f"[{user}]\nNew approval: {approvals}\nNew mail: {mails}\nNew appointment: {appointments}\n"
            f"New article {articles}")


def test_go_to_web_access_in_the_tray_menu_signs_the_first_account_in_use_on_to_the_home_page(desktop, sim, browsers):
    sim.add_account(USER, PASSWORD)
    sim.add_account(OTHER, PASSWORD)
    seed(desktop, sim, [(OTHER, PASSWORD, False), (USER, PASSWORD, True)])
    start_with_sheet(desktop)
    rows, menu = shown_menu(desktop, TRAY_MENU["en"])
    choose(desktop, menu, rows[ID_GOTO_WEBACCESS])
    [args] = browsers.wait_program(1)
    [address] = args
    assert address.startswith(sim.url + "/External/Redirect.ashx?")
    assert "ReturnUrl=~%2fDefault.aspx" in address
    assert browsers.system_addresses() == []
    path, page = follow(address)
    assert path == "/Default.aspx"
    assert f"Signed in as {USER}" in page


def test_the_maker_page_command_opens_the_makers_page(desktop, sim, browsers):
    seed(desktop, sim, [])
    proc, sheet = start_with_sheet(desktop)
    assert desktop.post(sheet["hwnd"], WM_COMMAND, ID_MAKER_PAGE, 0)
    assert browsers.wait_system(1) == [SETTINGS["maker_page"]]
    assert browsers.program_addresses() == [], "the page opens in the system's browser, not the chosen one"
    assert proc.poll() is None


def test_a_left_click_on_the_icon_shows_the_counts_like_new_notification(desktop, sim):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Lee")
    sim.add_item(USER, "mail", from_="Park")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    start_with_sheet(desktop)
    click_close_box(desktop, wait_popup(desktop, f"[{USER}]\n2 mails have arrived.") and wait_full(desktop))
    wait_hidden(desktop)
    desktop.click(*desktop.tray_icon_point())
    wait_popup(desktop, summary_text(mails=2), timeout=15)
    assert not desktop.find_windows("#32768", visible=True), "a left click opens no menu"


def test_the_quiet_system_command_ends_without_a_question_and_saves(desktop, sim):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Before")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    click_close_box(desktop, wait_popup(desktop, f"[{USER}]\nA new mail has arrived from Before.") and wait_full(desktop))
    wait_hidden(desktop)
    history = desktop.data_folder / f"{USER}_mail.txt"
    announced = wait_until(lambda: history.exists() and history.read_bytes(), timeout=10, what="the history file")
    desktop.command(sheet["hwnd"], IDOK)
    wait_until(lambda: not desktop.info(sheet["hwnd"])["visible"], timeout=10, what="the sheet in the tray")
    assert desktop.reg_value(CONFIG_KEY, "InTray") == 0

    assert desktop.post(sheet["hwnd"], WM_SYSCOMMAND, SC_QUIET, 0)
    wait_until(lambda: proc.poll() is not None, timeout=15, what="program exit")
    assert proc.returncode == 0
    assert desktop.reg_value(CONFIG_KEY, "InTray") == 1, "settings saved on the way out"
    assert history.read_bytes() == announced


def test_the_ignored_system_command_does_nothing_and_close_asks(desktop, sim):
    seed(desktop, sim, [])
    proc, sheet = start_with_sheet(desktop)
    # Sent, not posted: the answer comes once the sheet has handled it, and a
    # question box would hold the answer back.
    assert desktop.ctl("send", sheet["hwnd"], WM_SYSCOMMAND, SC_IGNORED, 0) == 0
    assert not program_message_boxes(desktop)
    assert desktop.info(sheet["hwnd"])["visible"]
    assert proc.poll() is None

    # Beside it, the close command does ask.
    assert desktop.post(sheet["hwnd"], WM_SYSCOMMAND, 0xF060, 0)
    box, _ = desktop.message_box(title=TITLE["en"], timeout=15)
    assert proc.poll() is None


# -- the alarm sound ----------------------------------------------------------
def test_the_alarm_sounds_for_each_kind_of_item_but_not_for_counts_or_errors(desktop, sim, sound):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Lee")
    sim.add_item(USER, "calendar", subject="Review")
    sim.add_item(USER, "board", bname="Notices", writer="Park")
    sim.add_item(USER, "approval", subject="Budget", drafter="Han")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    import_reg(desktop, {"Config": ['"Alert Sound"=dword:00000001']})
    proc, sheet = start_with_sheet(desktop)

    # Each popup of the four kinds asks for the file (before it slides out).
    seen = []
    for prefix in (f"[{USER}]\nA new mail", f"[{USER}]\nNew appointment", f"[{USER}]\n'Notices'", f"[{USER}]\n"):
        popup = wait_until(lambda: (p := shown_popup(desktop)) and p["text"].startswith(prefix)
                           and p["text"] not in seen and p, timeout=30, what=f"the popup {prefix!r}")
        seen.append(popup["text"])
        wait_until(lambda: sound.opens() >= len(seen), timeout=10, what=f"the sound for {popup['text']!r}")
    opened = sound.opens()
    click_close_box(desktop, wait_full(desktop))
    wait_hidden(desktop)

    # The counts popup is no item: silent.
    desktop.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    wait_popup(desktop, summary_text(mails=1, appointments=1, articles=1, approvals=1), timeout=15)
    wait_full(desktop)
    assert sound.opens() == opened

    # An error is told in a box, without the sound.
    sim.remove_account(USER)
    sim.add_account(USER, "changed on the server")
    asked = len(summaries(sim))
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the next check")
    box, _ = desktop.message_box(title=TITLE["en"], timeout=30)
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDOK))
    wait_until(lambda: not program_message_boxes(desktop), timeout=10, what="the box closed")

    # Once the box is closed, the next item's popup is the one sound since the
    # counts: a sound for the error, with the box open or after it, would
    # have come before it. The popup asks for its sound before it slides out.
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Kim")
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_popup(desktop, f"[{USER}]\nA new mail has arrived from Kim.", timeout=30)
    wait_full(desktop)
    wait_until(lambda: sound.opens() > opened, timeout=10, what="the sound for the next mail")
    assert sound.opens() == opened + 1


@pytest.mark.parametrize("content, why", [(None, "missing"), (b"RIFF\x04\0\0\0MP3 ", "not a wave")],
                         ids=["missing", "damaged"])
def test_an_alarm_sound_that_cannot_play_is_one_log_line_per_popup_and_no_box(desktop, sim, content, why):
    SOUND.unlink(missing_ok=True)
    if content is not None:
        SOUND.write_bytes(content)
    try:
        sim.add_account(USER, PASSWORD)
        sim.add_item(USER, "mail", from_="Lee")
        sim.add_item(USER, "calendar", subject="Review")
        seed(desktop, sim, [(USER, PASSWORD, True)])
        import_reg(desktop, {"Config": ['"Alert Sound"=dword:00000001']})
        proc, sheet = start_with_sheet(desktop)
        for prefix in (f"[{USER}]\nA new mail", f"[{USER}]\nNew appointment"):
            wait_until(lambda: (p := shown_popup(desktop)) and p["text"].startswith(prefix), timeout=30,
                       what=f"the popup {prefix!r}")
        line = f"Alert sound Alarm1.wav not played: {why}"
        log = desktop.data_folder / "DeVoviza.log"
        wait_until(lambda: log.read_text(encoding="utf-8").count(line) == 2, timeout=10, what="a line per popup")
        assert not program_message_boxes(desktop)
        assert proc.poll() is None
    finally:
        SOUND.unlink(missing_ok=True)


# -- a queued notification of a replaced account --------------------------------
def test_notifications_queued_for_a_replaced_account_are_dropped(desktop, sim):
    sim.add_account(USER, PASSWORD)
    sim.add_account(OTHER, PASSWORD)
    sim.add_item(USER, "mail", from_="Lee")
    for kind, fields in (("calendar", {"subject": "Review"}), ("board", {"bname": "Notices", "writer": "Park"}),
                         ("approval", {"subject": "Budget", "drafter": "Han"})):
        sim.add_item(USER, kind, **fields)
    sim.add_item(OTHER, "mail", from_="Choi")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    page = desktop.child(sheet["hwnd"], cls="#32770")

    # The mail is out; three more of the same account wait their turn (5 s each).
    wait_popup(desktop, f"[{USER}]\nA new mail has arrived from Lee.")
    email = desktop.child(page["hwnd"], ctrl_id=IDC_EMAIL)
    assert desktop.ctl("settext", email["hwnd"], OTHER)
    desktop.command(sheet["hwnd"], IDOK)
    wait_until(lambda: desktop.reg_value(PROGRAM_KEY + r"\user00", "User") == OTHER, timeout=10,
               what="the account replaced")
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)

    # The new account's mail comes after the dropped ones in the queue. The
    # program's log tells, in its own order, what was shown before and after
    # the OK ("Settings saved"): after it, nothing of the replaced account.
    wait_popup(desktop, f"[{OTHER}]\nA new mail has arrived from Choi.", timeout=60)
    events = [e for _, e in program_log(desktop)]
    saved = events.index("Settings saved")
    shown = [e for e in events if e.startswith("Notification shown for ")]
    before = [e for e in events[:saved] if e.startswith(f"Notification shown for {USER}:")]
    assert 1 <= len(before) < 4, f"OK came after all four of the account's items: {shown}"
    assert [e for e in events[saved:] if e.startswith("Notification shown for ")] == \
        [f"Notification shown for {OTHER}: mail, 1"], shown
    assert proc.poll() is None
