"""What the user sees of checks that fail: the tray tooltip opens with the
failing account's time and reason (or how many accounts fail), the "New
notification" dialog's Status column tells each account's last check or its
failure, in both languages; the next good check brings both back to normal
with no popup and no box for the recovery."""
import time

import uitexts
from harness import (ID_CHECK_NOW, ID_NEW_NOTIFICATION, IDCANCEL, IDOK, TITLE, click_close_box,
                     icon_at_rest, import_reg, program_clock, program_message_boxes, quiet_for, seed, shown_popup,
                     start_with_sheet, summaries, tray_icon_shows, wait_full, wait_hidden, wait_until)

KIM, LEE = "kim@corp.example", "lee@corp.example"
PASSWORD = "Pa55word!"
IDC_ACCOUNT_LIST = 1015
TIP_CHARS = 127  # the notification area's tooltip holds 128 characters with the end
WRONG_PASSWORD = "The e-mail address or the password is incorrect."
ID_PAUSE_1_HOUR, ID_RESUME = 32790, 32794


def text(lang, ident, *args):
    fmt = uitexts.string(lang, ident)
    return fmt % args if args else fmt


def minutes_since(started):
    """Every stamp the program may show for a moment from started until now:
    "HH:MM", and with the date once the day has changed since that moment."""
    shown, t, now = set(), started - 1, time.time() + 1
    today = time.strftime("%Y-%m-%d", time.localtime(now))
    while True:
        at = time.localtime(min(t, now))
        shown.add(time.strftime("%H:%M", at))
        if time.strftime("%Y-%m-%d", at) != today:
            shown.add(time.strftime("%Y-%m-%d %H:%M", at))
        if t >= now:
            break
        t += 20
    return shown


def not_connected(lang, started, reason):
    """The failure line for any time since started."""
    return {text(lang, "IDS_STATUS_NOT_CONNECTED", at, reason) for at in minutes_since(started)}


def tip_not_connected(lang, started, user, reason):
    """The tooltip's line of one failing account, which it names."""
    return {text(lang, "IDS_STATUS_ACCOUNT_NOT_CONNECTED", user, at, reason) for at in minutes_since(started)}


def whole_lines(tip, limit=TIP_CHARS):
    """The longest start of tip in whole lines within limit characters."""
    lines, kept = tip.split("\n"), []
    for line in lines:
        if len("\n".join(kept + [line])) > limit:
            break
        kept.append(line)
    return "\n".join(kept)


def checked(lang, started):
    return {text(lang, "IDS_STATUS_CHECKED", at) for at in minutes_since(started)}


def check(desk, sheet, sim, users):
    """Asks for a check as the tray command does (sheet None: the first check,
    3 s after the start) and waits for its end: every user's summary request
    arrived and the icon is at rest again."""
    since = sim.log()[-1]["seq"] if sheet and sim.log() else 0
    if sheet:
        desk.command(sheet["hwnd"], ID_CHECK_NOW)
    def asked():
        return {(e["auth_plain"] or "").split("|")[0] for e in summaries(sim) if e["seq"] > since}
    wait_until(lambda: asked() >= set(users), timeout=60, what=f"the summaries of {users}")
    desk.move_pointer(640, 400)
    wait_until(lambda: icon_at_rest(desk), timeout=60, what="the check's end")


def close_popup(desk):
    """The first check's popup, closed: sliding out, it lies over the tray icon."""
    wait_until(lambda: shown_popup(desk), timeout=30, what="the popup")
    click_close_box(desk, wait_full(desk))
    wait_hidden(desk)


def status_cells(desk, sheet):
    desk.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    dialog = desk.wait_window("#32770", uitexts.dialog_caption(desk.lang, "IDD_SUMMARY"), timeout=15, visible=True)
    rows = wait_until(lambda: desk.child(dialog["hwnd"], ctrl_id=IDC_ACCOUNT_LIST)["rows"], timeout=10,
                      what="the dialog's rows")
    return dialog, {r[0]: r[5] for r in rows}


def close(desk, dialog):
    desk.command(dialog["hwnd"], IDCANCEL)
    caption = uitexts.dialog_caption(desk.lang, "IDD_SUMMARY")
    wait_until(lambda: not desk.find_windows("#32770", caption, visible=True), timeout=10,
               what="the dialog closed")


