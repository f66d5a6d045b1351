"""Every login account in the program: the accounts dialog beside the Connect
page (add, remove, the page and the dialog agreeing before OK), a change of
the first account that keeps the others, and the Test button that signs on
with the typed values without storing anything."""
import re
import time

import pytest

import uitexts
from harness import (ID_CHECK_NOW, ID_NEW_NOTIFICATION, IDCANCEL, IDNO, IDOK, IDYES, PROGRAM_KEYS, TITLE, icon_at_rest,
                     program_log, seed, start_with_sheet, summaries, wait_until)

IDC_URL, IDC_EMAIL, IDC_PASSWORD, IDC_LANGUAGE = 1002, 1003, 1004, 1023
IDC_ACCOUNT_LIST = 1015
IDC_TEST, IDC_TEST_RESULT, IDC_ACCOUNTS, IDC_ACCOUNTS_LIST = 1030, 1031, 1032, 1033
IDC_ADD, IDC_EDIT, IDC_REMOVE = 1034, 1035, 1036
IDC_KINDS_OF_PAGE, IDC_ACCOUNT_MAIL, IDC_ACCOUNT_APPOINTMENT, IDC_ACCOUNT_ARTICLE, IDC_ACCOUNT_APPROVAL = range(1070, 1075)
IDC_MUTE = 1075
WM_NULL = 0
KIM, LEE, PARK = "kim@corp.example", "lee@corp.example", "park@corp.example"
PASSWORDS = {KIM: "Pa55word!", LEE: "lee-pw", PARK: "park-pw"}
ACCOUNTS_DIALOG = {lang: uitexts.dialog_caption(lang, "IDD_ACCOUNTS") for lang in ("en", "ko")}
ACCOUNT_DIALOG = {lang: uitexts.dialog_caption(lang, "IDD_ACCOUNT") for lang in ("en", "ko")}
SUMMARY_DIALOG = {lang: uitexts.dialog_caption(lang, "IDD_SUMMARY") for lang in ("en", "ko")}
ON = {lang: uitexts.string(lang, "IDS_ACCOUNT_ON") for lang in ("en", "ko")}
LANGUAGE_NAME = {"en": {"en": "English", "ko": "Korean"}, "ko": {"en": "영어", "ko": "한국어"}}
CONNECTED = {"en": "Connected. 3 new mails, 1 new appointment.", "ko": "연결되었습니다. 새 메일 3개, 새 약속 1개."}
CONNECTED_ONE_MAIL = {"en": "Connected. 1 new mail.", "ko": "연결되었습니다. 새 메일 1개."}


def connect_page(desk, sheet):
    """The Connect page, in front when the sheet opens."""
    caption = uitexts.dialog_caption(desk.lang, "IDD_PAGE_CONNECT")
    return wait_until(lambda: desk.child(sheet["hwnd"], cls="#32770", text=caption), timeout=15,
                      what="the Connect page")


def control(desk, parent, ctrl_id):
    return desk.child(parent["hwnd"], ctrl_id=ctrl_id)


def list_rows(desk, dialog):
    return control(desk, dialog, IDC_ACCOUNTS_LIST)["rows"]


def open_accounts(desk, page):
    desk.click_window(control(desk, page, IDC_ACCOUNTS))
    return desk.wait_window("#32770", ACCOUNTS_DIALOG[desk.lang], timeout=15, visible=True)


def wait_result(desk, dialog, timeout):
    """The Test result once the test has ended (the button is enabled again)."""
    def ended():
        button, result = control(desk, dialog, IDC_TEST), control(desk, dialog, IDC_TEST_RESULT)
        running = uitexts.string(desk.lang, "IDS_TEST_RUNNING")
        return button["enabled"] and result["text"] not in ("", running) and result["text"]
    return wait_until(ended, timeout=timeout, what="the test's result")


def stored_accounts(desk):
    key = PROGRAM_KEYS[desk.lang]
    count = desk.reg_value(key + r"\Config", "Login Count")
    return [{name: desk.reg_value(key + rf"\user{i:02d}", name) for name in ("URL", "User", "Password", "Use")}
            for i in range(count)]


