"""Routes of the web access simulator, spoken to over real sockets."""
import http.client
import json
import os
import socket
import ssl
import subprocess
import sys
import time
import urllib.parse
from pathlib import Path

import pytest

SOURCE_DIR = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE_DIR / "tools" / "webaccess-sim"))
from simclient import SimControl, Simulator  # noqa: E402

USER, PASSWORD = "kim@veltaro.example", "p|ss word"
RETURN_APPROVAL = "~%2fApproval%2fDefault.aspx?type=3d2074a6-c591-40bd-b8d5-f92072936dac"


def eventually(condition, timeout=10, interval=0.05):
    """Polls condition until it holds or the time is up; returns its last result."""
    deadline = time.monotonic() + timeout
    while not (result := condition()) and time.monotonic() < deadline:
        time.sleep(interval)
    return result


@pytest.fixture(scope="module")
def sim():
    s = Simulator()
    try:
        yield s
    finally:
        s.stop()


@pytest.fixture(autouse=True)
def fresh(sim):
    sim.reset()
    sim.add_account(USER, PASSWORD)


def get(sim, target, headers=None, timeout=10):
    """One GET; returns (status, headers, body bytes)."""
    u = urllib.parse.urlsplit(sim.url)
    conn = http.client.HTTPConnection(u.hostname, u.port, timeout=timeout)
    try:
        conn.request("GET", target, headers=headers or {})
        resp = conn.getresponse()
        return resp.status, resp.headers, resp.read()
    finally:
        conn.close()


def summary(sim, checkflag=31, credentials=f"{USER}|{PASSWORD}"):
    auth = sim.encrypt(credentials)
    return get(sim, f"/External/GetSummary.ashx?auth={auth}&checkflag={checkflag}&tick=-12")


def follow(sim, target, cookie=None, hops=5):
    """Follows redirects by hand, keeping the session cookie; returns (target, status, body, cookie)."""
    for _ in range(hops):
        status, headers, body = get(sim, target, {"Cookie": cookie} if cookie else None)
        if headers.get("Set-Cookie"):
            cookie = headers["Set-Cookie"].split(";")[0]
        if status != 302:
            return target, status, body.decode("utf-8"), cookie
        target = headers["Location"]
    raise AssertionError("redirect loop")


# -- summary ------------------------------------------------------------------

def test_summary_lists_only_the_kinds_whose_bits_are_set(sim):
    sim.add_item(USER, "mail", id="318", from_="Mina <mina@x>", subject='Report & "notes"')
    sim.add_item(USER, "calendar", id="77", subject="Team meeting")
    sim.add_item(USER, "board", bid="12", btid="345", bname="Notices", writer="Jun")
    sim.add_item(USER, "approval", apdid="9", appid="88", subject="Purchase", drafter="Hana")
    cases = {
        31: ["mail", "calendar", "board", "approval"],
        30: ["mail", "calendar", "board", "approval"],
        1: [],
        2 | 16: ["mail", "approval"],
        4 | 8: ["calendar", "board"],
    }
    for flag, kinds in cases.items():
        status, headers, body = summary(sim, flag)
        assert status == 200 and headers["Content-Type"] == "text/xml; charset=utf-8"
        text = body.decode("utf-8")
        present = [k for k in ("mail", "calendar", "board", "approval") if f"<{k}>" in text]
        assert present == kinds, (flag, text)
    text = summary(sim, 31)[2].decode("utf-8")
    assert ("<mail><entry><id>318</id><from>Mina &lt;mina@x&gt;</from>"
            '<subject>Report &amp; "notes"</subject></entry></mail>') in text
    assert "<board><entry><bid>12</bid><btid>345</btid><bname>Notices</bname><writer>Jun</writer></entry></board>" in text
    assert "<apdid>9</apdid><appid>88</appid><subject>Purchase</subject><drafter>Hana</drafter>" in text
    assert text.startswith('<?xml version="1.0" encoding="utf-8"?><summary>')


@pytest.mark.parametrize("credentials", [f"{USER}|wrong", f"nobody@x|{PASSWORD}", USER, None, "zz"])
def test_summary_with_bad_credentials_answers_an_error_item(sim, credentials):
    sim.add_item(USER, "mail")
    if credentials is None:
        status, _, body = get(sim, "/External/GetSummary.ashx?checkflag=31")
    elif credentials == "zz":
        status, _, body = get(sim, "/External/GetSummary.ashx?auth=0123abcd&checkflag=31")
    else:
        status, _, body = summary(sim, 31, credentials)
    text = body.decode("utf-8")
    assert status == 200
    assert "<summary><error><item><source>" in text and "<message>" in text
    assert "<mail>" not in text


