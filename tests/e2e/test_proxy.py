"""Behind a company proxy, named in the prefix's Internet settings as the
system's own: a plain proxy carries the whole road (the check, the popup's
click with its one-time key, the signed-on page), and one that wants a
sign-in is told as such in the tooltip, the Status column and the Test
result, in both languages, logged without anything of the sign-in, and asked
no more often than the interval, also right after a wake."""
import time

import pytest

import uitexts
from harness import (ID_NEW_NOTIFICATION, click_body, icon_at_rest, program_message_boxes, quiet_for, seed,
                     start_with_sheet, summaries, wait_full, wait_popup, wait_until)
from proxy import CorpProxy, no_proxy, use_proxy
from test_accounts import IDC_TEST, connect_page, control, wait_result
from test_away import PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND, PBT_APMSUSPEND, WM_POWERBROADCAST, tell_program
from test_road import opened_addresses
from test_status import close, not_connected, status_cells

KIM, LEE = "kim@corp.example", "lee@corp.example"
PASSWORD = "Pa55word!"
REALM = "Corp proxy"


@pytest.fixture
def proxied(request):
    """A proxy of the given kind set as the desktop's system proxy for the scenario."""
    desk = request.getfixturevalue("desk" if "desk" in request.fixturenames else "desktop")

    def make(realm=None):
        proxy = CorpProxy(realm)
        made.append(proxy)
        use_proxy(desk, proxy)
        return proxy

    made = []
    yield make
    no_proxy(desk)
    for proxy in made:
        proxy.close()


def test_a_plain_proxy_carries_the_check_the_key_and_the_signed_on_click(desktop, sim, browsers, proxied):
    proxy = proxied()
    sim.add_account(KIM, PASSWORD)
    sim.add_item(KIM, "mail", from_="Lee")
    seed(desktop, sim, [(KIM, PASSWORD, True)])
    start_with_sheet(desktop)

    popup = wait_popup(desktop, f"[{KIM}]\nA new mail has arrived from Lee.", timeout=60)
    assert "/External/GetSummary.ashx" in proxy.paths()
    click_body(desktop, wait_full(desktop))
    [address] = wait_until(lambda: opened_addresses(browsers), timeout=30, what="the browser opened")
    assert address.startswith(sim.url + "/External/Redirect.ashx?auth="), address
    # The one-time key came through the proxy too, and it is the one the address carries.
    assert "/External/GetNotifierKey.ashx" in proxy.paths()
    assert [e for e in sim.log() if e["path"].endswith("/GetNotifierKey.ashx")], popup
    assert not program_message_boxes(desktop)


def test_a_proxy_that_wants_a_sign_in_is_told_as_such_and_not_asked_again_soon(desk, sim, proxied):
    lang = desk.lang
    proxy = proxied(REALM)
    for user in (KIM, LEE):
        sim.add_account(user, PASSWORD)
        sim.add_item(user, "mail", from_="Park")
    seed(desk, sim, [(KIM, PASSWORD, True), (LEE, PASSWORD, True)], lang=lang)
    failed_at = time.time()
    proc, sheet = start_with_sheet(desk)
    wait_until(lambda: len(proxy.paths()) >= 2, timeout=60, what="both summaries asked of the proxy")
    wait_until(lambda: icon_at_rest(desk), timeout=30, what="the check's end")
    reason = uitexts.string(lang, "IDS_STATUS_PROXY_AUTH")
    assert summaries(sim) == [], "nothing got past the proxy"

    # The tooltip: two accounts fail; each Status cell tells why.
    tip = desk.tray_tooltip()
    assert tip.split("\n")[0] == uitexts.string(lang, "IDS_STATUS_SEVERAL") % 2, tip
    dialog, cells = status_cells(desk, sheet)
    assert cells[KIM] in not_connected(lang, failed_at, reason), cells
    assert cells[LEE] in not_connected(lang, failed_at, reason), cells
    desk.screenshot(f"proxy-sign-in-{lang}-status-column")
    close(desk, dialog)

    # The Test button, with the page's account.
    page = connect_page(desk, sheet)
    desk.click_window(control(desk, page, IDC_TEST))
    assert wait_result(desk, page, timeout=30) == uitexts.string(lang, "IDS_TEST_PROXY_AUTH")
    desk.screenshot(f"proxy-sign-in-{lang}-test")

    # A wake asks once more (the network may have changed), then nothing
    # until the interval: each request would be a failed sign-in at the proxy.
    asked = len(proxy.paths())
    tell_program(desk, WM_POWERBROADCAST, PBT_APMSUSPEND)
    tell_program(desk, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC)
    tell_program(desk, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND)
    wait_until(lambda: len(proxy.paths()) >= asked + 2, timeout=30, what="the check after the wake")
    wait_until(lambda: icon_at_rest(desk), timeout=30, what="that check's end")
    asked = len(proxy.paths())
    quiet_for(12, lambda: len(proxy.paths()) > asked)
    assert not any(authorized for _, authorized in proxy.requests), "no sign-in was made up"

    log = (desk.data_folder / "DeVoviza.log").read_text(encoding="utf-8")
    assert f"Check failed for {KIM}: proxy sign-in needed" in log
    assert "Request /External/GetSummary.ashx: status 407" in log
    for secret in ("auth=", REALM, PASSWORD, str(proxy.port)):
        assert secret not in log, secret
    assert not program_message_boxes(desk, lang)
    assert proc.poll() is None