def history_files(desk, user):
    return [desk.data_folder / f"{user}_{kind}.txt" for kind in ("mail", "appointment", "board", "approval")]


@pytest.mark.parametrize("lang", ["en", "ko"])
def test_a_second_account_added_in_the_dialog_is_checked_and_shown(request, sim, lang):
    desk = request.getfixturevalue("desktop" if lang == "en" else "desktop_ko")
    for user in (KIM, LEE):
        sim.add_account(user, PASSWORDS[user])
        sim.add_item(user, "mail", from_=f"Sender of {user}")
    for n in range(2):
        sim.add_item(LEE, "mail", from_=f"More {n}")
    sim.add_item(LEE, "calendar", subject="Meeting")
    seed(desk, sim, [(KIM, PASSWORDS[KIM], True)], lang=lang)
    proc, sheet = start_with_sheet(desk)
    page = connect_page(desk, sheet)
    desk.screenshot(f"accounts-connect-page-{lang}")

    # The page's first account shows in the dialog, with its language and "on".
    dialog = open_accounts(desk, page)
    assert list_rows(desk, dialog) == [[KIM, sim.url, LANGUAGE_NAME[lang][lang], ON[lang]]]
    desk.click_window(control(desk, dialog, IDC_ADD))
    account = desk.wait_window("#32770", ACCOUNT_DIALOG[lang], timeout=15, visible=True)
    assert control(desk, account, IDC_URL)["text"] == "http://"
    desk.ctl("settext", control(desk, account, IDC_URL)["hwnd"], sim.url)
    for ctrl, text in ((IDC_EMAIL, LEE), (IDC_PASSWORD, PASSWORDS[LEE])):
        desk.click_window(control(desk, account, ctrl))
        desk.type_text(text)

    # Test with the typed values: the server's counts, and nothing stored.
    desk.click_window(control(desk, account, IDC_TEST))
    assert wait_result(desk, account, timeout=30) == CONNECTED[lang]
    desk.screenshot(f"accounts-test-result-{lang}")
    assert not any(f.exists() for f in history_files(desk, LEE))

    # Its own kinds: the boxes start from the page's choice (every kind), greyed until asked for; mail only.
    kinds = (IDC_ACCOUNT_MAIL, IDC_ACCOUNT_APPOINTMENT, IDC_ACCOUNT_ARTICLE, IDC_ACCOUNT_APPROVAL)
    assert control(desk, account, IDC_KINDS_OF_PAGE)["checked"]
    assert all(control(desk, account, k)["checked"] and not control(desk, account, k)["enabled"] for k in kinds)
    assert not control(desk, account, IDC_MUTE)["checked"]
    desk.click_window(control(desk, account, IDC_KINDS_OF_PAGE))
    wait_until(lambda: control(desk, account, IDC_ACCOUNT_MAIL)["enabled"], timeout=10, what="the kinds enabled")
    for k in kinds[1:]:
        desk.click_window(control(desk, account, k))
    wait_until(lambda: [control(desk, account, k)["checked"] for k in kinds] == [1, 0, 0, 0],
               timeout=10, what="mail alone")
    desk.screenshot(f"account-rules-{lang}")

    # Enter in a field is OK, the default button (the focus is back on Test after the test).
    desk.click_window(control(desk, account, IDC_PASSWORD))
    desk.key("Return")
    wait_until(lambda: not desk.find_windows("#32770", ACCOUNT_DIALOG[lang], visible=True), timeout=15,
               what="the account dialog closed")
    wait_until(lambda: len(list_rows(desk, dialog)) == 2, timeout=10, what="two rows")
    assert list_rows(desk, dialog)[1] == [LEE, sim.url, LANGUAGE_NAME[lang][lang], ON[lang]]
    desk.screenshot(f"accounts-dialog-{lang}")
    # Nothing is stored before OK on the sheet.
    assert desk.reg_value(PROGRAM_KEYS[lang] + r"\Config", "Login Count") == 1

    desk.key("Escape")
    wait_until(lambda: not desk.find_windows("#32770", ACCOUNTS_DIALOG[lang], visible=True), timeout=15,
               what="the accounts dialog closed")
    assert control(desk, page, IDC_EMAIL)["text"] == KIM
    desk.command(sheet["hwnd"], IDOK)
    wait_until(lambda: len(stored_accounts(desk)) == 2, timeout=15, what="two accounts stored")
    assert [a["User"] for a in stored_accounts(desk)] == [KIM, LEE]
    lee_section = PROGRAM_KEYS[lang] + r"\user01"
    assert desk.reg_value(lee_section, "Notify Kinds") == 2
    assert desk.reg_value(lee_section, "Mute") == 0
    assert desk.reg_value(PROGRAM_KEYS[lang] + r"\user00", "Notify Kinds") == 0xFFFFFFFF

    # Both are asked at the next check, and both are listed with their counts.
    sim.clear_log()
    desk.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: {e["auth_plain"] for e in summaries(sim)} == {f"{u}|{PASSWORDS[u]}" for u in (KIM, LEE)},
               timeout=30, what="both accounts asked")
    # Each asks for its kinds: kim the page's, lee mail alone.
    flags = {e["auth_plain"].split("|")[0]: e["query"]["checkflag"] for e in summaries(sim)}
    assert flags == {KIM: "31", LEE: "3"}
    # The check's end follows both answers to the sheet.
    wait_until(lambda: icon_at_rest(desk), timeout=30, interval=0.3, what="the check ended")
    desk.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    summary = desk.wait_window("#32770", SUMMARY_DIALOG[lang], timeout=15, visible=True)
    rows = wait_until(lambda: (r := control(desk, summary, IDC_ACCOUNT_LIST)["rows"]) and len(r) == 2 and r,
                      timeout=10, what="two accounts in New notification")
    assert [r[0] for r in rows] == [KIM, LEE]
    assert [r[1] for r in rows] == ["1", "3"]
    assert rows[1][2] == "0", "lee's appointment is not asked for"
    assert proc.poll() is None