def test_log_records_requests_with_the_decrypted_auth(sim):
    summary(sim, 6)
    entry = sim.log(route="summary")[-1]
    assert entry["auth_plain"] == f"{USER}|{PASSWORD}"
    assert entry["query"]["checkflag"] == "6" and entry["query"]["tick"] == "-12"
    assert entry["path"] == "/External/GetSummary.ashx"
    sim.clear_log()
    assert sim.log() == []


def test_wire_cipher_layout(sim):
    # UTF-16LE + zero terminator, zero-filled to 8 bytes: 16 hex digits per 4 characters started.
    for text, digits in [("", 16), ("abc", 16), ("abcd", 32), ("가나다라마바사", 32), ("\U0001F600" * 2, 32)]:
        hex_text = sim.encrypt(text)
        assert len(hex_text) == digits and hex_text == hex_text.upper()
        assert sim.decrypt(hex_text) == text
    assert sim.decrypt(sim.encrypt("a")[:15]) is None
    assert sim.decrypt(sim.encrypt("abcdefgh").lower()) is None


# -- key, redirect, logon and pages --------------------------------------------

def key(sim):
    status, headers, body = get(sim, "/External/GetNotifierKey.ashx?tick=42")
    assert status == 200 and "text/xml" in headers["Content-Type"]
    text = body.decode("utf-8")
    return text[text.index("<key>") + 5:text.index("</key>")]


def redirect_target(sim, token, return_url="~%2fDefault.aspx", lang="en"):
    return f"/External/Redirect.ashx?auth={sim.encrypt(token)}&ReturnUrl={return_url}&Lang={lang}"


def meta(body, name):
    marker = f'<meta name="{name}" content="'
    i = body.index(marker) + len(marker)
    return body[i:body.index('"', i)]


@pytest.mark.parametrize("return_url,page,lang,type_", [
    ("~%2fDefault.aspx", "home", "en", ""),
    ("~%2fMail%2fDefault.aspx", "mail", "ko", ""),
    ("~%2fCalendar%2fDefault.aspx", "calendar", "en", ""),
    ("~%2fBoard%2fDefault.aspx", "board", "ko", ""),
    (RETURN_APPROVAL, "approval", "en", "3d2074a6-c591-40bd-b8d5-f92072936dac"),
    ("", "home", "en", ""),
    ("http%3a%2f%2fevil.example%2f", "home", "en", ""),
])
def test_redirect_signs_on_and_shows_the_page_in_the_language(sim, return_url, page, lang, type_):
    k = key(sim)
    _, status, body, cookie = follow(sim, redirect_target(sim, f"{k}|{USER}|{PASSWORD}", return_url, lang))
    assert status == 200 and cookie
    assert (meta(body, "sim-page"), meta(body, "sim-account"), meta(body, "sim-lang")) == (page, USER, lang)
    assert meta(body, "sim-type") == type_
    assert sim.keys()[k] is True


def test_a_key_signs_on_once(sim):
    k = key(sim)
    target = redirect_target(sim, f"{k}|{USER}|{PASSWORD}")
    assert meta(follow(sim, target)[2], "sim-page") == "home"
    final, _, body, _ = follow(sim, target)
    assert final.startswith("/Logon.aspx") and meta(body, "sim-page") == "logon"


@pytest.mark.parametrize("token,uses_key", [
    (f"UNKNOWNKEY|{USER}|{PASSWORD}", False),
    (f"|{USER}|{PASSWORD}", False),
    (f"KEY|{USER}|wrong", True),
    (f"KEY|{USER}", False),
])
def test_redirect_without_a_fresh_key_and_valid_credentials_ends_on_the_logon_page(sim, token, uses_key):
    k = key(sim)
    final, status, body, cookie = follow(sim, redirect_target(sim, token.replace("KEY", k), "~%2fMail%2fDefault.aspx"))
    assert status == 200 and cookie is None
    assert final.startswith("/Logon.aspx?") and meta(body, "sim-page") == "logon"
    assert sim.keys()[k] is uses_key  # a failed attempt with a known key still uses it up


