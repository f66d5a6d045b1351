"""Holding notifications: a pause from the tray menu and quiet hours keep
popups and the sound away while checks go on, a paused program restarted is
still paused, and the end of the hold brings one catch-up popup per account
with one sound."""
import time

import uitexts
from harness import (ID_CHECK_NOW, IDOK, PAGE_ALERT, PROGRAM_KEYS, TITLE, click_body, icon_at_rest, import_reg,
                     popup_drawing, program_clock, program_message_boxes, quiet_for, seed, shown_popup, show_page,
                     start_with_sheet, summaries, wait_full, wait_hidden, wait_popup, wait_until)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
ID_PAUSE_1_HOUR, ID_RESUME = 32790, 32794
WM_TIMECHANGE = 0x001E
PAUSE_MENU = {lang: uitexts.popups(lang, "IDR_TRAYMENU")[0] for lang in ("en", "ko")}


def seed_with_sound(desk, sim, extra=()):
    seed(desk, sim, [(USER, PASSWORD, True)], lang=desk.lang)
    import_reg(desk, {"Config": ['"Alert Sound"=dword:00000001', *extra]})


def config_value(desk, name):
    return desk.reg_value(PROGRAM_KEYS[desk.lang] + r"\Config", name)


def open_pause_menu(desk):
    """Opens the tray menu and its pause submenu; returns (the submenu window, its drawn rows)."""
    menu = desk.open_tray_menu()
    rows = desk.menu_rows(menu)
    items = uitexts.menu(desk.lang, "IDR_TRAYMENU")
    index = items.index(PAUSE_MENU[desk.lang])
    assert not rows[index]["separator"]
    desk.click(menu["rect"][0] + 30, rows[index]["y"])
    sub = wait_until(lambda: next((w for w in desk.find_windows("#32768", visible=True)
                                   if w["hwnd"] != menu["hwnd"]), None), timeout=15, what="the pause submenu")
    return sub, desk.menu_rows(sub)


def close_menus(desk):
    desk.key("Escape")
    desk.key("Escape")
    wait_until(lambda: not desk.find_windows("#32768", visible=True), timeout=10, what="the menu closed")


def paused_line(desk):
    """The tooltip's first line for the stored pause, in local time as Wine reads it from the host."""
    end = time.strftime("%H:%M", time.localtime(config_value(desk, "Pause Until")))
    return uitexts.string(desk.lang, "IDS_PAUSED_UNTIL").replace("%s", end)


def summary_text(lang, approval, mail, appointment, article):
    return uitexts.string(lang, "IDS_SUMMARY_TEXT").replace("%s", USER) % (approval, mail, appointment, article)


def pause_for_an_hour(desk, shot=None):
    sub, rows = open_pause_menu(desk)
    # Not paused: the three durations only.
    assert [r["separator"] for r in rows] == [False, False, False], rows
    if shot:
        desk.screenshot(shot)
    desk.click(sub["rect"][0] + 30, rows[0]["y"])
    wait_until(lambda: not desk.find_windows("#32768", visible=True), timeout=10, what="the menu closed")
    wait_until(lambda: (config_value(desk, "Pause Until") or 0) > time.time() + 3500, timeout=10,
               what="the pause stored")


def first_check_ended(desk, sim):
    wait_until(lambda: summaries(sim), timeout=60, what="the first check")
    wait_until(lambda: icon_at_rest(desk), timeout=30, what="the first check's turning icon at rest")


def held_with_counts(desk, *counts):
    """Waits until the tooltip counts the checked items, that is until the
    answer was handled; a popup it brought would show within a moment (the
    queue's first step is 200 ms), so none in two seconds means none at all.
    Returns the tooltip."""
    tip = wait_until(lambda: (t := desk.tray_tooltip()).partition("\n")[2] == summary_text(desk.lang, *counts) and t,
                     timeout=30, what=f"the counts {counts} in the tooltip")
    quiet_for(2, lambda: shown_popup(desk))
    return tip


def no_popup_follows(shown_at, other_popup):
    """A second popup would come one queue period (5 s) after the first showed:
    none until 3 s past that."""
    quiet_for(max(0.0, shown_at + 8 - time.monotonic()), other_popup)


def check_now_and_wait(desk, sim, sheet):
    asked = len(summaries(sim))
    desk.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the check")