def test_changing_the_first_password_on_the_page_keeps_every_account(desktop, sim):
    for user in (KIM, LEE, PARK):
        sim.add_account(user, PASSWORDS[user])
    seed(desktop, sim, [(KIM, "old password", True), (LEE, PASSWORDS[LEE], False), (PARK, PASSWORDS[PARK], True)])
    before = stored_accounts(desktop)
    proc, sheet = start_with_sheet(desktop)
    page = connect_page(desktop, sheet)
    desktop.ctl("settext", control(desktop, page, IDC_PASSWORD)["hwnd"], PASSWORDS[KIM])
    desktop.command(sheet["hwnd"], IDOK)

    def changed():
        after = stored_accounts(desktop)
        return after[0]["Password"] != before[0]["Password"] and after
    after = wait_until(changed, timeout=15, what="the new password stored")
    assert [a["User"] for a in after] == [KIM, LEE, PARK]
    assert sim.decrypt(after[0]["Password"]) == PASSWORDS[KIM]
    # The others exactly as they were, their being off included.
    assert after[1:] == before[1:]

    sim.clear_log()
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: {e["auth_plain"] for e in summaries(sim)} == {f"{u}|{PASSWORDS[u]}" for u in (KIM, PARK)},
               timeout=30, what="both accounts in use asked")
    assert proc.poll() is None