def test_logon_page_fills_in_the_escaped_email_and_signs_on_by_form(sim):
    status, _, body = get(sim, '/Logon.aspx?user=a"<b>@x&ReturnUrl=~%2fMail%2fDefault.aspx')
    text = body.decode("utf-8")
    assert status == 200
    assert 'value="a&quot;&lt;b&gt;@x"' in text and "<b>@x" not in text
    assert 'name="ReturnUrl" value="~/Mail/Default.aspx"' in text
    u = urllib.parse.urlsplit(sim.url)
    conn = http.client.HTTPConnection(u.hostname, u.port, timeout=10)
    form = urllib.parse.urlencode({"user": USER, "password": PASSWORD, "ReturnUrl": "~/Mail/Default.aspx"})
    conn.request("POST", "/Logon.aspx", body=form, headers={"Content-Type": "application/x-www-form-urlencoded"})
    resp = conn.getresponse()
    resp.read()
    conn.close()
    assert resp.status == 302 and resp.headers["Location"] == "/Mail/Default.aspx"
    body = follow(sim, "/Mail/Default.aspx", resp.headers["Set-Cookie"].split(";")[0])[2]
    assert meta(body, "sim-account") == USER


def test_pages_without_a_session_go_to_the_logon_page(sim):
    final, _, body, _ = follow(sim, "/Board/Default.aspx")
    assert final.startswith("/Logon.aspx?") and "ReturnUrl=~%2FBoard%2FDefault.aspx" in final


# -- update document -------------------------------------------------------------

def test_update_document_at_the_fixed_path_with_any_query(sim):
    path = "/veltaro7/NewVersion4DeVoviza.xml"
    assert get(sim, path + "?v=230222?20240131")[0] == 404
    sim.set_update(116, "http://dl.example/setup.exe", "Version 1.16 & more")
    status, headers, body = get(sim, path + "?v=230222?20240131")
    assert status == 200 and "text/xml" in headers["Content-Type"]
    assert body.decode("utf-8").endswith("<update><version>116</version><download>http://dl.example/setup.exe"
                                         "</download><message>Version 1.16 &amp; more</message></update>")
    sim.set_update(116, message="no download")
    assert "<download>" not in get(sim, path)[2].decode("utf-8")
    sim.clear_update()
    assert get(sim, path)[0] == 404


# -- control ---------------------------------------------------------------------

def test_items_are_added_and_removed_per_account_and_kind(sim):
    a = sim.add_item(USER, "mail")
    b = sim.add_item(USER, "mail")
    c = sim.add_item(USER, "board", bid="1", btid="2")
    assert a["id"] != b["id"]
    assert sim.remove_items(USER, "mail", a["id"]) == 1
    assert sim.remove_items(USER, "board", "1:2") == 1
    assert [i["id"] for i in sim.items(USER)["mail"]] == [b["id"]]
    assert sim.items(USER)["board"] == [] and c["bid"] == "1"
    assert sim.remove_items(USER) == 1
    assert sim.remove_account(USER) and not sim.remove_account(USER)
    with pytest.raises(Exception):
        sim.add_item(USER, "mail")
    with pytest.raises(Exception):
        sim.set_fault("summary", "no-such-mode")


# -- fault modes -----------------------------------------------------------------

def raw_exchange(sim, target, read_timeout=5):
    """Sends a GET on a plain socket; returns (head bytes, body bytes, how it ended)."""
    u = urllib.parse.urlsplit(sim.url)
    s = socket.create_connection((u.hostname, u.port), timeout=5)
    s.sendall(f"GET {target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
    s.settimeout(read_timeout)
    data, how = b"", "closed"
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except ConnectionResetError:
        how = "reset"
    except socket.timeout:
        how = "timeout"
    finally:
        s.close()
    head, _, body = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), body, how


def header(head, name):
    for line in head.split("\r\n")[1:]:
        k, _, v = line.partition(":")
        if k.lower() == name.lower():
            return v.strip()
    return None


KEY_TARGET = "/External/GetNotifierKey.ashx?tick=1"


