"""The program against a web access that speaks HTTPS, as real servers do: the
whole road (summary, one-time key, the click that signs on in the browser)
over TLS with a test certificate authority trusted in the scenario's prefix
only; and certificates that cannot be trusted (expired, for another host,
self-signed, from an unknown authority), which fail like a server that is
down, before anything of the request, credentials included, is sent."""
import http.cookiejar
import ssl
import sys
import urllib.parse
import urllib.request

import pytest

from browser import RecordingBrowsers
from harness import (BIN_DIR, SOURCE_DIR, TITLE, click_body, click_close_box, import_reg, program_message_boxes, quiet_for, seed,
                     shown_popup, wait_full, wait_hidden, wait_popup, wait_until, windows_path)

sys.path.insert(0, str(SOURCE_DIR / "tools" / "webaccess-sim"))
from simclient import Simulator  # noqa: E402

USER, PASSWORD = "kim@corp.example", "Pa55word!"
ONE_MAIL = "[{u}]\nA new mail has arrived from {f}."
UNTRUSTWORTHY = ("expired", "wrongname", "selfsigned", "untrusted")


class Server:
    """What seed() needs of a server: the base address the accounts get, and the wire cipher."""

    def __init__(self, url, sim):
        self.url = url
        self.encrypt = sim.encrypt


@pytest.fixture
def sim(desktop):
    """The simulator with HTTPS, its test authority trusted in the desktop's prefix while the test runs."""
    with Simulator(port=0, tls=True) as s:
        trust = BIN_DIR / "trust_ca.exe"
        desktop.wine(trust, "add", windows_path(s.ca_der))
        try:
            yield s
        finally:
            desktop.wine(trust, "remove", windows_path(s.ca_der))


def test_the_whole_road_over_https(desktop, sim, tmp_path):
    browsers = RecordingBrowsers(desktop, tmp_path / "browsers")
    try:
        https = sim.tls_urls["good"]
        sim.add_account(USER, PASSWORD)
        sim.add_item(USER, "mail", from_="Mina Park")
        seed(desktop, Server(https, sim), [(USER, PASSWORD, True)])
        proc = desktop.start()
        desktop.wait_window("#32770", TITLE["en"], timeout=60, visible=True)

        popup = wait_popup(desktop, ONE_MAIL.format(u=USER, f="Mina Park"), timeout=60)
        [summary] = [e for e in sim.log() if e["route"] == "summary"]
        assert (summary["scheme"], summary["tls_kind"]) == ("https", "good")
        assert summary["auth_plain"] == f"{USER}|{PASSWORD}"
        popup = wait_full(desktop)
        desktop.screenshot("https-popup-en")

        click_body(desktop, popup)
        wait_hidden(desktop)
        [args] = browsers.wait_program(1)
        [address] = args
        assert address.startswith(https + "/External/Redirect.ashx?auth="), address
        assert "ReturnUrl=~%2fMail%2fDefault.aspx" in address
        [key] = [e for e in sim.log() if e["route"] == "key"]
        assert (key["scheme"], key["tls_kind"]) == ("https", "good")

        # The browser signs on over HTTPS too, trusting only the test authority.
        trusting = ssl.create_default_context(cafile=str(sim.ca_pem))
        opener = urllib.request.build_opener(urllib.request.HTTPSHandler(context=trusting),
                                             urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
        with opener.open(address, timeout=30) as page:
            assert page.geturl().startswith(https + "/Mail/Default.aspx")
            body = page.read().decode("utf-8")
        assert f"Signed in as {USER}" in body

        # Nothing of it went in the clear.
        assert {e["scheme"] for e in sim.log()} == {"https"}
        assert not program_message_boxes(desktop)
        assert desktop.set_event(r"Local\VeltaroNotifier")
        wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")
    finally:
        browsers.uninstall()


def test_certificates_that_cannot_be_trusted_fail_like_a_server_that_is_down(desktop, sim):
    # One account per certificate that must fail, one on a port that refuses
    # connections, and last a trusted one whose mail shows that the check
    # went through all of them.
    servers = [(f"{kind}@corp.example", sim.tls_urls[kind]) for kind in UNTRUSTWORTHY]
    servers += [("down@corp.example", sim.dead_url), (USER, sim.tls_urls["good"])]
    for user, _ in servers:
        sim.add_account(user, PASSWORD)
        sim.add_item(user, "mail", from_=f"Sender of {user}")
    seed(desktop, Server(sim.tls_urls["good"], sim), [(user, PASSWORD, True) for user, _ in servers])
    import_reg(desktop, {f"user{i:02d}": [f'"URL"="{url}"'] for i, (_, url) in enumerate(servers)})
    proc = desktop.start()
    desktop.wait_window("#32770", TITLE["en"], timeout=60, visible=True)

    wait_popup(desktop, ONE_MAIL.format(u=USER, f=f"Sender of {USER}"), timeout=60)
    popup = wait_full(desktop)
    desktop.screenshot("https-untrusted-en")
    # Only the trusted account is announced: no other popup follows, and no box.
    click_close_box(desktop, popup)
    wait_hidden(desktop)
    quiet_for(8, lambda: shown_popup(desktop) or program_message_boxes(desktop))
    assert proc.poll() is None

    # The program came to every listener, and no request reached any but the trusted one.
    connections = sim.tls()["connections"]
    for kind in UNTRUSTWORTHY:
        assert connections.get(kind, {}).get("connections", 0) >= 1, f"{kind}: the program never came"
    arrived = [(e["tls_kind"], e["route"]) for e in sim.log()]
    assert arrived == [("good", "summary")], arrived
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")
