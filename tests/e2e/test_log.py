"""The diagnostic log of the real program: the whole road (sign-on, a summary
with a new mail, its popup, the click that opens the signed-on address, a
failed check, OK, the end) leaves its events in DeVoviza.log and, past 1 MiB,
in DeVoviza.log.1, and neither holds the password, the stored or sent
encrypted credentials, the one-time key, the token or the signed-on address.
The log can be switched off; the Option page opens the data folder."""
import re
import time
import urllib.parse

import uitexts
from harness import (ID_CHECK_NOW, IDOK, PAGE_ETC, PROGRAM_KEYS, WM_CLOSE, click_body, import_reg, program_pids,
                     seed, show_page, start_with_sheet, summaries, wait_full, wait_hidden, wait_until)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
IDC_WRITE_LOG, IDC_OPEN_DATA_FOLDER = 1060, 1061
ROTATE_BYTES = 1024 * 1024
STAMP = r"(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.\d{3} "
FILLER = b"2026-01-01 00:00:00.000 an earlier run " + b"x" * 60 + b"\r\n"


def log_files(desk):
    folder = desk.data_folder
    return {name: (folder / name).read_bytes() if (folder / name).exists() else None
            for name in ("DeVoviza.log", "DeVoviza.log.1")}


def end_program(desk, proc):
    """Ends the program as a second start or the installer would: through its event."""
    desk.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=30, what="the program's end")
    assert proc.returncode == 0