@pytest.mark.parametrize("mode,options,check", [
    ("refuse", {}, lambda h, b, how: h == "" and how == "reset"),
    ("status", {}, lambda h, b, how: h.startswith("HTTP/1.1 500") and b"<key>" in b),
    ("status", {"status": 404}, lambda h, b, how: h.startswith("HTTP/1.1 404")),
    ("html", {}, lambda h, b, how: header(h, "Content-Type").startswith("text/html")),
    ("appxml", {}, lambda h, b, how: header(h, "Content-Type") == "application/xml" and b"<key>" in b),
    ("short", {}, lambda h, b, how: int(header(h, "Content-Length")) == len(b) + 64 and how == "closed"),
    ("huge", {"size": 3 << 20}, lambda h, b, how: len(b) == 3 << 20 == int(header(h, "Content-Length"))),
    ("badutf8", {}, lambda h, b, how: b"\xff\xc3(\xe2\x82</key>" in b),
    ("malformed", {}, lambda h, b, how: b.endswith(b"</key></unmatched>")),
    ("nul", {}, lambda h, b, how: b"\0dropped</key>" in b),
    ("redirect", {}, lambda h, b, how: header(h, "Location") == "/_sim/redirected" + KEY_TARGET),
    ("redirect", {"location": "/Logon.aspx"}, lambda h, b, how: header(h, "Location") == "/Logon.aspx"),
    ("custom", {"status": 200, "content_type": "TEXT/XML", "body": "<key>k</key>"},
     lambda h, b, how: header(h, "Content-Type") == "TEXT/XML" and b == b"<key>k</key>"),
    ("custom", {"body_b64": "77u/PGtleS8+"}, lambda h, b, how: header(h, "Content-Type") is None
     and b == b"\xef\xbb\xbf<key/>"),
    ("cookie", {}, lambda h, b, how: header(h, "Set-Cookie").startswith("SimTrack=") and b"<key>" in b),
])
def test_fault_modes_shape_the_answer(sim, mode, options, check):
    sim.set_fault("key", mode, **options)
    head, body, how = raw_exchange(sim, KEY_TARGET)
    assert check(head, body, how), (head, body[:200], how)


def test_redirect_fault_leads_to_the_normal_answer(sim):
    sim.set_fault("summary", "redirect")
    sim.add_item(USER, "mail", id="5")
    auth = sim.encrypt(f"{USER}|{PASSWORD}")
    status, headers, body = get(sim, f"/External/GetSummary.ashx?auth={auth}&checkflag=2")
    assert status == 302
    status, _, body = get(sim, headers["Location"])
    assert status == 200 and b"<id>5</id>" in body
    assert [e["via_redirect"] for e in sim.log(route="summary")] == [False, True]


def test_timing_faults_hold_the_answer(sim):
    sim.set_fault("key", "delay", seconds=0.5)
    started = time.monotonic()
    head, body, how = raw_exchange(sim, KEY_TARGET)
    assert time.monotonic() - started >= 0.5 and head.startswith("HTTP/1.1 200") and b"<key>" in body

    sim.set_fault("key", "stall", seconds=30)
    head, body, how = raw_exchange(sim, KEY_TARGET, read_timeout=0.5)
    assert how == "timeout" and body == b"" and int(header(head, "Content-Length")) > 0

    sim.set_fault("key", "trickle", interval=0.02, min_bytes=80)
    head, body, how = raw_exchange(sim, KEY_TARGET)
    assert len(body) == int(header(head, "Content-Length")) >= 80 and b"<key>" in body


def test_fault_with_count_applies_to_that_many_requests(sim):
    sim.set_fault("key", "status", count=2)
    assert [raw_exchange(sim, KEY_TARGET)[0][:12] for _ in range(3)] == ["HTTP/1.1 500", "HTTP/1.1 500",
                                                                       "HTTP/1.1 200"]
    sim.set_fault("key", "html")
    sim.clear_fault("key")
    assert "text/xml" in header(raw_exchange(sim, KEY_TARGET)[0], "Content-Type")


# -- process ---------------------------------------------------------------------

def port_of(url):
    return urllib.parse.urlsplit(url).port


def refused(url):
    try:
        socket.create_connection(("127.0.0.1", port_of(url)), timeout=2).close()
        return False
    except ConnectionRefusedError:
        return True


