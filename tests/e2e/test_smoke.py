"""The built program starts in Wine's virtual desktop and ends on request."""
from harness import PROGRAM, SHEET_TITLE, program_pids, wait_until


def test_program_shows_its_window_and_ends_on_the_named_event(desktop):
    proc = desktop.start(PROGRAM)
    tray = desktop.wait_window("Shell_TrayWnd", timeout=60)
    assert tray["rect"][3] == 800 and tray["rect"][1] > 700, "virtual desktop has a taskbar at the bottom"

    # The first program of a fresh prefix also builds Wine's font cache: give it time.
    sheet = desktop.wait_window("-", SHEET_TITLE["en"], timeout=120, visible=True)
    assert program_pids(desktop) == [sheet["pid"]], "the window belongs to the program's process"
    desktop.screenshot("smoke-en")

    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=10, what="program exit")
    assert proc.returncode == 0
