"""A start while the shell's notification area refuses icons: the sheet stays
on screen (also when it was left in the tray, and when OK is pressed), since
nothing else would lead back to it; once the shell comes up and says so, the
icon appears and the program goes to work."""

from harness import (IDOK, TITLE, WINCTL, import_reg, quiet_for, seed, summaries, wait_full, wait_popup,
                     wait_until)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
ONE_MAIL = "[{u}]\nA new mail has arrived from {f}."
TIP = "[{u}]\nNew approval: 0\nNew mail: 1\nNew appointment: 0\nNew article 0"
SHELL_BACK = r"Local\DeVovizaTestShellBack"


def test_without_an_icon_the_sheet_stays_until_the_shell_takes_the_icon(desktop, sim):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Waiting")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    import_reg(desktop, {"Config": ['"InTray"=dword:00000001']})
    blocker = desktop.start(WINCTL, "blocktray", SHELL_BACK)
    wait_until(lambda: desktop.find_windows("Shell_TrayWnd", "refusing"), timeout=30, what="the refusing tray")

    proc = desktop.start()
    # Left in the tray last time, but there is no icon to lead back to it.
    sheet = desktop.wait_window("#32770", TITLE["en"], timeout=60, visible=True)
    desktop.screenshot("no-tray-sheet-en")
    desktop.command(sheet["hwnd"], IDOK)
    quiet_for(3, lambda: not desktop.info(sheet["hwnd"])["visible"])
    assert not summaries(sim), "no check without the icon"

    # The shell comes up: the icon is there, the first check announces the mail.
    assert desktop.set_event(SHELL_BACK)
    blocker.wait(timeout=30)
    wait_popup(desktop, ONE_MAIL.format(u=USER, f="Waiting"), timeout=60)
    wait_full(desktop)
    assert desktop.tray_tooltip() == TIP.format(u=USER)
    assert desktop.info(sheet["hwnd"])["visible"], "the sheet the user looks at stays"

    # Now OK puts it into the tray.
    desktop.command(sheet["hwnd"], IDOK)
    wait_until(lambda: not desktop.info(sheet["hwnd"])["visible"], timeout=10, what="the sheet in the tray")
    assert proc.poll() is None
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=30, what="program exit")
