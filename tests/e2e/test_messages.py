"""Messages that another process posts to the program: the answer, closed and
clicked messages carry records in their lParam, and any program on the
desktop can post them with whatever number it likes. The program ignores
what it did not hand out itself, keeps running and keeps working."""

from harness import (ID_CHECK_NOW, TITLE, click_body, seed, shown_popup, wait_full, wait_hidden, wait_popup,
                     wait_until, quiet_for)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
ONE_MAIL = "[{u}]\nA new mail has arrived from {f}."
APPOINTMENT = "[{u}]\nNew appointment - '{s}'"
WM_NOTIFIER_CLICKED, WM_NOTIFIER_CLOSED, WM_SUMMARY_RESULT = 0x047B, 0x047C, 0x800B
# Small, odd, unmapped, inside the program's image, the top of the address space.
FORGED = ["1", "0x10", "0x12345", "0xDEADBEEF", "0x7FFF0000", "0x140001000", "0x7FFFFFFFFFF0", "-1"]


def test_forged_records_are_ignored_and_the_program_keeps_working(desktop, sim, browsers):
    # A crash ends the process instead of waiting behind Wine's crash dialog.
    desktop.set_reg(r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", 0)
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Before")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc = desktop.start()
    sheet = desktop.wait_window("#32770", TITLE["en"], timeout=60, visible=True)
    wait_popup(desktop, ONE_MAIL.format(u=USER, f="Before"), timeout=60)
    wait_full(desktop)

    # The popup holds an item while the forged answers and hand-backs arrive.
    for msg in (WM_SUMMARY_RESULT, WM_NOTIFIER_CLOSED):
        for lparam in FORGED:
            assert desktop.post(sheet["hwnd"], msg, 0, lparam), (hex(msg), lparam)
    quiet_for(2, lambda: proc.poll() is not None)
    assert shown_popup(desktop)["text"] == ONE_MAIL.format(u=USER, f="Before")

    # A forged click is no click on our item: nothing opens, the popup closes.
    for lparam in FORGED:
        assert desktop.post(sheet["hwnd"], WM_NOTIFIER_CLICKED, 0, lparam), lparam
    wait_hidden(desktop)
    quiet_for(2, lambda: proc.poll() is not None)

    # Still working: the next item is announced and a real click opens its
    # page. The browser is started on the program's one thread in the order of
    # the clicks; once every browser started has written and ended, the one
    # page recorded is the appointment's: a forged click would have added the
    # mail page.
    sim.add_item(USER, "calendar", subject="After")
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_popup(desktop, APPOINTMENT.format(u=USER, s="After"), timeout=60)
    click_body(desktop, wait_full(desktop))
    wait_hidden(desktop)
    browsers.wait_program(1)
    wait_until(lambda: not desktop.ctl("processes", "browser_recorder.exe"), timeout=30, what="the browsers ended")
    opened = browsers.program_addresses()
    assert len(opened) == 1 and "ReturnUrl=~%2fCalendar%2fDefault.aspx" in opened[0][0], opened
    assert browsers.system_addresses() == []
    assert proc.poll() is None
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=30, what="program exit")
    assert proc.returncode == 0
