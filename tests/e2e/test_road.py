"""The whole road of the program as a user meets it, in English and in Korean:
first start, the account typed on the Connect page, the first check with the
turning icon, the popup, the click that signs on in the browser, and a restart
that announces nothing twice. Also the new-version question and a restart of
the shell's taskbar."""
import http.cookiejar
import sys
import urllib.parse
import urllib.request

from browser import RecordingBrowsers
from harness import (ID_CHECK_NOW, ID_EXIT, IDOK, IDYES, PROGRAM_KEYS, SETTINGS, SHEET_TITLE, SOURCE_DIR, TITLE,
                     TRAY_MENU, choose, click_body, program_message_boxes, quiet_for, seed, shown_menu, shown_popup,
                     start_with_sheet, summaries, tray_icon_pixels, icon_at_rest, wait_full, wait_popup, wait_until)

sys.path.insert(0, str(SOURCE_DIR / "tools" / "webaccess-sim"))
from simclient import Simulator  # noqa: E402

DEMO_USER, DEMO_PASSWORD = "demo@veltaro.example", "demo1234"
IDC_URL, IDC_EMAIL, IDC_PASSWORD = 1002, 1003, 1004
# What the demo account's first check shows, per interface language.
MAIL_POPUP = {"en": f"[{DEMO_USER}]\nA new mail has arrived from Mina Park.",
              "ko": f"[{DEMO_USER}]\nMina Park로부터 새 메일이 도착했습니다."}
TOOLTIP = {"en": f"[{DEMO_USER}]\nNew approval: 0\nNew mail: 1\nNew appointment: 0\nNew article 0",
           "ko": f"[{DEMO_USER}]\n새 결재 0개\n새 메일 1 개\n새 약속 0 개\n새 글 0 개"}
UPDATE_PORT = urllib.parse.urlsplit(SETTINGS["update_host"]).port or 80


def type_into(desk, page, ctrl_id, text):
    """Clicks into an edit box and types over whatever it holds."""
    desk.click_window(desk.child(page["hwnd"], ctrl_id=ctrl_id))
    desk.key("End")
    desk.key("shift+Home")
    desk.type_text(text)
    wait_until(lambda: desk.child(page["hwnd"], ctrl_id=ctrl_id)["text"] == text, timeout=10,
               what=f"{text!r} typed")


def opened_addresses(browsers):
    return browsers.system_addresses() + [a for args in browsers.program_addresses() for a in args]


def test_a_new_user_types_the_demo_account_and_is_told_once(desk, browsers):
    lang = desk.lang
    with Simulator(port=0, demo=True, extra_args=("--demo-interval", "3600")) as sim:
        wait_until(lambda: sim.items(DEMO_USER)["mail"], timeout=10, what="the demo account's first items")
        # A first start: this returns once the first check (3 s after the start) has
        # begun, so it takes the accounts as they are now, none.
        proc, sheet = start_with_sheet(desk)

        # Centred on the work area (the screen above the taskbar).
        left, top, right, bottom = sheet["rect"]
        work_bottom = desk.wait_window("Shell_TrayWnd")["rect"][1]
        assert abs((left + right) - 1280) <= 2 and abs((top + bottom) - work_bottom) <= 2, sheet["rect"]

        page = next(c for c in desk.children(sheet["hwnd"]) if c["class"] == "#32770" and c["visible"])
        type_into(desk, page, IDC_URL, sim.url)
        type_into(desk, page, IDC_EMAIL, DEMO_USER)
        type_into(desk, page, IDC_PASSWORD, DEMO_PASSWORD)
        desk.screenshot(f"road-{lang}-1-connect-page")
        desk.click_window(desk.child(sheet["hwnd"], ctrl_id=IDOK))
        wait_until(lambda: not desk.find_windows("#32770", SHEET_TITLE[lang], visible=True), timeout=15,
                   what="the sheet hidden to the tray")
        assert desk.tray_tooltip() == TITLE[lang]
        wait_until(lambda: icon_at_rest(desk), timeout=15, interval=0.3, what="the first check ended")
        assert desk.tray_tooltip() == TITLE[lang], "the first check found no account"

        still = tray_icon_pixels(desk)
        rows, menu = shown_menu(desk, TRAY_MENU[lang])
        desk.screenshot(f"road-{lang}-2-tray-menu")
        asked = len(summaries(sim))
        choose(desk, menu, rows[ID_CHECK_NOW])
        wait_until(lambda: tray_icon_pixels(desk) != still, timeout=10, interval=0.2, what="the icon turning")

        text = MAIL_POPUP[lang]
        wait_popup(desk, text, timeout=30)
        popup = wait_full(desk)
        assert popup["text"] == text
        desk.screenshot(f"road-{lang}-3-popup")
        click_body(desk, popup)
        [address] = wait_until(lambda: opened_addresses(browsers), timeout=30, what="the browser opened")
        assert len(summaries(sim)) == asked + 1
        assert address.startswith(sim.url + "/External/Redirect.ashx?auth=")
        assert "&ReturnUrl=~%2fMail%2fDefault.aspx&" in address
        assert address.endswith(f"&Lang={lang}")

        opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
        with opener.open(address, timeout=30) as signed_on:
            assert urllib.parse.urlsplit(signed_on.geturl()).path == "/Mail/Default.aspx"
            page = signed_on.read().decode("utf-8")
        assert f'<html lang="{lang}"' in page and DEMO_USER in page, page

        # The check ends its pause after the request: the icon stands still again.
        wait_until(lambda: icon_at_rest(desk), timeout=15, interval=0.3, what="the icon still again")
        assert desk.tray_tooltip() == TOOLTIP[lang]
        desk.screenshot(f"road-{lang}-4-tooltip")

        rows, menu = shown_menu(desk, TRAY_MENU[lang])
        choose(desk, menu, rows[ID_EXIT])
        wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")
        assert desk.reg_value(PROGRAM_KEYS[lang] + r"\Config", "InTray") == 1

        # Restarted: it starts in the tray, checks at once and tells nothing twice.
        asked = len(summaries(sim))
        proc = desk.start()
        wait_until(lambda: len(summaries(sim)) > asked, timeout=60, what="the first check after the restart")
        # Its end (a pause after the request) would bring a popup at once.
        wait_until(lambda: icon_at_rest(desk), timeout=15, interval=0.3, what="the check's end after the restart")
        quiet_for(2, lambda: shown_popup(desk) or program_message_boxes(desk, lang))
        assert not desk.find_windows("#32770", SHEET_TITLE[lang], visible=True)
        assert desk.set_event(r"Local\VeltaroNotifier")
        wait_until(lambda: proc.poll() is not None, timeout=30, what="program exit")