def test_removing_an_account_deletes_its_history_and_nothing_else(desktop, sim):
    for user in (KIM, LEE, PARK):
        sim.add_account(user, PASSWORDS[user])
        sim.add_item(user, "mail", from_="Someone")
    seed(desktop, sim, [(u, PASSWORDS[u], True) for u in (KIM, LEE, PARK)])
    proc, sheet = start_with_sheet(desktop)
    mail_files = {u: desktop.data_folder / f"{u}_mail.txt" for u in (KIM, LEE, PARK)}
    wait_until(lambda: all(f.exists() for f in mail_files.values()), timeout=60, what="the first check's history")

    page = connect_page(desktop, sheet)
    dialog = open_accounts(desktop, page)
    assert control(desktop, dialog, IDC_ACCOUNTS_LIST)["selected_row"] == 0
    desktop.key("Down")
    wait_until(lambda: control(desktop, dialog, IDC_ACCOUNTS_LIST)["selected_row"] == 1, timeout=10,
               what="the second row selected")
    desktop.click_window(control(desktop, dialog, IDC_REMOVE))
    box, texts = desktop.message_box(title=TITLE["en"], timeout=15)
    assert any(LEE in t for t in texts)
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDYES))
    wait_until(lambda: [r[0] for r in list_rows(desktop, dialog)] == [KIM, PARK], timeout=10, what="the row removed")
    desktop.key("Escape")
    wait_until(lambda: not desktop.find_windows("#32770", ACCOUNTS_DIALOG["en"], visible=True), timeout=15,
               what="the accounts dialog closed")
    # Closed without OK: the files and the stored accounts are still there.
    assert all(f.exists() for f in mail_files.values())
    assert len(stored_accounts(desktop)) == 3

    desktop.command(sheet["hwnd"], IDOK)
    wait_until(lambda: len(stored_accounts(desktop)) == 2, timeout=15, what="two accounts stored")
    assert [a["User"] for a in stored_accounts(desktop)] == [KIM, PARK]
    assert not any(f.exists() for f in history_files(desktop, LEE))
    assert mail_files[KIM].exists() and mail_files[PARK].exists()

    sim.clear_log()
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: {e["auth_plain"] for e in summaries(sim)} == {f"{u}|{PASSWORDS[u]}" for u in (KIM, PARK)},
               timeout=30, what="the remaining accounts asked")
    wait_until(lambda: icon_at_rest(desktop), timeout=30, interval=0.3, what="the check ended")
    assert not any(e["auth_plain"].startswith(LEE) for e in summaries(sim))
    assert proc.poll() is None


def test_the_test_button_tells_right_wrong_and_stalled(desktop, sim):
    sim.add_account(KIM, PASSWORDS[KIM])
    sim.add_item(KIM, "mail", from_="Someone")
    # Not in use: the polling checks leave it alone, so any file would be the test's.
    seed(desktop, sim, [(KIM, PASSWORDS[KIM], False)])
    proc, sheet = start_with_sheet(desktop)
    page = connect_page(desktop, sheet)
    password = control(desktop, page, IDC_PASSWORD)["hwnd"]

    desktop.click_window(control(desktop, page, IDC_TEST))
    assert wait_result(desktop, page, timeout=30) == CONNECTED_ONE_MAIL["en"]

    desktop.ctl("settext", password, "wrong")
    desktop.click_window(control(desktop, page, IDC_TEST))
    assert wait_result(desktop, page, timeout=30) == "The e-mail address or the password is incorrect."

    desktop.ctl("settext", password, PASSWORDS[KIM])
    sim.set_fault("summary", "stall", seconds=60)
    started = time.monotonic()
    desktop.click_window(control(desktop, page, IDC_TEST))
    wait_until(lambda: not control(desktop, page, IDC_TEST)["enabled"], timeout=10, what="the test running")
    # The sheet answers while the server says nothing.
    for _ in range(3):
        answered = time.monotonic()
        assert desktop.ctl("send", sheet["hwnd"], WM_NULL, 0, 0) is not None
        assert time.monotonic() - answered < 5
        time.sleep(1)
    result = wait_result(desktop, page, timeout=45)
    elapsed = time.monotonic() - started
    print(f"stalled server reported after {elapsed:.1f} s")
    # The request deadline is the program's; the text names it and the wait keeps it.
    m = re.fullmatch(r"The server did not answer within (\d+) seconds\.", result)
    assert m, result
    assert int(m.group(1)) - 2 < elapsed < int(m.group(1)) + 10
    desktop.screenshot("accounts-test-stalled-en")
    sim.clear_faults()

    # Nothing of the tests was recorded, and nothing was stored.
    assert not any(f.exists() for f in history_files(desktop, KIM))
    assert not (desktop.data_folder / "Summary.xml").exists()
    assert stored_accounts(desktop)[0]["Password"] == sim.encrypt(PASSWORDS[KIM])

    # OK after a failed test of what is to be stored asks first: No keeps the sheet, Yes stores.
    desktop.ctl("settext", password, "wrong")
    desktop.click_window(control(desktop, page, IDC_TEST))
    assert wait_result(desktop, page, timeout=30) == "The e-mail address or the password is incorrect."
    for answer in (IDNO, IDYES):
        desktop.post(sheet["hwnd"], 0x0111, IDOK, 0)
        box, texts = desktop.message_box(uitexts.string("en", "IDS_ASK_STORE_FAILED"), title=TITLE["en"], timeout=15)
        desktop.click_window(desktop.child(box["hwnd"], ctrl_id=answer))
        wait_until(lambda: not (info := desktop.info(box["hwnd"])) or not info["visible"], timeout=10,
                   what="the box answered")
        if answer == IDNO:
            assert desktop.info(sheet["hwnd"])["visible"]
            assert stored_accounts(desktop)[0]["Password"] == sim.encrypt(PASSWORDS[KIM])
    wait_until(lambda: stored_accounts(desktop)[0]["Password"] == sim.encrypt("wrong"), timeout=15,
               what="the account stored anyway")
    assert proc.poll() is None


