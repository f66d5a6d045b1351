"""An account is its e-mail at its address: one e-mail at two servers is two
accounts with histories, popups and clicks of their own; an address stays as
typed; an edit on the Connect page keeps the first account's "Use"; and an
answer that comes back for an account removed meanwhile is dropped."""
import re
import time
import urllib.parse

from harness import (BUILD_DIR, ID_CHECK_NOW, IDOK, IDYES, PROGRAM_KEYS, SHEET_TITLE, TITLE, click_body,
                     icon_at_rest, seed, shown_popup, start_with_sheet, summaries, wait_full, wait_popup, wait_until)
from simclient import Simulator
from test_accounts import (ACCOUNTS_DIALOG, IDC_ACCOUNTS_LIST, IDC_PASSWORD, IDC_REMOVE, connect_page, control,
                           list_rows, open_accounts)

KIM, LEE = "kim@corp.example", "lee@corp.example"
PASSWORD = "Pa55word!"
ONE_MAIL = "[{user}]\nA new mail has arrived from {sender}."


def account_key(desk, index):
    return PROGRAM_KEYS[desk.lang] + rf"\user{index:02d}"


def seed_accounts(desk, sim, accounts):
    """seed() with an address of each account's own: [(url, user, password, use)]."""
    seed(desk, sim, [(user, password, use) for _, user, password, use in accounts])
    for i, (url, *_) in enumerate(accounts):
        desk.set_reg(account_key(desk, i), "URL", url)


def escaped(address):
    """An address as a history file name holds it."""
    return "".join(f"%{ord(c):02X}" if c in '\\/:*?"<>|%' or ord(c) < 32 else c for c in address)


def history(desk, user):
    """{file name: identifiers} of every history file of that e-mail."""
    return {p.name: [line for line in p.read_bytes().decode("latin-1").split("\r\n") if line]
            for p in desk.data_folder.glob(f"{user}*")}


def server_of(address):
    return urllib.parse.urlsplit(address).netloc


def request_deadline_s():
    """The request deadline built into the scenarios' program."""
    cache = (BUILD_DIR / "CMakeCache.txt").read_text()
    return int(re.search(r"^DEVOVIZA_TEST_REQUEST_DEADLINE_MS:\w+=(\d+)$", cache, re.M).group(1)) / 1000