def test_stop_leaves_no_port_bound():
    settings = json.loads((Path(os.environ.get("DEVOVIZA_BUILD_DIR", SOURCE_DIR / "build" / "windows"))
                           / "build_settings.json").read_text())
    update_port = port_of(settings["update_host"])
    s = Simulator(update_port=update_port)
    assert refused(s.dead_url)
    assert get(s, "/_sim/ping")[0] == 200
    assert SimControl(s.update_url).keys() == {}
    s.stop()
    s.stop()
    for url in (s.url, s.update_url):
        assert refused(url)
        with socket.socket() as probe:  # the port can be taken again at once
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            probe.bind(("127.0.0.1", port_of(url)))


def test_simulator_ends_with_its_parent():
    # A parent that starts the simulator and is then killed without cleaning up.
    code = ("import sys; sys.path.insert(0, sys.argv[1]); from simclient import Simulator; "
            "s = Simulator(); print(s.pid, s.url, flush=True); import time; time.sleep(60)")
    parent = subprocess.Popen([sys.executable, "-c", code, str(SOURCE_DIR / "tools" / "webaccess-sim")],
                              stdout=subprocess.PIPE, text=True)
    pid, url = parent.stdout.readline().split()
    parent.kill()
    parent.wait()
    parent.stdout.close()
    eventually(lambda: not os.path.exists(f"/proc/{pid}") or "Z" in Path(f"/proc/{pid}/stat").read_text().split()[2])
    assert refused(url)


def test_demo_account_gets_new_items_on_its_own_and_on_request():
    with Simulator(extra_args=("--demo", "--demo-interval", "0.3")) as s:
        user = "demo@veltaro.example"
        assert eventually(lambda: len(s.items(user)["mail"]) >= 2), "no demo items appeared"
        assert s.demo_tick()
        items = s.items(user)
        assert all(items[k] for k in ("mail", "calendar", "board", "approval"))
        s.reset()
        assert s.accounts() == {user: {"password": "demo1234"}}


# -- HTTPS ----------------------------------------------------------------------

def test_https_listeners_present_their_certificates_and_count_refusals():
    with Simulator(tls=True) as s:
        s.add_account(USER, PASSWORD)
        trusting = ssl.create_default_context(cafile=str(s.ca_pem))
        assert sorted(s.tls_urls) == sorted(["good", "expired", "wrongname", "selfsigned", "untrusted"])
        for kind, url in s.tls_urls.items():
            assert url.startswith("https://localhost:")
            u = urllib.parse.urlsplit(url)
            conn = http.client.HTTPSConnection(u.hostname, u.port, timeout=10, context=trusting)
            try:
                if kind != "good":
                    with pytest.raises(ssl.SSLCertVerificationError):
                        conn.request("GET", "/External/GetNotifierKey.ashx?tick=1")
                    continue
                auth = s.encrypt(f"{USER}|{PASSWORD}")
                conn.request("GET", f"/External/GetSummary.ashx?auth={auth}&checkflag=31&tick=1")
                resp = conn.getresponse()
                assert resp.status == 200 and resp.read().startswith(b'<?xml version="1.0"')
            finally:
                conn.close()
        # Only the request over the trusted certificate arrived, marked as HTTPS.
        [entry] = s.log()
        assert (entry["scheme"], entry["tls_kind"], entry["auth_plain"]) == ("https", "good", f"{USER}|{PASSWORD}")
        expected = {kind: {"connections": 1, "handshake_failures": 1}
                    for kind in ("expired", "wrongname", "selfsigned", "untrusted")}
        expected["good"] = {"connections": 1, "handshake_failures": 0}
        # The server counts a refused handshake on its own thread, which may
        # come to it after the client has already given up.
        def counts():
            return {k: s.tls()["connections"].get(k) for k in expected}
        assert eventually(lambda: counts() == expected), counts()
        folder = Path(s.tls()["folder"])
    assert not folder.exists()


def test_bounce_redirects_anywhere_and_is_logged(sim):
    target = f"{sim.url}/_sim/redirected/External/GetNotifierKey.ashx?tick=7"
    status, headers, _ = get(sim, "/_sim/bounce?to=" + urllib.parse.quote(target, safe=":/"))
    assert (status, headers["Location"]) == (302, target)
    assert sim.last(field="path") == "/_sim/bounce"


def test_dropping_address_never_answers_a_connection(sim):
    u = urllib.parse.urlsplit(sim.dropping_url)
    with pytest.raises(TimeoutError):
        socket.create_connection((u.hostname, u.port), timeout=2)