def test_the_road_is_logged_line_by_line_without_a_secret(desktop, sim, browsers):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Lee Minho", subject="Lunch")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    # An earlier run's log 150 bytes short of 1 MiB: the first lines of this
    # run still fit, a later one moves it all to the old copy.
    desktop.data_folder.mkdir(parents=True, exist_ok=True)
    room = ROTATE_BYTES - 150
    earlier = FILLER * (room // len(FILLER))
    earlier += b"x" * (room - len(earlier) - 2) + b"\r\n"
    (desktop.data_folder / "DeVoviza.log").write_bytes(earlier)
    started = time.time()

    proc, sheet = start_with_sheet(desktop)
    popup = wait_full(desktop, timeout=60)
    assert popup["text"] == f"[{USER}]\nA new mail has arrived from Lee Minho."
    click_body(desktop, popup)
    wait_hidden(desktop)
    [[address]] = browsers.wait_program(1)
    assert address.startswith(sim.url + "/External/Redirect.ashx?")

    # One failing check, then OK on the sheet and the end.
    sim.set_fault("summary", "status", count=1, status=500)
    asked = len(summaries(sim))
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the failing check")
    wait_until(lambda: b"Check failed" in (log_files(desktop)["DeVoviza.log"] or b""), timeout=15,
               what="the failure logged")
    desktop.command(sheet["hwnd"], IDOK)
    wait_until(lambda: not desktop.info(sheet["hwnd"])["visible"], timeout=10, what="the sheet in the tray")
    end_program(desktop, proc)
    ended = time.time()

    files = log_files(desktop)
    old, new = files["DeVoviza.log.1"], files["DeVoviza.log"]
    assert old is not None and new is not None
    assert old.startswith(earlier) and len(old) <= ROTATE_BYTES, "the earlier run's lines moved aside whole"
    assert FILLER not in new and len(new) < 4096

    # What must never be written, each taken from where it really travelled.
    [sent] = [e for e in summaries(sim) if e["query"].get("auth")][:1]
    token = urllib.parse.parse_qs(urllib.parse.urlsplit(address).query)["auth"][0]
    secrets = {
        "password": PASSWORD,
        "stored password (hex)": desktop.reg_value(PROGRAM_KEYS["en"] + r"\user00", "Password"),
        "auth sent with the summary": sent["query"]["auth"],
        "token": token,
        "signed-on address": address,
        "its query": urllib.parse.urlsplit(address).query,
    }
    keys = list(sim.keys())
    assert keys, "the simulator handed out a one-time key"
    secrets.update({f"one-time key {k}": k for k in keys})
    assert all(value and len(value) >= 8 for value in secrets.values()), secrets
    for name, data in files.items():
        text = data.decode("utf-8").lower()
        for what, value in secrets.items():
            assert value.lower() not in text, f"{name} holds the {what}"

    # Every line of this run: stamped with the local time of the run, UTF-8,
    # in this order (the client's own requests, for the key, come between).
    lines = (old[len(earlier):] + new).decode("utf-8").split("\r\n")
    assert lines.pop() == ""
    events = []
    for line in lines:
        m = re.match(STAMP + "(.*)$", line)
        assert m, line
        stamp = time.mktime(tuple(int(g) for g in m.groups()[:6]) + (0, 0, -1))
        assert started - 2 <= stamp <= ended + 2, line
        events.append(m.group(7))
    expected = [
        r"DeVoviza 1\.15 started",
        r"Request /External/GetSummary\.ashx: status 200, [1-9]\d* bytes, \d+ ms",
        rf"Notification shown for {re.escape(USER)}: mail, 1",
        r"Request /External/GetNotifierKey\.ashx: status 200, [1-9]\d* bytes, \d+ ms",
        r"Request /External/GetSummary\.ashx: status 500, \d+ bytes, \d+ ms, failed: HTTP status",
        rf"Check failed for {re.escape(USER)}: HTTP status 500",
        r"Settings saved",
        r"DeVoviza 1\.15 ended",
    ]
    unmatched = [e for e in events if not any(re.fullmatch(p, e) for p in expected)]
    assert not unmatched, events
    assert [p for p in expected if any(re.fullmatch(p, e) for e in events)] == expected, events
    order = [next(i for i, p in enumerate(expected) if re.fullmatch(p, e)) for e in events]
    assert order == sorted(order), events


def test_switched_off_the_log_is_not_written(desktop, sim):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Lee Minho")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    import_reg(desktop, {"Config": ['"Write Log"=dword:00000000']})
    proc, sheet = start_with_sheet(desktop)
    wait_full(desktop, timeout=60)
    assert summaries(sim)
    page = show_page(desktop, sheet, PAGE_ETC)
    assert desktop.child(page["hwnd"], ctrl_id=IDC_WRITE_LOG)["checked"] == 0
    desktop.command(sheet["hwnd"], IDOK)
    wait_until(lambda: not desktop.info(sheet["hwnd"])["visible"], timeout=10, what="the sheet in the tray")
    end_program(desktop, proc)
    assert desktop.data_folder.is_dir()
    assert log_files(desktop) == {"DeVoviza.log": None, "DeVoviza.log.1": None}


def test_the_option_page_opens_the_data_folder_in_explorer(desk):
    lang = desk.lang
    proc, sheet = start_with_sheet(desk)
    page = show_page(desk, sheet, PAGE_ETC, lang)
    check = desk.child(page["hwnd"], ctrl_id=IDC_WRITE_LOG)
    button = desk.child(page["hwnd"], ctrl_id=IDC_OPEN_DATA_FOLDER)
    assert check["checked"] == 1, "on by default"
    texts = dict(uitexts.dialog_controls(lang, "IDD_PAGE_ETC"))
    assert (check["text"], button["text"]) == (texts["IDC_WRITE_LOG"], texts["IDC_OPEN_DATA_FOLDER"])
    desk.screenshot(f"log-option-page-{lang}")
    assert not desk.find_windows("ExplorerWClass", visible=True)
    desk.click_window(button)
    # The system's file browser, in a process of its own, shows the folder.
    [window] = wait_until(lambda: desk.find_windows("ExplorerWClass", visible=True), timeout=30,
                          what="the folder's window")
    assert window["text"] == desk.data_folder.name
    assert window["pid"] not in program_pids(desk)
    assert window["pid"] in desk.ctl("processes", "explorer.exe")
    desk.screenshot(f"log-data-folder-{lang}")
    assert proc.poll() is None
    desk.post(window["hwnd"], WM_CLOSE)
    wait_until(lambda: not desk.find_windows("ExplorerWClass", visible=True), timeout=15,
               what="the folder's window closed")