class PopupWatch:
    """Notes every popup shown while the scenario waits through it."""

    def __init__(self, desk):
        self.desk = desk
        self.seen = []
        self.current = None  # the popup on screen at the last look

    def look(self):
        before, self.current = self.current, shown_popup(self.desk)
        if self.current and (not before or (before["hwnd"], before["text"]) !=
                             (self.current["hwnd"], self.current["text"])):
            self.seen.append(self.current["text"])

    def until(self, predicate, timeout, what):
        def step():
            self.look()
            return predicate()
        return wait_until(step, timeout=timeout, what=what)

    def check_ended(self, timeout=15):
        self.until(lambda: icon_at_rest(self.desk), timeout, "the check's end")

    def watch(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.look()
            time.sleep(0.1)


def test_one_email_at_two_servers_is_two_accounts(desktop, sim, browsers):
    with Simulator(port=0) as other:
        senders = {sim.url: ("7001", "Alpha Sender"), other.url: ("8001", "Beta Sender")}
        for server in (sim, other):
            mail_id, sender = senders[server.url]
            server.add_account(KIM, PASSWORD)
            server.add_item(KIM, "mail", id=mail_id, from_=sender)
        seed_accounts(desktop, sim, [(sim.url, KIM, PASSWORD, True), (other.url, KIM, PASSWORD, True)])
        proc, sheet = start_with_sheet(desktop)
        popups = PopupWatch(desktop)

        # Each account's mail is told, and a click on it opens that account's server.
        server_by_text = {ONE_MAIL.format(user=KIM, sender=sender): server_of(url)
                          for url, (_, sender) in senders.items()}
        opened = {}
        while len(opened) < 2:
            text = popups.until(lambda: (p := popups.current) and p["text"] in server_by_text
                                and p["text"] not in opened and p["text"], timeout=60,
                                what=f"a popup other than {list(opened)}")
            click_body(desktop, wait_full(desktop))
            opened[text] = server_of(browsers.wait_program(len(opened) + 1)[-1][0])
        assert opened == server_by_text
        popups.check_ended()
        assert sorted(popups.seen) == sorted(server_by_text)

        # The first in the list keeps the e-mail's names; the other's carry its address.
        assert history(desktop, KIM) == {f"{KIM}_mail.txt": ["7001"],
                                         f"{KIM}%~{escaped(other.url)}_mail.txt": ["8001"]}

        # Neither answer makes the other's mail new again.
        popups.seen.clear()
        for _ in range(2):
            asked = {s.url: len(summaries(s)) for s in (sim, other)}
            desktop.command(sheet["hwnd"], ID_CHECK_NOW)
            popups.until(lambda: all(len(summaries(s)) > asked[s.url] for s in (sim, other)), 30,
                         "both servers asked")
            popups.check_ended()
        # The queue shows one popup each 5 s: one told late would still come.
        popups.watch(6)
        assert popups.seen == []
        assert proc.poll() is None


def test_an_upper_case_scheme_is_kept_and_still_reaches_the_server(desktop, sim):
    sim.add_account(KIM, PASSWORD)
    address = sim.url.replace("http://", "HTTP://")
    seed_accounts(desktop, sim, [(address, KIM, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    desktop.command(sheet["hwnd"], IDOK)
    wait_until(lambda: not desktop.find_windows("#32770", SHEET_TITLE["en"], visible=True), timeout=15,
               what="the sheet hidden to the tray")
    assert desktop.ctl("regquery", account_key(desktop, 0), "URL")["value"] == address

    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=30, what="program exit")
    sim.clear_log()
    sim.add_item(KIM, "mail", from_="After Restart")
    desktop.start()
    entry = sim.wait_for_log(lambda e: e["route"] == "summary", timeout=30)
    assert entry["auth_plain"] == f"{KIM}|{PASSWORD}"
    wait_popup(desktop, ONE_MAIL.format(user=KIM, sender="After Restart"), timeout=30)


def test_a_password_changed_on_the_connect_page_keeps_the_account_off(desktop, sim):
    for user in (KIM, LEE):
        sim.add_account(user, PASSWORD)
    # The second account in use keeps the program checking.
    seed(desktop, sim, [(KIM, "old password", False), (LEE, PASSWORD, True)])
    before = desktop.reg_value(account_key(desktop, 0), "Password")
    proc, sheet = start_with_sheet(desktop)
    page = connect_page(desktop, sheet)
    desktop.ctl("settext", control(desktop, page, IDC_PASSWORD)["hwnd"], PASSWORD)
    desktop.command(sheet["hwnd"], IDOK)
    stored = wait_until(lambda: (p := desktop.reg_value(account_key(desktop, 0), "Password")) != before and p,
                        timeout=15, what="the new password stored")
    assert sim.decrypt(stored) == PASSWORD
    assert desktop.reg_value(account_key(desktop, 0), "Use") == 0
    assert proc.poll() is None


def test_a_late_answer_for_a_removed_account_is_dropped(desktop, sim):
    for user in (KIM, LEE):
        sim.add_account(user, PASSWORD)
        sim.add_item(user, "mail", from_=f"Sender of {user}")
    # Kim's answer comes back after the removal, yet inside the program's wait
    # for the headers: half its request deadline.
    delay = request_deadline_s() / 2 - 1
    sim.set_fault("summary", "delay", count=1, seconds=delay)
    seed(desktop, sim, [(KIM, PASSWORD, True), (LEE, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    popups = PopupWatch(desktop)
    dialog = open_accounts(desktop, connect_page(desktop, sheet))
    asked = sim.wait_for_log(lambda e: e["route"] == "summary", timeout=30)
    assert asked["auth_plain"] == f"{KIM}|{PASSWORD}"

    assert control(desktop, dialog, IDC_ACCOUNTS_LIST)["selected_row"] == 0
    desktop.click_window(control(desktop, dialog, IDC_REMOVE))
    box, texts = desktop.message_box(title=TITLE["en"], timeout=15)
    assert any(KIM in t for t in texts)
    desktop.click_window(desktop.child(box["hwnd"], ctrl_id=IDYES))
    wait_until(lambda: [r[0] for r in list_rows(desktop, dialog)] == [LEE], timeout=10, what="the row removed")
    desktop.key("Escape")
    wait_until(lambda: not desktop.find_windows("#32770", ACCOUNTS_DIALOG["en"], visible=True), timeout=15,
               what="the accounts dialog closed")
    desktop.command(sheet["hwnd"], IDOK)
    config = PROGRAM_KEYS["en"] + r"\Config"
    wait_until(lambda: desktop.reg_value(config, "Login Count") == 1, timeout=15, what="one account stored")
    removed_after = time.time() - asked["time"]
    print(f"removed {removed_after:.1f} s into the {delay:.1f} s request")
    assert removed_after < delay, "the removal came after the answer: the scenario proves nothing"

    # The check goes on with Lee, whose mail is told; nothing of Kim's.
    lee_mail = ONE_MAIL.format(user=LEE, sender=f"Sender of {LEE}")
    popups.until(lambda: lee_mail in popups.seen, 30, "Lee's popup")
    popups.check_ended()
    # Lee is asked once Kim's request is over: before the program gave up waiting, so it had the answer.
    lee_asked = next(e for e in summaries(sim) if e["auth_plain"].startswith(LEE))
    assert lee_asked["time"] - asked["time"] < request_deadline_s() / 2
    assert history(desktop, KIM) == {}
    assert popups.seen == [lee_mail]
    assert desktop.wine("reg", "query", account_key(desktop, 1), check=False).returncode != 0, \
        "the section past the count is left"
    assert proc.poll() is None
