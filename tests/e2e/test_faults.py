"""Faults of the web access while the program runs: whatever the server does,
the program stays up, says only what it should (the error box for an error
item, nothing otherwise), keeps its settings and what it already announced,
and recovers at the next check once the server is healthy. Also: Exit while a
request stalls, and a start over damaged registry values."""
import time

from harness import (ID_CHECK_NOW, ID_EXIT, IDOK, PROGRAM_KEY, TITLE, TRAY_MENU, choose, click_close_box,
                     icon_at_rest, import_reg, program_message_boxes, quiet_for, seed, shown_menu, shown_popup, summaries,
                     wait_full, wait_hidden, wait_popup, wait_until)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
OTHER = "lee@corp.example"
CONFIG_KEY = PROGRAM_KEY + r"\Config"
ONE_MAIL = "[{u}]\nA new mail has arrived from {f}."
WRONG_PASSWORD = f"[{USER}] The e-mail address or the password is incorrect."
PASSWORD_UNREADABLE = "[{u}] The stored password cannot be read. Enter the password again on the Connect page."

# name, fault mode of the summary route, its options; None: the account's password changed on the server
FAULTS = [
    ("server down", "refuse", {}),
    ("status 500", "status", {"status": 500}),
    ("HTML logon page", "html", {}),
    ("application/xml", "appxml", {}),
    ("invalid UTF-8", "badutf8", {}),
    ("malformed XML", "malformed", {}),
    ("NUL byte", "nul", {}),
    ("64 MiB body", "huge", {"size": 64 * 1024 * 1024}),
    ("stalled answer", "stall", {"seconds": 40}),
    ("trickling answer", "trickle", {"interval": 1.0}),
    ("answer cut short", "short", {}),
    ("wrong password", None, {}),
]


def registry_dump(desk):
    """The program's whole key as `reg export` writes it."""
    out = desk.prefix / "drive_c" / "faults-export.reg"
    out.unlink(missing_ok=True)
    desk.wine("reg", "export", PROGRAM_KEY, "C:\\faults-export.reg", "/y")
    return out.read_bytes()


def last_seq(sim):
    log = sim.log()
    return log[-1]["seq"] if log else 0


def check_now(desk, sheet, sim):
    """Asks for a check as the tray command does; returns once the server has the summary request."""
    since = last_seq(sim)
    desk.command(sheet["hwnd"], ID_CHECK_NOW)
    sim.wait_for_log(lambda e: e["seq"] > since and e["route"] == "summary", timeout=60)


def wait_only_popup(desk, text, timeout):
    """Waits for the popup with that text; any other popup shown meanwhile fails."""
    def shown():
        p = shown_popup(desk)
        assert p is None or p["text"] == text, f"unexpected popup {p['text']!r}"
        return p
    wait_until(shown, timeout=timeout, what=f"the popup {text!r}")
    return wait_full(desk)


def test_faults_of_the_server_while_running(desktop, sim):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Before")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc = desktop.start()
    sheet = desktop.wait_window("#32770", TITLE["en"], timeout=60, visible=True)
    wait_popup(desktop, ONE_MAIL.format(u=USER, f="Before"), timeout=60)
    # Fully out: while it slides, its close box can still lie over the tray icon.
    click_close_box(desktop, wait_full(desktop))
    wait_hidden(desktop)
    settings = registry_dump(desktop)

    for name, mode, options in FAULTS:
        started = time.monotonic()
        if mode:
            sim.set_fault("summary", mode, **options)
        else:
            sim.add_account(USER, "changed on the server")
        check_now(desktop, sheet, sim)
        if mode:
            sim.clear_fault("summary")
        else:
            box, _ = desktop.message_box(WRONG_PASSWORD, title=TITLE["en"], timeout=30)
            desktop.screenshot("faults-error-box-en")
            # A popup would come with the queue's step after the answer; the
            # check ends after it.
            wait_until(lambda: icon_at_rest(desktop), timeout=15, interval=0.3, what="the check ended")
            assert shown_popup(desktop) is None
            desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDOK))
            wait_until(lambda: not program_message_boxes(desktop), timeout=10, what="the box closed")
            sim.add_account(USER, PASSWORD)

        # Healthy again: the next check announces just the one new mail.
        sim.add_item(USER, "mail", from_=f"After {name}")
        check_now(desktop, sheet, sim)
        popup = wait_only_popup(desktop, ONE_MAIL.format(u=USER, f=f"After {name}"), timeout=60)
        assert not program_message_boxes(desktop), f"{name}: a message box is shown"
        assert proc.poll() is None, f"{name}: the program ended"
        click_close_box(desktop, popup)
        wait_hidden(desktop)
        print(f"{name}: {time.monotonic() - started:.1f} s")

    assert registry_dump(desktop) == settings, "a setting changed"
    history = (desktop.data_folder / f"{USER}_mail.txt").read_bytes().decode("latin-1")
    for item in sim.items(USER)["mail"]:
        assert item["id"] in history, f"mail {item['id']} missing from the history"
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")


