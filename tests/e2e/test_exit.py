"""Ending the program while the server stalls a request: the tray menu's Exit,
the named quit event and the end of the logon session each end the process
within 5 seconds, with the settings (the sheet parked in the tray included)
and the history of announced items on disk. The measured times are printed
and kept in build/windows/exit-times.json."""
import json
import subprocess
import time

import pytest

from harness import (BUILD_DIR, ID_CHECK_NOW, ID_EXIT, IDCANCEL, IDOK, PROGRAM_KEY, TITLE, TRAY_MENU, choose,
                     click_close_box, icon_at_rest, program_message_boxes, seed, shown_menu, start_with_sheet,
                     summaries, system_program, wait_full, wait_hidden, wait_popup, wait_until)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
CONFIG_KEY = PROGRAM_KEY + r"\Config"
ONE_MAIL = "[{u}]\nA new mail has arrived from {f}."
GOAL_SECONDS = 5.0
TIMES_FILE = BUILD_DIR / "exit-times.json"


def exit_from_tray_menu(desk, proc):
    rows, menu = shown_menu(desk, TRAY_MENU["en"])
    choose(desk, menu, rows[ID_EXIT])
    return time.monotonic()


def set_quit_event(desk, proc):
    # Timed from the moment the event is set, not from winctl's start.
    assert desk.set_event(r"Local\VeltaroNotifier")
    return time.monotonic()


def end_session(desk, proc):
    started = time.monotonic()
    desk.session_end = subprocess.Popen(["wine", system_program("wineboot"), "--end-session"], env=desk.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
    return started


def record(trigger, seconds):
    times = json.loads(TIMES_FILE.read_text()) if TIMES_FILE.exists() else {}
    times[trigger] = round(seconds, 2)
    TIMES_FILE.write_text(json.dumps(times, indent=1, sort_keys=True) + "\n")


@pytest.mark.parametrize("trigger", [exit_from_tray_menu, set_quit_event, end_session],
                         ids=["tray Exit", "quit event", "end of session"])
def test_the_program_ends_within_five_seconds_while_a_request_stalls(desktop, sim, trigger, record_property):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Before")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    password = desktop.reg_value(PROGRAM_KEY + r"\user00", "Password")
    proc = desktop.start()
    sheet = desktop.wait_window("#32770", TITLE["en"], timeout=60, visible=True)
    wait_popup(desktop, ONE_MAIL.format(u=USER, f="Before"), timeout=60)
    click_close_box(desktop, wait_full(desktop))
    wait_hidden(desktop)
    history = desktop.data_folder / f"{USER}_mail.txt"
    announced = wait_until(lambda: history.exists() and history.read_bytes(), timeout=10, what="the history file")

    # OK parks the sheet in the tray; only the end of the program stores that.
    desktop.command(sheet["hwnd"], IDOK)
    wait_until(lambda: not desktop.info(sheet["hwnd"])["visible"], timeout=10, what="the sheet in the tray")
    assert desktop.reg_value(CONFIG_KEY, "InTray") == 0

    # The next check's request gets its headers and then nothing for two minutes.
    sim.set_fault("summary", "stall", seconds=120)
    asked = len(sim.log(route="summary"))
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: len(sim.log(route="summary")) > asked, timeout=30, what="the stalled request")

    started = trigger(desktop, proc)
    wait_until(lambda: proc.poll() is not None, timeout=60, interval=0.05, what="program exit")
    took = time.monotonic() - started
    print(f"{trigger.__name__}: the program ended {took:.2f} s after the request to end")
    record_property("exit_seconds", round(took, 2))
    record(trigger.__name__, took)
    assert took <= GOAL_SECONDS
    # The stalled worker is left behind, the exit is still a clean one.
    print(f"exit code {proc.returncode}")
    assert proc.returncode == 0

    session_end = getattr(desktop, "session_end", None)
    if session_end:
        session_end.wait(timeout=60)
    assert desktop.reg_value(CONFIG_KEY, "InTray") == 1, "the sheet was in the tray"
    assert desktop.reg_value(CONFIG_KEY, "Check Interval") == 60
    assert desktop.reg_value(CONFIG_KEY, "Check Flag") == 0x1F
    assert desktop.reg_value(CONFIG_KEY, "Login Count") == 1
    assert desktop.reg_value(PROGRAM_KEY + r"\user00", "Password") == password
    assert history.read_bytes() == announced


def test_the_quit_event_ends_the_program_while_its_question_box_is_open(desktop, sim):
    """Between checks the program's own message loop waits for the quit event;
    a message box runs a loop of its own, and the event still ends the program."""
    sim.add_account(USER, PASSWORD)
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    wait_until(lambda: summaries(sim), timeout=60, what="the first check")
    wait_until(lambda: icon_at_rest(desktop), timeout=30, what="the first check's end")
    desktop.command(sheet["hwnd"], IDCANCEL)  # Exit: "Do you want to exit?"
    wait_until(lambda: program_message_boxes(desktop), timeout=15, what="the question")
    started = set_quit_event(desktop, proc)
    wait_until(lambda: proc.poll() is not None, timeout=60, interval=0.05, what="program exit")
    took = time.monotonic() - started
    print(f"the program ended {took:.2f} s after the request to end, its question open")
    assert took <= GOAL_SECONDS
    assert proc.returncode == 0