def test_a_pause_holds_new_mail_and_resume_gives_one_catch_up_with_one_sound(desk, sim, sound, browsers):
    lang = desk.lang
    sim.add_account(USER, PASSWORD)
    seed_with_sound(desk, sim)
    proc, sheet = start_with_sheet(desk)
    first_check_ended(desk, sim)

    pause_for_an_hour(desk, shot=f"pause-menu-{lang}")
    tip = desk.tray_tooltip()
    assert tip.split("\n")[0] == paused_line(desk), tip

    # New items arrive and are checked: counted, but no popup and no sound.
    for n in range(3):
        sim.add_item(USER, "mail", from_=f"Sender {n}", subject=f"Subject {n}")
    sim.add_item(USER, "approval", subject="Travel", drafter="Jung")
    check_now_and_wait(desk, sim, sheet)
    tip = held_with_counts(desk, 1, 3, 0, 0)
    assert sound.opens() == 0
    assert tip.split("\n")[0] == paused_line(desk), tip

    # While paused the submenu shows the end (greyed) and "Resume".
    sub, rows = open_pause_menu(desk)
    assert [r["separator"] for r in rows] == [False, False, False, True, False, False], rows
    assert [r["grayed"] for r in rows if not r["separator"]] == [False, False, False, True, False], rows
    desk.screenshot(f"pause-menu-paused-{lang}")
    desk.click(sub["rect"][0] + 30, rows[5]["y"])

    lead = uitexts.string(lang, "IDS_CATCHUP_PAUSED")
    counts = (uitexts.string(lang, "IDS_CATCHUP_MAIL_MANY") % 3 + uitexts.string(lang, "IDS_CATCHUP_SEPARATOR") +
              uitexts.string(lang, "IDS_CATCHUP_APPROVAL_ONE") % 1)
    popup = wait_popup(desk, lead.replace("%s", USER, 1).replace("%s", counts), timeout=30)
    shown_at = time.monotonic()
    popup = wait_full(desk)
    desk.screenshot(f"catch-up-{lang}")
    wait_until(lambda: sound.opens() >= 1, timeout=10, what="the sound asked")
    assert config_value(desk, "Pause Until") == 0

    # A click opens the web access home page, signed on.
    click_body(desk, popup)
    wait_hidden(desk)
    [args] = browsers.wait_program(1)
    assert args[0].startswith(sim.url + "/External/Redirect.ashx?")
    assert "ReturnUrl=~%2fDefault.aspx" in args[0]
    # Nothing held comes one by one afterwards, and the sound was asked once.
    no_popup_follows(shown_at, lambda: shown_popup(desk))
    assert sound.opens() == 1


def test_a_paused_program_restarted_is_still_paused(desktop, sim, sound):
    desk = desktop
    sim.add_account(USER, PASSWORD)
    seed_with_sound(desk, sim)
    proc, sheet = start_with_sheet(desk)
    first_check_ended(desk, sim)
    pause_for_an_hour(desk)
    stored = config_value(desk, "Pause Until")
    assert desk.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="the program's exit")
    assert config_value(desk, "Pause Until") == stored

    sim.add_item(USER, "mail", from_="Lee Minho", subject="Lunch")
    asked = len(summaries(sim))
    proc, sheet = start_with_sheet(desk)
    wait_until(lambda: len(summaries(sim)) > asked, timeout=60, what="the first check after the restart")
    tip = held_with_counts(desk, 0, 1, 0, 0)
    assert sound.opens() == 0
    assert tip.split("\n")[0] == paused_line(desk)
    sub, rows = open_pause_menu(desk)
    assert [r["separator"] for r in rows] == [False, False, False, True, False, False], rows
    close_menus(desk)