def test_exit_from_the_tray_while_a_request_stalls(desktop, sim):
    sim.add_account(USER, PASSWORD)
    seed(desktop, sim, [(USER, PASSWORD, True)])
    import_reg(desktop, {"Config": ['"InTray"=dword:00000001', '"Check Interval"=dword:00000007']})
    password = desktop.reg_value(PROGRAM_KEY + r"\user00", "Password")
    proc = desktop.start()
    sim.wait_for_log(lambda e: e["route"] == "summary", timeout=60)
    sheet = desktop.wait_window("#32770", TITLE["en"], timeout=30, deep=True)

    # The menu is open before the request stalls, so that Exit comes at the
    # stall's start, with most of the request's deadline still to run: a
    # trickle of bytes that no receive time-out ends, only the deadline.
    rows, menu = shown_menu(desktop, TRAY_MENU["en"])
    sim.set_fault("summary", "trickle", interval=1.0, min_bytes=4096)
    check_now(desktop, sheet, sim)
    choose(desktop, menu, rows[ID_EXIT])
    chosen = time.monotonic()
    wait_until(lambda: proc.poll() is not None, timeout=40, interval=0.05, what="program exit")
    took = time.monotonic() - chosen
    print(f"exit while stalled took {took:.1f} s")
    # The program's promise, well inside the stalled request's deadline: a
    # stop ignored until that deadline fails here.
    assert took <= 5
    assert proc.returncode == 0
    assert desktop.reg_value(CONFIG_KEY, "InTray") == 1
    assert desktop.reg_value(CONFIG_KEY, "Check Interval") == 7
    assert desktop.reg_value(PROGRAM_KEY + r"\user00", "Password") == password


def test_a_registry_with_damaged_values_starts_normally(desktop, sim):
    sim.add_account(USER, PASSWORD)
    sim.add_account(OTHER, PASSWORD)
    sim.add_item(OTHER, "mail", from_="Lee")
    long_url = sim.url + "/" + "x" * (100_000 - len(sim.url) - 1)
    import_reg(desktop, {
        "Config": ['"Check Interval"=dword:00000000', '"Login Count"=dword:ffffffff', '"Check Flag"=dword:0000001f',
                   '"Check New Version"=dword:00000000', '"InTray"=dword:00000000'],
        "user00": [f'"URL"="{sim.url}"', f'"User"="{USER}"', '"Password"="not cipher text"', '"Use"=dword:00000001',
                   '"Language"="en"'],
        "user01": [f'"URL"="{long_url}"', f'"User"="{USER}"', f'"Password"="{sim.encrypt(PASSWORD)}"',
                   '"Use"=dword:00000001', '"Language"="en"'],
        "user02": [f'"URL"="{sim.url}"', f'"User"="{OTHER}"', '"Password"="0123456789ABCDE"', '"Use"=dword:00000001',
                   '"Language"="en"'],
    })
    proc = desktop.start()
    sheet = desktop.wait_window("#32770", TITLE["en"], timeout=60, visible=True)
    # The first check, 3 s after start, tells about each account whose password
    # cannot be deciphered, once, and sends none of them without it.
    def sent_without_password():
        return any(e["auth_plain"] is not None and e["auth_plain"].endswith("|") for e in summaries(sim))

    for user in (USER, OTHER):
        box, _ = desktop.message_box(PASSWORD_UNREADABLE.format(u=user), title=TITLE["en"], timeout=60)
        desktop.screenshot("faults-damaged-registry-en")
        desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDOK))
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    quiet_for(4, lambda: program_message_boxes(desktop) or sent_without_password())
    # Whatever the server makes of the damaged passwords, the program is up and answers.
    assert proc.poll() is None
    for box in program_message_boxes(desktop):
        desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDOK))
    assert desktop.info(sheet["hwnd"])["visible"]
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")
    assert proc.returncode == 0