def test_failing_accounts_lead_the_tooltip_and_fill_the_status_column_until_they_recover(desk, sim):
    lang = desk.lang
    for user in (KIM, LEE):
        sim.add_account(user, PASSWORD)
    sim.add_item(LEE, "mail", from_="Park")  # counts in the tooltip
    seed(desk, sim, [(KIM, PASSWORD, True), (LEE, PASSWORD, True)], lang=lang)
    proc, sheet = start_with_sheet(desk)
    check(desk, None, sim, [KIM, LEE])
    close_popup(desk)
    # The last answer's counts.
    normal = wait_until(lambda: (t := desk.tray_tooltip()).startswith(f"[{LEE}]") and t, timeout=30,
                        what="the counts in the tooltip")

    # Kim's request fails: its line leads, the counts follow as far as they fit.
    failed_at = time.time()
    sim.set_fault("summary", "status", count=1, status=500)
    check(desk, sheet, sim, [KIM, LEE])
    tip = desk.tray_tooltip()
    line, _, rest = tip.partition("\n")
    assert line in tip_not_connected(lang, failed_at, KIM, text(lang, "IDS_STATUS_HTTP", 500)), tip
    # Whole lines of the counts, as many as fit.
    assert tip == whole_lines(line + "\n" + normal) and rest, tip
    desk.screenshot(f"status-{lang}-1-tooltip-one-failing")

    # Both fail: the count leads; each cell keeps when its failing began and tells the latest reason.
    both_at = time.time()
    sim.set_fault("summary", "refuse")
    check(desk, sheet, sim, [KIM, LEE])
    tip = desk.tray_tooltip()
    assert tip.split("\n")[0] == text(lang, "IDS_STATUS_SEVERAL", 2), tip
    desk.screenshot(f"status-{lang}-2-tooltip-two-failing")
    dialog, cells = status_cells(desk, sheet)
    unreachable = text(lang, "IDS_STATUS_UNREACHABLE")
    assert cells[KIM] in not_connected(lang, failed_at, unreachable), cells
    assert cells[LEE] in not_connected(lang, both_at, unreachable), cells
    desk.screenshot(f"status-{lang}-3-dialog-status-column")
    close(desk, dialog)

    # The next good check: back to normal at once, and nothing pops up for it.
    sim.clear_fault("summary")
    recovered_at = time.time()
    check(desk, sheet, sim, [KIM, LEE])
    assert desk.tray_tooltip() == normal
    dialog, cells = status_cells(desk, sheet)
    assert cells[KIM] in checked(lang, recovered_at) and cells[LEE] in checked(lang, recovered_at), cells
    close(desk, dialog)
    quiet_for(3, lambda: shown_popup(desk) or program_message_boxes(desk, lang))
    assert proc.poll() is None
    assert desk.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")


# What the one account's line says for each of the server's faults.
FAULTS = [
    ("refused", "refuse", {}, "IDS_STATUS_UNREACHABLE", ()),
    ("stalled", "stall", {"seconds": 60}, "IDS_STATUS_TIMED_OUT", ()),
    ("status 500", "status", {"status": 500}, "IDS_STATUS_HTTP", (500,)),
    ("HTML page", "html", {}, "IDS_STATUS_BAD_ANSWER", ()),
    ("application/xml", "appxml", {}, "IDS_STATUS_BAD_ANSWER", ()),
    ("malformed XML", "malformed", {}, "IDS_STATUS_BAD_ANSWER", ()),
    ("error item", None, {}, "IDS_STATUS_SERVER_ERROR_TEXT", (WRONG_PASSWORD,)),
]


