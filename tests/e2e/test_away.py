"""The laptop's world, as the system tells it to the program's windows: a
wake from sleep brings a check at once and keeps the first minute's failures
to itself, and a locked screen holds notifications until the unlock brings
one catch-up per account."""
import time

import uitexts
from harness import (ID_CHECK_NOW, TEST_PROGRAM, icon_at_rest, program_message_boxes, quiet_for, seed, shown_popup,
                     start_with_sheet, summaries, wait_full, wait_popup, wait_until)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
WM_POWERBROADCAST, PBT_APMSUSPEND, PBT_APMRESUMESUSPEND, PBT_APMRESUMEAUTOMATIC = 0x218, 4, 7, 18
WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, WTS_SESSION_UNLOCK = 0x2B1, 7, 8
ONE_MAIL = "[{user}]\nA new mail has arrived from {sender}."


def tell_program(desk, msg, wparam):
    """Posts as the system would: to every window of the program."""
    assert desk.ctl("postprogram", "DeVoviza.exe", msg, wparam, 0), "no window of the program"


def sleep_and_wake(desk, asleep):
    tell_program(desk, WM_POWERBROADCAST, PBT_APMSUSPEND)
    asleep()
    # Windows tells both when the user wakes the machine.
    tell_program(desk, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC)
    tell_program(desk, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND)
    return time.monotonic()


def first_check_ended(desk, sim):
    wait_until(lambda: summaries(sim), timeout=60, what="the first check")
    wait_until(lambda: icon_at_rest(desk), timeout=30, what="the first check's end")


def test_a_mail_that_came_during_sleep_is_told_soon_after_the_wake(desktop, sim):
    sim.add_account(USER, PASSWORD)
    seed(desktop, sim, [(USER, PASSWORD, True)])  # a check an hour: only the wake can bring one
    proc, sheet = start_with_sheet(desktop)
    first_check_ended(desktop, sim)
    woke = sleep_and_wake(desktop, lambda: sim.add_item(USER, "mail", from_="Night Owl"))
    wait_popup(desktop, ONE_MAIL.format(user=USER, sender="Night Owl"), timeout=20)
    assert time.monotonic() - woke < 20
    assert proc.poll() is None


def test_the_first_minute_after_a_wake_tells_no_failure(desktop, sim):
    """The server answers every check with its error from the wake on: in the
    first minute no warning and no failing line; the program tries again."""
    sim.add_account(USER, PASSWORD)
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    first_check_ended(desktop, sim)
    normal = desktop.tray_tooltip()
    asked = len(summaries(sim))
    sleep_and_wake(desktop, lambda: sim.add_account(USER, "changed while asleep"))
    wait_until(lambda: len(summaries(sim)) >= asked + 2, timeout=30, what="a check at the wake and one again")
    quiet_for(5, lambda: program_message_boxes(desktop))
    assert desktop.tray_tooltip() == normal
    assert proc.poll() is None


def test_a_locked_screen_holds_two_mails_and_the_unlock_brings_one_catch_up(desktop, sim):
    sim.add_account(USER, PASSWORD)
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    first_check_ended(desktop, sim)
    tell_program(desktop, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK)
    for sender in ("Lee Minho", "Park Jisu"):
        sim.add_item(USER, "mail", from_=sender)
        asked = len(summaries(sim))
        desktop.command(sheet["hwnd"], ID_CHECK_NOW)
        wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the check")
        wait_until(lambda: icon_at_rest(desktop), timeout=30, what="the check's end")
        quiet_for(2, lambda: shown_popup(desktop))
    tell_program(desktop, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK)
    catch_up = uitexts.string("en", "IDS_CATCHUP_AWAY").replace("%s", USER, 1).replace(
        "%s", uitexts.string("en", "IDS_CATCHUP_MAIL_MANY").replace("%d", "2"))
    wait_popup(desktop, catch_up, timeout=15)
    wait_full(desktop)
    desktop.screenshot("away-catch-up-en")
    # One catch-up: nothing follows it.
    quiet_for(7, lambda: (p := shown_popup(desktop)) and p["text"] != catch_up)
    assert proc.poll() is None


def test_offline_is_told_as_such_and_the_networks_return_brings_a_check(desktop, sim):
    """The scenarios' program takes its network from a file beside it: while
    "offline" stands there, no request goes out, the tooltip says so and no
    warning comes; within 15 s of its removal a check runs."""
    sim.add_account(USER, PASSWORD)
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    first_check_ended(desktop, sim)
    marker = TEST_PROGRAM.parent / "offline"
    marker.touch()
    try:
        asked = len(summaries(sim))
        desktop.command(sheet["hwnd"], ID_CHECK_NOW)
        offline = uitexts.string("en", "IDS_STATUS_OFFLINE")
        wait_until(lambda: desktop.tray_tooltip().split("\n")[0] == offline, timeout=30, what="Offline in the tooltip")
        quiet_for(3, lambda: program_message_boxes(desktop))
        assert len(summaries(sim)) == asked, "a request while offline"
    finally:
        marker.unlink(missing_ok=True)
    back = time.monotonic()
    sim.add_item(USER, "mail", from_="Back Online")
    wait_popup(desktop, ONE_MAIL.format(user=USER, sender="Back Online"), timeout=20)
    wait_until(lambda: len(summaries(sim)) > asked, timeout=1, what="the check after the return")
    assert time.monotonic() - back < 20
    assert desktop.tray_tooltip().split("\n")[0] != offline
    assert proc.poll() is None
