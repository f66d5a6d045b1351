"""The option pages of the real program: what the user types and chooses on
them, what OK stores, and what they refuse."""
from Cryptodome.Cipher import Blowfish

from harness import (ID_OPTIONS, IDOK, PAGE_ALERT, PAGE_CONNECT, PAGE_ETC, PAGE_INFO, PAGES, PROGRAM_KEY, SETTINGS,
                     SHEET_TITLE, TITLE, program_message_boxes, show_page, start_with_sheet, wait_until)

IDC_URL, IDC_EMAIL, IDC_PASSWORD, IDC_INTERVAL, IDC_LANGUAGE = 1002, 1003, 1004, 1005, 1023
IDC_START_WITH_WINDOWS, IDC_VERSION_TEXT, IDC_MAKER_LINK = 1014, 1017, 1018
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"

def decrypt_password(hex_text):
    """The stored password as the server's side of the shared cipher reads it."""
    key = bytes.fromhex(SETTINGS["cipher_key"])
    iv = bytes.fromhex(SETTINGS["cipher_iv"])
    clear = Blowfish.new(key, Blowfish.MODE_CBC, iv=iv).decrypt(bytes.fromhex(hex_text))
    units = [clear[i:i + 2] for i in range(0, len(clear), 2)]
    return b"".join(units[:units.index(b"\0\0")]).decode("utf-16-le")


def sheet_visible(desk, lang="en"):
    return bool(desk.find_windows("#32770", SHEET_TITLE[lang], visible=True))


def press_ok(desk, sheet):
    desk.click_window(desk.child(sheet["hwnd"], ctrl_id=IDOK))


def test_connect_page_stores_what_was_typed_and_hides_the_sheet(desktop):
    proc, sheet = start_with_sheet(desktop)
    page = show_page(desktop, sheet, PAGE_CONNECT)
    for ctrl, text in ((IDC_URL, "mail.example.com"), (IDC_EMAIL, "kim@example.com"), (IDC_PASSWORD, "Pa55 word!")):
        desktop.click_window(desktop.child(page["hwnd"], ctrl_id=ctrl))
        desktop.type_text(text)
    # The language box: open it and pick "Korean" by its first letter.
    desktop.click_window(desktop.child(page["hwnd"], ctrl_id=IDC_LANGUAGE))
    desktop.key("k")
    desktop.key("Return")
    wait_until(lambda: desktop.child(page["hwnd"], ctrl_id=IDC_LANGUAGE)["selected"] >= 0, timeout=10,
               what="a language chosen")
    box = desktop.child(page["hwnd"], ctrl_id=IDC_LANGUAGE)
    assert box["items"] == ["English", "Korean"]
    assert box["items"][box["selected"]] == "Korean"
    assert desktop.child(page["hwnd"], ctrl_id=IDC_URL)["text"] == "mail.example.com"

    press_ok(desktop, sheet)
    wait_until(lambda: not sheet_visible(desktop), timeout=15, what="the sheet hidden to the tray")
    assert proc.poll() is None

    account = PROGRAM_KEY + r"\user00"
    assert desktop.reg_value(account, "URL") == "http://mail.example.com"
    assert desktop.reg_value(account, "User") == "kim@example.com"
    assert desktop.reg_value(account, "Use") == 1
    assert desktop.reg_value(account, "Language") == "ko"
    stored = desktop.reg_value(account, "Password")
    assert stored and "Pa55" not in stored
    assert decrypt_password(stored) == "Pa55 word!"
    assert desktop.reg_value(PROGRAM_KEY + r"\Config", "Login Count") == 1


def test_notification_page_refuses_an_interval_of_61(desktop):
    proc, sheet = start_with_sheet(desktop)
    page = show_page(desktop, sheet, PAGE_ALERT)
    edit = desktop.child(page["hwnd"], ctrl_id=IDC_INTERVAL)
    assert edit["text"] == "10"
    desktop.click_window(edit)
    desktop.key("End")
    desktop.key("BackSpace", "BackSpace")
    desktop.type_text("61")
    assert desktop.child(page["hwnd"], ctrl_id=IDC_INTERVAL)["text"] == "61"
    before = desktop.reg_value(PROGRAM_KEY + r"\Config", "Check Interval")

    press_ok(desktop, sheet)
    box, texts = desktop.message_box("Please enter an integer between 5 and 60.", title=TITLE["en"])
    desktop.screenshot("pages-interval-61")
    desktop.key("Return")
    wait_until(lambda: not program_message_boxes(desktop), timeout=10, what="the message box closed")

    assert sheet_visible(desktop), "the sheet stays on screen"
    shown = desktop.child(sheet["hwnd"], cls="#32770", text=PAGES["en"][PAGE_ALERT])
    assert shown["visible"], "on the Notification page"
    assert desktop.reg_value(PROGRAM_KEY + r"\Config", "Check Interval") == before
    assert proc.poll() is None


def test_options_page_creates_and_deletes_the_run_value(desktop):
    proc, sheet = start_with_sheet(desktop)
    page = show_page(desktop, sheet, PAGE_ETC)
    check = desktop.child(page["hwnd"], ctrl_id=IDC_START_WITH_WINDOWS)
    assert check["checked"] == 0
    desktop.click_window(check)
    wait_until(lambda: desktop.child(page["hwnd"], ctrl_id=IDC_START_WITH_WINDOWS)["checked"] == 1, timeout=10,
               what="the box checked")
    press_ok(desktop, sheet)
    wait_until(lambda: not sheet_visible(desktop), timeout=15, what="the sheet hidden to the tray")

    value = desktop.reg_value(RUN_KEY, "Veltaro7 Notifier")
    assert value is not None
    assert value.startswith('"') and value.endswith('"')
    assert value[1:-1].lower().endswith("\\devoviza.exe")
    assert value.count('"') == 2

    # Back from the tray, clear the box, OK: the value goes.
    desktop.command(sheet["hwnd"], ID_OPTIONS)
    wait_until(lambda: sheet_visible(desktop), timeout=15, what="the sheet back")
    page = show_page(desktop, sheet, PAGE_ETC)
    check = desktop.child(page["hwnd"], ctrl_id=IDC_START_WITH_WINDOWS)
    assert check["checked"] == 1
    desktop.click_window(check)
    wait_until(lambda: desktop.child(page["hwnd"], ctrl_id=IDC_START_WITH_WINDOWS)["checked"] == 0, timeout=10,
               what="the box cleared")
    press_ok(desktop, sheet)
    wait_until(lambda: not sheet_visible(desktop), timeout=15, what="the sheet hidden again")
    assert desktop.reg_value(RUN_KEY, "Veltaro7 Notifier") is None


def _check_information_page(desk, lang, version):
    proc, sheet = start_with_sheet(desk)
    page = show_page(desk, sheet, PAGE_INFO, lang)
    assert desk.child(page["hwnd"], ctrl_id=IDC_VERSION_TEXT)["text"] == version
    link = desk.child(page["hwnd"], ctrl_id=IDC_MAKER_LINK)
    assert link["text"] == SETTINGS["maker_page"]
    desk.screenshot(f"pages-information-{lang}")


def test_information_page_shows_the_version(desktop):
    _check_information_page(desktop, "en", "Veltaro7 Notifier Ver 1.15")


def test_information_page_shows_the_version_in_korean(desktop_ko):
    _check_information_page(desktop_ko, "ko", "벨타로7 알리미 버전 1.15")