def test_each_fault_of_the_server_is_told_in_its_own_words(desktop, sim):
    sim.add_account(KIM, PASSWORD)
    sim.add_item(KIM, "mail", from_="Park")  # counts in the tooltip
    seed(desktop, sim, [(KIM, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    check(desktop, None, sim, [KIM])
    close_popup(desktop)
    normal = wait_until(lambda: (t := desktop.tray_tooltip()).startswith(f"[{KIM}]") and t, timeout=30,
                        what="the counts in the tooltip")
    for name, mode, options, reason, args in FAULTS:
        failed_at = time.time()
        if mode:
            sim.set_fault("summary", mode, **options)
        else:
            sim.add_account(KIM, "changed on the server")
        check(desktop, sheet, sim, [KIM])
        if not mode:
            box, _ = desktop.message_box(f"[{KIM}] {WRONG_PASSWORD}", title=TITLE["en"], timeout=30)
            desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDOK))
        # A stalled request fails only at the request's deadline.
        line = wait_until(lambda: (t := desktop.tray_tooltip().split("\n")[0]) != normal.split("\n")[0] and t,
                          timeout=60, what=f"{name}: the status line")
        assert line in tip_not_connected("en", failed_at, KIM, text("en", reason, *args)), f"{name}: {line!r}"
        # Healthy again before the next fault, so that each starts a failing run of its own.
        sim.clear_fault("summary")
        sim.add_account(KIM, PASSWORD)
        check(desktop, sheet, sim, [KIM])
        assert desktop.tray_tooltip() == normal, name
    assert not program_message_boxes(desktop)
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")


def test_a_password_that_cannot_be_read_is_told_in_the_tooltip(desktop, sim):
    sim.add_account(KIM, PASSWORD)
    seed(desktop, sim, [(KIM, PASSWORD, True)])
    import_reg(desktop, {"user00": ['"Password"="not cipher text"']})
    started = time.time()
    proc, sheet = start_with_sheet(desktop)
    box, _ = desktop.message_box(None, title=TITLE["en"], timeout=60)
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDOK))
    line = wait_until(lambda: (t := desktop.tray_tooltip().split("\n")[0]) != TITLE["en"] and t, timeout=30,
                      what="a status line")
    assert line in tip_not_connected("en", started, KIM, text("en", "IDS_STATUS_NO_PASSWORD")), line
    assert not summaries(sim), "never asked without its password"
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")


def test_the_icon_warns_while_an_account_fails_also_when_paused_and_is_normal_after_the_next_good_check(desktop, sim):
    sim.add_account(KIM, PASSWORD)
    sim.add_item(KIM, "mail", from_="Park")
    seed(desktop, sim, [(KIM, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    check(desktop, None, sim, [KIM])
    close_popup(desktop)
    # On a busy machine the turning icon can stand still for a moment before the check's end.
    wait_until(lambda: tray_icon_shows(desktop, "app.ico", 16), timeout=15, what="the normal look")
    assert not tray_icon_shows(desktop, "failing.ico", 16)

    sim.set_fault("summary", "status", status=500)
    check(desktop, sheet, sim, [KIM])
    wait_until(lambda: tray_icon_shows(desktop, "failing.ico", 16), timeout=15, what="the failing look")
    desktop.screenshot("status-en-4-failing-icon")
    # A pause the user chose does not hide that checking fails.
    desktop.command(sheet["hwnd"], ID_PAUSE_1_HOUR)
    quiet_for(1, lambda: not tray_icon_shows(desktop, "failing.ico", 16))

    # Good again: the pause's own look, then the normal one once it is over.
    sim.clear_fault("summary")
    check(desktop, sheet, sim, [KIM])
    wait_until(lambda: tray_icon_shows(desktop, "paused.ico", 16), timeout=10, what="the paused look")
    desktop.command(sheet["hwnd"], ID_RESUME)
    wait_until(lambda: tray_icon_shows(desktop, "app.ico", 16), timeout=10, what="the normal look")
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")


def test_a_failing_accounts_time_gains_its_date_at_midnight(desktop, sim, tmp_path):
    """The program's clock (libfaketime in its process) stands 40 s before
    midnight when a check fails. The next check is an hour away, so only the
    program's own wake at midnight can give the failure's time its date."""
    offset = int(86400 - (time.time() - time.timezone) % 86400) - 40  # UTC machine: the local day
    clock = program_clock(tmp_path / "clock-offset", f"+{offset}s")
    sim.add_account(KIM, PASSWORD)
    sim.set_fault("summary", "status", status=500)
    seed(desktop, sim, [(KIM, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop, env=clock)
    check(desktop, None, sim, [KIM])
    failed = time.localtime(time.time() + offset)
    assert (failed.tm_hour, failed.tm_min) == (23, 59), "the check failed before the program's midnight"
    reason = text("en", "IDS_STATUS_HTTP", 500)
    before = text("en", "IDS_STATUS_ACCOUNT_NOT_CONNECTED", KIM, "23:59", reason)
    assert desktop.tray_tooltip().split("\n")[0] == before
    after = text("en", "IDS_STATUS_ACCOUNT_NOT_CONNECTED", KIM, time.strftime("%Y-%m-%d 23:59", failed), reason)
    wait_until(lambda: desktop.tray_tooltip().split("\n")[0] == after, timeout=60, what="the date at midnight")
    assert len(summaries(sim)) == 1, "no check brought it"