UPDATE_ROWS = [
    # download address, whether Yes opens it
    ("http://127.0.0.1:{port}/downloads/DeVoviza-116.exe", True),
    ("file:///C:/windows/system32/notepad.exe", False),
    ("javascript:alert(1)", False),
]


def test_a_newer_version_asks_and_yes_opens_only_a_web_address(desktop, tmp_path):
    browsers = RecordingBrowsers(desktop, tmp_path / "browsers")
    message = "Version 1.16 is ready."
    with Simulator(port=0, update_port=UPDATE_PORT) as sim:
        for download, opens in UPDATE_ROWS:
            download = download.format(port=UPDATE_PORT)
            browsers.clear()
            sim.clear_log()
            sim.set_update(116, download=download, message=message)
            proc = desktop.start()
            question = f"{message}\n\nDo you want to go to the download page?"
            box, texts = desktop.message_box(question, title=TITLE["en"], timeout=60)
            [update] = sim.log(route="update")
            assert update["raw_query"].startswith("v=230222?"), update["target"]
            if opens:
                desktop.screenshot("update-question-en")
            desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDYES))
            if opens:
                assert browsers.wait_system(1) == [download]
            else:
                quiet_for(5, lambda: (opened_addresses(browsers) or desktop.find_windows("Notepad", visible=True)
                                      or program_message_boxes(desktop)))
            assert desktop.set_event(r"Local\VeltaroNotifier")
            wait_until(lambda: proc.poll() is not None, timeout=30, what=f"program exit ({download})")
    browsers.uninstall()


def test_after_a_shell_restart_the_icon_comes_back_with_its_tooltip(desktop):
    user, password = "kim@corp.example", "Pa55word!"
    with Simulator(port=0) as sim:
        sim.add_account(user, password)
        sim.add_item(user, "mail", from_="Lee Minho")
        sim.add_item(user, "board", bname="Notices", writer="Park")
        seed(desktop, sim, [(user, password, True)])
        proc, sheet = start_with_sheet(desktop)
        wait_popup(desktop, f"[{user}]\nA new mail has arrived from Lee Minho.", timeout=60)
        tip = f"[{user}]\nNew approval: 0\nNew mail: 1\nNew appointment: 0\nNew article 1"
        assert desktop.tray_tooltip() == tip
        # The icon as it stands once the check is over, not a frame of its turning,
        # and once the article's popup is out too.
        wait_until(lambda: (p := shown_popup(desktop)) and p["text"].startswith(f"[{user}]\n'Notices'"), timeout=20,
                   what="the article popup")
        wait_until(lambda: icon_at_rest(desktop), timeout=15, interval=0.3, what="the check ended")
        icon = tray_icon_pixels(desktop)

        # The shell loses its icons when it restarts, then tells every window.
        [own] = desktop.find_windows("DeVovizaTrayWnd")
        assert desktop.ctl("traydelete", own["hwnd"], 129)
        wait_until(lambda: tray_icon_pixels(desktop) != icon, timeout=10, what="the icon gone")
        desktop.ctl("taskbarcreated")
        wait_until(lambda: tray_icon_pixels(desktop) == icon, timeout=10, what="the icon back")
        assert desktop.tray_tooltip() == tip
        assert proc.poll() is None
        assert desktop.set_event(r"Local\VeltaroNotifier")
        wait_until(lambda: proc.poll() is not None, timeout=30, what="program exit")