IDC_QUIET_HOURS, IDC_QUIET_START, IDC_QUIET_END = 1040, 1041, 1042
def click_hours(desk, page, ctrl_id):
    left, top, right, bottom = desk.child(page["hwnd"], ctrl_id=ctrl_id)["rect"]
    desk.click(left + 6, (top + bottom) // 2)


def type_time(desk, page, ctrl_id, minute):
    """Types hours and minutes into a time control, as the control alone asks: its hour field, Right, the next."""
    click_hours(desk, page, ctrl_id)
    desk.type_text(f"{minute // 60:02d}")
    desk.key("Right")
    desk.type_text(f"{minute % 60:02d}")


def quiet_page(desk, sheet, on=True):
    page = show_page(desk, sheet, PAGE_ALERT)
    box = desk.child(page["hwnd"], ctrl_id=IDC_QUIET_HOURS)
    if bool(box.get("checked")) != on:
        desk.click_window(box)
    return page


def ok_and_wait_stored(desk, sheet, on, start, end):
    desk.click_window(desk.child(sheet["hwnd"], ctrl_id=IDOK))
    stored = lambda: (config_value(desk, "Quiet Hours"), config_value(desk, "Quiet Start"), config_value(desk, "Quiet End"))
    try:
        wait_until(lambda: stored() == (int(on), start, end), timeout=15, what="the quiet hours stored")
    except TimeoutError:
        raise AssertionError(f"stored {stored()}, typed {(int(on), start, end)}")


def set_quiet_hours(desk, sheet, start, end, on=True):
    page = quiet_page(desk, sheet, on)
    type_time(desk, page, IDC_QUIET_START, start)
    type_time(desk, page, IDC_QUIET_END, end)
    desk.screenshot(f"notification-page-{desk.lang}")
    ok_and_wait_stored(desk, sheet, on, start, end)


def reopen_sheet(desk, sheet):
    desk.command(sheet["hwnd"], 32775)  # Options...
    wait_until(lambda: desk.find_windows("#32770", sheet["text"], visible=True), timeout=15, what="the sheet shown")


def test_a_time_typed_in_one_go_is_the_time_stored(desktop, sim):
    """A time control keeps only its field's last two digits; typed the ways
    people type a time, it still lands in the hours and the minutes."""
    desk = desktop
    sim.add_account(USER, PASSWORD)
    seed_with_sound(desk, sim)
    proc, sheet = start_with_sheet(desk)
    first_check_ended(desk, sim)
    end = 7 * 60  # the default, left alone
    for keys, start in (("2130", 21 * 60 + 30), ("20:45", 20 * 60 + 45), ("7:05", 7 * 60 + 5), ("23 10", 23 * 60 + 10),
                        ("0715", 7 * 60 + 15)):
        page = quiet_page(desk, sheet)
        click_hours(desk, page, IDC_QUIET_START)
        desk.type_text(keys)
        try:
            ok_and_wait_stored(desk, sheet, True, start, end)
        except AssertionError as e:
            raise AssertionError(f"typed {keys!r}: {e}")
        reopen_sheet(desk, sheet)


def now_minute():
    t = time.localtime()
    return t.tm_hour * 60 + t.tm_min


def test_quiet_hours_set_on_the_page_hold_a_new_mail_and_their_end_releases_one_catch_up(desk, sim, sound):
    sim.add_account(USER, PASSWORD)
    seed_with_sound(desk, sim)
    proc, sheet = start_with_sheet(desk)
    first_check_ended(desk, sim)
    # Off by default, from 22:00 to 07:00.
    assert config_value(desk, "Quiet Hours") is None

    # From an hour ago to an hour ahead: now is inside.
    m = now_minute()
    set_quiet_hours(desk, sheet, (m - 60) % 1440, (m + 60) % 1440)
    sim.add_item(USER, "mail", from_="Lee Minho", subject="Lunch")
    check_now_and_wait(desk, sim, sheet)
    tip = held_with_counts(desk, 0, 1, 0, 0)
    assert sound.opens() == 0
    until = uitexts.string(desk.lang, "IDS_QUIET_UNTIL").replace("%s", f"{(m + 60) % 1440 // 60:02d}:{(m + 60) % 60:02d}")
    assert tip.split("\n")[0] == until

    # Moved to later today: now is outside, and the held mail comes as one catch-up.
    reopen_sheet(desk, sheet)
    set_quiet_hours(desk, sheet, (m + 120) % 1440, (m + 180) % 1440)
    lead = uitexts.string(desk.lang, "IDS_CATCHUP_QUIET")
    text = lead.replace("%s", USER, 1).replace("%s", uitexts.string(desk.lang, "IDS_CATCHUP_MAIL_ONE") % 1)
    wait_popup(desk, text, timeout=30)
    shown_at = time.monotonic()
    wait_full(desk)
    desk.screenshot(f"catch-up-quiet-{desk.lang}")
    wait_until(lambda: sound.opens() >= 1, timeout=10, what="the sound asked")
    no_popup_follows(shown_at, lambda: (p := shown_popup(desk)) and p["text"] != text)
    assert sound.opens() == 1


def test_an_error_of_every_check_while_paused_is_one_warning_and_the_menu_opens_beside_it(desktop, sim):
    """Each check of a paused night answers with the server's error: after
    the pause one warning stands, the same error of a later check adds no
    second box, and the tray menu opens while it stands."""
    desk = desktop
    sim.add_account(USER, "changed on the server")  # the server refuses the stored password
    seed(desk, sim, [(USER, PASSWORD, True)])
    import_reg(desk, {"Config": [f'"Pause Until"=dword:{int(time.time()) + 3600:08x}']})
    proc, sheet = start_with_sheet(desk)
    first_check_ended(desk, sim)
    for _ in range(2):
        check_now_and_wait(desk, sim, sheet)
        wait_until(lambda: icon_at_rest(desk), timeout=30, what="the check's end")
    assert not program_message_boxes(desk), "a warning while paused"

    desk.command(sheet["hwnd"], ID_RESUME)
    warning = f"[{USER}] The e-mail address or the password is incorrect."
    box, texts = desk.message_box(warning, title=TITLE["en"], timeout=30)
    check_now_and_wait(desk, sim, sheet)
    wait_until(lambda: icon_at_rest(desk), timeout=30, what="the check's end")
    quiet_for(3, lambda: len(program_message_boxes(desk)) > 1)
    # The tray menu works while the warning stands.
    menu = desk.open_tray_menu()
    assert desk.menu_rows(menu)
    close_menus(desk)

    # The menu brought the sheet forward, over the box: its OK is pressed by command.
    desk.command(box["hwnd"], IDOK)
    wait_until(lambda: not program_message_boxes(desk), timeout=15, what="the warning closed")
    quiet_for(3, lambda: program_message_boxes(desk))
    assert proc.poll() is None


def test_the_longest_catch_up_names_what_fits_and_sums_up_the_rest(desk, sim):
    lang = desk.lang
    user = "kim.minji.planning@corp.example"
    sim.add_account(user, PASSWORD)
    for n in range(7):
        sim.add_item(user, "mail", from_=f"Sender {n}", subject=f"Subject {n}")
        sim.add_item(user, "calendar", subject=f"Meeting {n}")
        sim.add_item(user, "board", bname="Notices", writer=f"Writer {n}")
        sim.add_item(user, "approval", subject=f"Request {n}", drafter=f"Drafter {n}")
    seed(desk, sim, [(user, PASSWORD, True)], lang=lang)
    # Paused from the start: the first check's items are all held.
    import_reg(desk, {"Config": [f'"Pause Until"=dword:{int(time.time()) + 3600:08x}']})
    proc, sheet = start_with_sheet(desk)
    first_check_ended(desk, sim)
    desk.command(sheet["hwnd"], ID_RESUME)
    popup = wait_full(desk, timeout=30)
    s = lambda ident: uitexts.string(lang, ident)
    kinds = [s(f"IDS_CATCHUP_{kind}_MANY") % 7 for kind in ("MAIL", "APPOINTMENT", "ARTICLE", "APPROVAL")]
    # In English the whole list would need more lines than the popup has: the
    # last two kinds give way. The Korean text is shorter and fits whole.
    if lang == "en":
        kinds = kinds[:2] + [s("IDS_CATCHUP_MORE") % 2]
    counts = s("IDS_CATCHUP_SEPARATOR").join(kinds)
    assert popup["text"] == s("IDS_CATCHUP_PAUSED").replace("%s", user, 1).replace("%s", counts), popup["text"]
    desk.move_pointer(640, 300)
    desk.screenshot(f"catch-up-longest-{lang}")
    # Read back from the screen: every line inside the text area, none over its edge.
    outside, lines = popup_drawing(desk, popup)
    assert not outside, f"{len(outside)} pixels drawn outside the text area, first {outside[:5]}"
    assert len(lines) >= 3, lines


def test_a_clock_moved_past_the_pauses_end_ends_the_pause_once_the_system_says_so(desktop, sim, tmp_path):
    """The program's clock (not the machine's: libfaketime in its process)
    jumps two hours. The pause's end has passed, but its timer was armed for
    an hour of the old clock: only the system's word that the clock moved
    ends the pause, then at once, with the catch-up of what it held."""
    desk = desktop
    offset = tmp_path / "clock-offset"
    clock = program_clock(offset, "+0")
    sim.add_account(USER, PASSWORD)
    seed(desk, sim, [(USER, PASSWORD, True)], lang=desk.lang)
    proc, sheet = start_with_sheet(desk, env=clock)
    first_check_ended(desk, sim)
    pause_for_an_hour(desk)
    sim.add_item(USER, "mail", from_="Lee Minho", subject="Lunch")
    check_now_and_wait(desk, sim, sheet)
    held_with_counts(desk, 0, 1, 0, 0)

    offset.write_text("+2h\n")
    quiet_for(3, lambda: config_value(desk, "Pause Until") == 0)
    desk.post(sheet["hwnd"], WM_TIMECHANGE)
    wait_until(lambda: config_value(desk, "Pause Until") == 0, timeout=10, what="the pause ended")
    lead = uitexts.string(desk.lang, "IDS_CATCHUP_PAUSED")
    counts = uitexts.string(desk.lang, "IDS_CATCHUP_MAIL_ONE") % 1
    wait_popup(desk, lead.replace("%s", USER, 1).replace("%s", counts), timeout=30)