def test_a_test_running_when_its_dialog_closes_and_the_program_ends(desktop, sim):
    sim.add_account(KIM, PASSWORDS[KIM])
    # Not in use: every summary request is a test's.
    seed(desktop, sim, [(KIM, PASSWORDS[KIM], False)])
    config = PROGRAM_KEYS["en"] + r"\Config"
    summary_request = "Request /External/GetSummary.ashx: status 200"

    def end_while_testing(release):
        """Ends the program through its event while a test's answer is held;
        once the end has saved the settings (it then waits for threads), the
        answer goes when release says so. Returns the log's events."""
        wait_until(lambda: len(sim.log(route="summary")) > asked, timeout=15, what="the test's request")
        desktop.ctl("regdelete", config, "InTray")
        assert desktop.set_event(r"Local\VeltaroNotifier")
        started = time.monotonic()
        wait_until(lambda: desktop.reg_value(config, "InTray") is not None, timeout=10, what="the settings saved")
        if release:
            sim.release()
        wait_until(lambda: proc.poll() is not None, timeout=30, interval=0.05, what="program exit")
        took = time.monotonic() - started
        assert took <= 5, took
        assert proc.returncode == 0
        events = [e for _, e in program_log(desktop)]
        assert re.fullmatch(r"DeVoviza \d+\.\d\d ended", events[-1]), events[-3:]
        return events

    # From the account dialog, closed with the accounts dialog while its test
    # waits: the end waits for the test, whose request is logged before it.
    proc, sheet = start_with_sheet(desktop)
    page = connect_page(desktop, sheet)
    dialog = open_accounts(desktop, page)
    desktop.click_window(control(desktop, dialog, IDC_ADD))
    account = desktop.wait_window("#32770", ACCOUNT_DIALOG["en"], timeout=15, visible=True)
    for ctrl, text in ((IDC_URL, sim.url), (IDC_EMAIL, LEE), (IDC_PASSWORD, PASSWORDS[LEE])):
        desktop.ctl("settext", control(desktop, account, ctrl)["hwnd"], text)
    sim.add_account(LEE, PASSWORDS[LEE])
    sim.set_fault("summary", "hold")
    asked = len(sim.log(route="summary"))
    desktop.click_window(control(desktop, account, IDC_TEST))
    wait_until(lambda: len(sim.log(route="summary")) > asked, timeout=15, what="the test's request")
    for box in (account, dialog):
        desktop.command(box["hwnd"], IDCANCEL)
        wait_until(lambda: not (i := desktop.info(box["hwnd"])) or not i["visible"], timeout=10,
                   what="the dialog closed")
    events = end_while_testing(release=True)
    assert summary_request in " ".join(e for e in events if e.startswith("Request ")), events[-4:]

    # From the Connect page, never answered: the end waits no longer than it
    # promises and leaves the thread behind; nothing is written after the end.
    proc, sheet = start_with_sheet(desktop)
    page = connect_page(desktop, sheet)
    sim.set_fault("summary", "hold")
    asked = len(sim.log(route="summary"))
    desktop.click_window(control(desktop, page, IDC_TEST))
    end_while_testing(release=False)
