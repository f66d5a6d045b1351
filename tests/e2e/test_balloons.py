"""Windows notifications: chosen on the Notification page, each queued
notification shows as a balloon of the notification area instead of the popup,
at the popup's pace and with the same sound rule, and a click on it opens the
signed-on address the popup's click would; without the icon the popup shows
instead.

Wine's notification area draws the balloon 2 s after it is asked for, as a
tooltip window of the shell whose window text is the balloon's text (the title
is drawn above it in bold; Wine's tooltips cannot tell it, the screenshots
show it). It tells nobody of a click on the balloon (no NIN_BALLOONUSERCLICK,
whichever icon version), so the scenarios post the shell's message to the
icon's window as Windows would."""
import http.cookiejar
import urllib.parse
import urllib.request

from browser import RecordingBrowsers
from harness import (ID_CHECK_NOW, IDOK, PAGE_ALERT, PROGRAM_KEYS, import_reg, notification_gap, quiet_for, seed,
                     shown_popup, show_page, start_with_sheet, summaries, wait_popup, wait_until)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
TTS_BALLOON = 0x40
TRAY_CALLBACK, ICON_ID, NIN_BALLOONUSERCLICK = 0x800A, 129, 0x0405
IDC_STYLE_WINDOWS = 1044


def shown_balloons(desk):
    return [w for w in desk.find_windows("tooltips_class32", visible=True) if w["style"] & TTS_BALLOON]


def wait_balloon(desk, text, timeout=30):
    return wait_until(lambda: next((b for b in shown_balloons(desk) if b["text"] == text), None), timeout=timeout,
                      what=f"the balloon showing {text!r}")


def click_balloon(desk, pid):
    """What Windows tells the icon's window when the user clicks the balloon."""
    [tray] = [w for w in desk.find_windows("DeVovizaTrayWnd") if w["pid"] == pid]
    assert desk.post(tray["hwnd"], TRAY_CALLBACK, ICON_ID, NIN_BALLOONUSERCLICK)


def follow(address):
    """Opens a signed-on address as a browser would; returns (final path, page text)."""
    opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
    with opener.open(address, timeout=30) as page:
        return urllib.parse.urlsplit(page.geturl()).path, page.read().decode("utf-8")


def test_balloons_follow_the_queue_sound_once_each_and_a_click_signs_on_to_the_last_ones_page(desktop, sim, sound,
                                                                                             tmp_path):
    browsers = RecordingBrowsers(desktop, tmp_path / "browsers")
    try:
        sim.add_account(USER, PASSWORD)
        sim.add_item(USER, "mail", from_="Lee Minho", subject="Lunch")
        sim.add_item(USER, "calendar", subject="Budget review")
        seed(desktop, sim, [(USER, PASSWORD, True)])
        import_reg(desktop, {"Config": ['"Notify Style"=dword:00000001', '"Alert Sound"=dword:00000001']})
        proc, sheet = start_with_sheet(desktop)

        mail = wait_balloon(desktop, f"[{USER}]\nA new mail has arrived from Lee Minho.", timeout=60)
        tb_left, tb_top, tb_right, tb_bottom = desktop.wait_window("Shell_TrayWnd")["rect"]
        left, top, right, bottom = mail["rect"]
        assert bottom <= tb_top + 1 and right > (tb_left + tb_right) // 2, "above the notification area"
        desktop.screenshot("balloon-en")
        assert shown_popup(desktop) is None
        wait_until(lambda: sound.opens() >= 1, timeout=10, what="the sound for the mail")

        # The next one in the popup's 5 s, by the program's own stamps (the
        # shell's time to show each comes on top of both).
        wait_balloon(desktop, f"[{USER}]\nNew appointment - 'Budget review'", timeout=20)
        gap = notification_gap(desktop, ": mail, 1", ": appointment, 1")
        assert 4.9 <= gap <= 5.5 + 1, gap
        wait_until(lambda: sound.opens() >= 2, timeout=10, what="the sound for the appointment")
        quiet_for(3, lambda: shown_popup(desktop) or sound.opens() > 2)

        click_balloon(desktop, sheet["pid"])
        [args] = browsers.wait_program(1)
        [address] = args
        assert address.startswith(sim.url + "/External/Redirect.ashx?")
        assert "ReturnUrl=~%2fCalendar%2fDefault.aspx" in address
        path, page = follow(address)
        assert path == "/Calendar/Default.aspx"
        assert f"Signed in as {USER}" in page

        # The shell lost the icon (as when it restarts): the next one is a popup.
        assert desktop.ctl("traydelete", [w for w in desktop.find_windows("DeVovizaTrayWnd")
                                          if w["pid"] == sheet["pid"]][0]["hwnd"], ICON_ID)
        sim.add_item(USER, "mail", from_="Park")
        asked = len(summaries(sim))
        desktop.command(sheet["hwnd"], ID_CHECK_NOW)
        wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the next check")
        wait_popup(desktop, f"[{USER}]\nA new mail has arrived from Park.", timeout=20)
        assert proc.poll() is None
    finally:
        browsers.uninstall()


def test_windows_notifications_chosen_on_the_korean_page_show_a_balloon(desktop_ko, sim, tmp_path):
    desk = desktop_ko
    browsers = RecordingBrowsers(desk, tmp_path / "browsers")
    try:
        sim.add_account(USER, PASSWORD)
        seed(desk, sim, [(USER, PASSWORD, True)], lang="ko")
        proc, sheet = start_with_sheet(desk)
        wait_until(lambda: summaries(sim), timeout=60, what="the first check")

        page = show_page(desk, sheet, PAGE_ALERT)
        choice = desk.child(page["hwnd"], ctrl_id=IDC_STYLE_WINDOWS)
        assert choice["text"] == "Windows 알림" and choice["checked"] == 0
        desk.click_window(choice)
        wait_until(lambda: desk.child(page["hwnd"], ctrl_id=IDC_STYLE_WINDOWS)["checked"] == 1, timeout=10,
                   what="Windows notifications chosen")
        desk.screenshot("notification-style-ko")
        desk.click_window(desk.child(sheet["hwnd"], ctrl_id=IDOK))
        wait_until(lambda: desk.reg_value(PROGRAM_KEYS["ko"] + r"\Config", "Notify Style") == 1, timeout=15,
                   what="the choice stored")

        sim.add_item(USER, "mail", from_="이영희")
        asked = len(summaries(sim))
        desk.command(sheet["hwnd"], ID_CHECK_NOW)
        wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the next check")
        wait_balloon(desk, f"[{USER}]\n이영희로부터 새 메일이 도착했습니다.")
        desk.screenshot("balloon-ko")
        assert shown_popup(desk) is None

        click_balloon(desk, sheet["pid"])
        [args] = browsers.wait_program(1)
        assert "ReturnUrl=~%2fMail%2fDefault.aspx" in args[0]
        assert proc.poll() is None
    finally:
        browsers.uninstall()
