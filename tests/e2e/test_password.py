"""An account whose stored password cannot be read: the program says so once,
never sends the account's e-mail without its password (which could lock the
account on the server), and asks the server at once when the password is
entered again on the Connect page."""
import time

import pytest

from harness import (ID_CHECK_NOW, IDOK, TITLE, import_reg, program_message_boxes,
                     quiet_for, seed, summaries, wait_full, wait_popup, wait_until)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
IDC_PASSWORD = 1004
UNREADABLE = {"en": "[{u}] The stored password cannot be read. Enter the password again on the Connect page.",
              "ko": "[{u}] 저장된 암호를 읽을 수 없습니다. 연결 페이지에서 암호를 다시 입력하십시오."}
ONE_MAIL = {"en": "[{u}]\nA new mail has arrived from {f}.", "ko": "[{u}]\n{f}로부터 새 메일이 도착했습니다."}


@pytest.mark.parametrize("lang", ["en", "ko"])
def test_an_unreadable_password_is_told_once_and_never_sent(request, sim, lang):
    desk = request.getfixturevalue("desktop" if lang == "en" else "desktop_ko")
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Waiting")
    seed(desk, sim, [(USER, PASSWORD, True)], lang=lang)
    # Cipher text of an odd length cannot be deciphered: the account loads without a password.
    import_reg(desk, {"user00": ['"Password"="0123456789ABCDE"']})
    proc = desk.start()
    sheet = desk.wait_window("#32770", TITLE[lang], timeout=60, visible=True)

    box, _ = desk.message_box(UNREADABLE[lang].format(u=USER), title=TITLE[lang], timeout=60)
    desk.screenshot(f"password-unreadable-{lang}")
    desk.click_window(desk.child(box["hwnd"], ctrl_id=IDOK))
    wait_until(lambda: not program_message_boxes(desk, lang), timeout=10, what="the box closed")

    # Further checks neither ask the server nor tell again.
    for _ in range(2):
        desk.command(sheet["hwnd"], ID_CHECK_NOW)
        quiet_for(4, lambda: summaries(sim) or program_message_boxes(desk, lang))
    assert proc.poll() is None

    # The password typed again on the Connect page is used at once, not at the next timed check.
    page = next(c for c in desk.children(sheet["hwnd"]) if c["class"] == "#32770" and c["visible"])
    desk.ctl("settext", desk.child(page["hwnd"], ctrl_id=IDC_PASSWORD)["hwnd"], PASSWORD)
    desk.command(sheet["hwnd"], IDOK)
    confirmed = time.monotonic()
    entry = sim.wait_for_log(lambda e: e["route"] == "summary", timeout=30)
    print(f"asked {time.monotonic() - confirmed:.1f} s after OK")
    assert entry["auth_plain"] == f"{USER}|{PASSWORD}"
    wait_popup(desk, ONE_MAIL[lang].format(u=USER, f="Waiting"), timeout=30)
    wait_full(desk)
    assert [e["auth_plain"] for e in summaries(sim)] == [f"{USER}|{PASSWORD}"]

    assert desk.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=30, what="program exit")


def test_an_account_never_filled_in_is_not_told_about(desktop):
    """An account stored without an e-mail or password (OK on the empty Connect
    page of a first start stored one in earlier versions) has no password to
    enter again: no box."""
    import_reg(desktop, {"Config": ['"Check Interval"=dword:0000003c', '"Check New Version"=dword:00000000',
                                    '"Login Count"=dword:00000001'],
                         "user00": ['"URL"="http://"', '"User"=""', '"Password"=""', '"Use"=dword:00000001']})
    proc = desktop.start()
    sheet = desktop.wait_window("#32770", TITLE["en"], timeout=60, visible=True)
    for _ in range(2):
        desktop.command(sheet["hwnd"], ID_CHECK_NOW)
        quiet_for(4, lambda: program_message_boxes(desktop))
    assert proc.poll() is None
