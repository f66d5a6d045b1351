"""What an administrator's policies do to the running program: settings held
by a policy show greyed on their page with a line saying who set them (the
pictures of the README's "For administrators" section, in both languages),
and the user's own values stay; a locked web access address is the only one
the Connect page and the account dialog take."""
import pytest

import uitexts
import xscreen
from harness import (PAGE_ALERT, PAGE_ETC, PROGRAM_KEYS, SOURCE_DIR, TITLE, show_page, start_with_sheet, wait_until)
from test_accounts import (ACCOUNT_DIALOG, IDC_ADD, IDC_EMAIL, IDC_PASSWORD, IDC_URL, connect_page, control,
                           open_accounts)
from test_pages import IDC_START_WITH_WINDOWS, RUN_KEY, press_ok, sheet_visible

POLICY_KEYS = {"machine": r"HKLM\Software\Policies\Zentro\Veltaro7 Notifier",
               "user": r"HKCU\Software\Policies\Zentro\Veltaro7 Notifier"}
IDC_CHECK_NEW_VERSION, IDC_WRITE_LOG, IDC_POLICY_NOTE = 1020, 1060, 1090
IDC_INTERVAL, IDC_STYLE_POPUP, IDC_STYLE_WINDOWS = 1005, 1043, 1044
LOCKED_URL = "https://gw.corp.example"
DOCS_SHOTS = SOURCE_DIR / "docs" / "screenshots"


@pytest.fixture
def policies(request):
    desk = request.getfixturevalue("desk" if "desk" in request.fixturenames else "desktop")

    def set_policy(hive, name, value):
        desk.set_reg(POLICY_KEYS[hive], name, value)

    yield set_policy
    for key in POLICY_KEYS.values():
        desk.ctl("regdelete", key)


def note_text(lang, dialog):
    return dict(uitexts.dialog_controls(lang, dialog))["IDC_POLICY_NOTE"]


def test_settings_held_by_policy_are_greyed_on_the_option_page_and_the_users_own_stay(desk, policies):
    lang = desk.lang
    config = PROGRAM_KEYS[lang] + r"\Config"
    desk.set_reg(config, "Check New Version", 1)
    desk.set_reg(config, "Write Log", 0)
    desk.set_reg(config, "Check Interval", 10)
    policies("machine", "MinimumCheckInterval", 30)
    policies("user", "NotificationStyle", 1)
    policies("machine", "CheckNewVersion", 0)
    policies("user", "CheckNewVersion", 1)  # the machine's wins
    policies("user", "DiagnosticLog", 1)
    policies("machine", "StartWithWindows", 1)
    proc, sheet = start_with_sheet(desk)

    page = show_page(desk, sheet, PAGE_ETC)
    boxes = {ctrl: control(desk, page, ctrl) for ctrl in (IDC_START_WITH_WINDOWS, IDC_CHECK_NEW_VERSION, IDC_WRITE_LOG)}
    assert {ctrl: (b["enabled"], b["checked"]) for ctrl, b in boxes.items()} == {
        IDC_START_WITH_WINDOWS: (0, 1), IDC_CHECK_NEW_VERSION: (0, 0), IDC_WRITE_LOG: (0, 1)}
    note = control(desk, page, IDC_POLICY_NOTE)
    assert note["visible"] and note["text"] == note_text(lang, "IDD_PAGE_ETC")
    # The start-up entry follows the policy, as Windows will run it.
    assert desk.reg_value(RUN_KEY, "Veltaro7 Notifier")
    # For the README: the sheet alone.
    wait_until(lambda: control(desk, page, IDC_POLICY_NOTE)["visible"], timeout=5, what="the note")
    DOCS_SHOTS.mkdir(parents=True, exist_ok=True)
    xscreen.write_png(DOCS_SHOTS / f"policy-{lang}.png", *xscreen.rgb(desk.display, tuple(sheet["rect"])))
    desk.screenshot(f"policy-{lang}-option-page")

    # The Notification page: the style greyed, the interval raised to the minimum.
    page = show_page(desk, sheet, PAGE_ALERT)
    assert [control(desk, page, c)["enabled"] for c in (IDC_STYLE_POPUP, IDC_STYLE_WINDOWS)] == [0, 0]
    assert control(desk, page, IDC_STYLE_WINDOWS)["checked"] == 1
    assert control(desk, page, IDC_INTERVAL)["text"] == "30"
    note = control(desk, page, IDC_POLICY_NOTE)
    assert note["visible"] and note["text"] == note_text(lang, "IDD_PAGE_ALERT")
    desk.screenshot(f"policy-{lang}-notification-page")

    # OK stores the pages: the user's own choices are what stays in the registry.
    press_ok(desk, sheet)
    wait_until(lambda: not sheet_visible(desk, lang), timeout=15, what="the sheet hidden")
    assert desk.reg_value(config, "Check New Version") == 1
    assert desk.reg_value(config, "Write Log") == 0
    assert desk.reg_value(config, "Check Interval") == 10
    assert desk.reg_value(config, "Notify Style") in (None, 0)
    assert (desk.data_folder / "DeVoviza.log").exists(), "the policy's log is written"
    assert proc.poll() is None


def test_a_locked_address_is_the_only_one_accounts_take(desktop, policies):
    policies("machine", "WebAccessUrl", LOCKED_URL)
    policies("machine", "LockWebAccessUrl", 1)
    proc, sheet = start_with_sheet(desktop)
    page = connect_page(desktop, sheet)
    url = control(desktop, page, IDC_URL)
    assert (url["text"], url["enabled"]) == (LOCKED_URL, 0)
    assert control(desktop, page, IDC_POLICY_NOTE)["visible"]
    desktop.screenshot("policy-en-connect-locked")

    dialog = open_accounts(desktop, page)
    desktop.click_window(control(desktop, dialog, IDC_ADD))
    account = desktop.wait_window("#32770", ACCOUNT_DIALOG["en"], timeout=15, visible=True)
    field = control(desktop, account, IDC_URL)
    assert (field["text"], field["enabled"]) == (LOCKED_URL, 0)
    # Another address put in the field all the same is refused.
    desktop.ctl("settext", field["hwnd"], "http://elsewhere.example")
    for ctrl, text in ((IDC_EMAIL, "lee@corp.example"), (IDC_PASSWORD, "pw")):
        desktop.ctl("settext", control(desktop, account, ctrl)["hwnd"], text)
    desktop.command(account["hwnd"], 1)  # IDOK
    box, _ = desktop.message_box(text=uitexts.string("en", "IDS_ADDRESS_LOCKED") % LOCKED_URL, title=TITLE["en"],
                                 timeout=15)
    desktop.screenshot("policy-en-address-refused")
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=1))
    assert desktop.info(account["hwnd"])["visible"], "the dialog stays open"
    assert proc.poll() is None
