#!/usr/bin/python3
"""A small web access and update server for the notifier's tests and demo.

It answers what the notifier asks of a web access (summary, one-time key,
signed-on redirect, logon page and the pages behind the return paths) and of
the update server, from accounts and items that tests set through control
routes under /_sim/ (see simclient.py for the API). Credentials travel
encrypted with Blowfish-CBC under the build's key and IV, decrypted here with
the system's pycryptodome so that the wire format is checked by code the
notifier does not share.

Run:  webaccess_sim.py [--settings build_settings.json] [--port N]
                       [--update-port N] [--tls DIR] [--demo] [--max-seconds S]
It listens on 127.0.0.1 only, prints "READY <base url> <dead url>" on stdout
once it accepts connections, and stops on SIGTERM/SIGINT, on POST /_sim/stop,
when its parent process ends, or after --max-seconds.

With --tls it makes a test certificate authority and server certificates in
DIR (test_pki.py) and also serves everything over HTTPS, one listener per
certificate kind, at https://localhost:PORT; GET /_sim/tls tells the addresses.
"""
import argparse
import base64
import html
import http.server
import json
import os
import secrets
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
from pathlib import Path

from Cryptodome.Cipher import Blowfish

import test_pki

KINDS = ("mail", "calendar", "board", "approval")
KIND_BITS = {"mail": 2, "calendar": 4, "board": 8, "approval": 16}
# Fields of an item per kind, in the order the summary writes them.
KIND_FIELDS = {
    "mail": ("id", "from", "subject"),
    "calendar": ("id", "subject"),
    "board": ("bid", "btid", "bname", "writer"),
    "approval": ("apdid", "appid", "subject", "drafter"),
}

SUMMARY_PATH = "/External/GetSummary.ashx"
KEY_PATH = "/External/GetNotifierKey.ashx"
REDIRECT_PATH = "/External/Redirect.ashx"
LOGON_PATH = "/Logon.aspx"
UPDATE_PATH = "/veltaro7/NewVersion4DeVoviza.xml"
# Pages behind the return paths: path -> page name.
PAGES = {
    "/Default.aspx": "home",
    "/Mail/Default.aspx": "mail",
    "/Calendar/Default.aspx": "calendar",
    "/Board/Default.aspx": "board",
    "/Approval/Default.aspx": "approval",
}
ROUTES = {SUMMARY_PATH: "summary", KEY_PATH: "key", REDIRECT_PATH: "redirect", LOGON_PATH: "logon",
          UPDATE_PATH: "update"}
ROUTES.update({p: "page" for p in PAGES})
REDIRECTED_PREFIX = "/_sim/redirected"
BOUNCE_PATH = "/_sim/bounce"  # ?to=ADDRESS: a 302 to any address, for chains of redirects

PAGE_TITLES = {
    "en": {"home": "Home", "mail": "Mail", "calendar": "Calendar", "board": "Board", "approval": "Approval",
           "signed": "Signed in as", "logon": "Sign in", "user": "E-mail", "password": "Password"},
    "ko": {"home": "홈", "mail": "메일", "calendar": "일정", "board": "게시판", "approval": "결재",
           "signed": "로그인 계정:", "logon": "로그인", "user": "전자 메일", "password": "암호"},
}

FAULT_MODES = ("refuse", "status", "html", "appxml", "delay", "hold", "trickle", "stall", "short", "huge", "badutf8",
               "malformed", "nul", "redirect", "custom", "cookie")
LOG_LIMIT = 10000
DEMO_KEEP = 20


# -- credentials on the wire -------------------------------------------------

class WireCipher:
    """UTF-16LE text + 2-byte zero, zero-filled to 8 bytes, Blowfish-CBC, upper-case hex."""

    def __init__(self, key_hex, iv_hex):
        self.key = bytes.fromhex(key_hex)
        self.iv = bytes.fromhex(iv_hex)

    def encrypt_hex(self, text):
        data = text.encode("utf-16-le") + b"\0\0"
        data += b"\0" * (-len(data) % 8)
        return Blowfish.new(self.key, Blowfish.MODE_CBC, self.iv).encrypt(data).hex().upper()

    def decrypt_hex(self, hex_text):
        """The clear text, or None when hex_text is not whole blocks of upper-case hex."""
        if not hex_text or len(hex_text) % 16 or any(c not in "0123456789ABCDEF" for c in hex_text):
            return None
        data = Blowfish.new(self.key, Blowfish.MODE_CBC, self.iv).decrypt(bytes.fromhex(hex_text))
        units = data[: len(data) // 2 * 2]
        for i in range(0, len(units), 2):
            if units[i] == 0 and units[i + 1] == 0:
                units = units[:i]
                break
        return units.decode("utf-16-le", errors="replace")


def load_settings(path):
    return json.loads(Path(path).read_text())


def default_settings_path():
    build = os.environ.get("DEVOVIZA_BUILD_DIR")
    if build:
        return Path(build) / "build_settings.json"
    return Path(__file__).resolve().parents[2] / "build" / "windows" / "build_settings.json"


# -- XML --------------------------------------------------------------------

def xml_text(value):
    # The notifier's reader decodes &amp; &lt; &gt; only; quotes stay as they are.
    return str(value).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def xml_doc(body):
    return ('<?xml version="1.0" encoding="utf-8"?>' + body).encode("utf-8")


def element(name, text):
    return f"<{name}>{xml_text(text)}</{name}>"


# -- state ------------------------------------------------------------------

class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.accounts = {}      # e-mail -> {"password": str, "items": {kind: [item]}}
        self.keys = {}          # key -> used?
        self.sessions = {}      # cookie -> {"user": str, "lang": str}
        self.update = None      # {"version": ..., "download": ..., "message": ...}
        self.faults = {}        # route -> {"mode": str, "count": int or None, ...}
        self.log = []
        self.seq = 0
        self.next_id = 1000
        self.tls_connections = {}  # certificate kind -> {"connections": n, "handshake_failures": n}

    def add_account(self, user, password):
        acc = self.accounts.setdefault(user, {"items": {k: [] for k in KINDS}})
        acc["password"] = password
        return acc

    def check(self, user, password):
        acc = self.accounts.get(user)
        return acc is not None and acc["password"] == password

    def add_item(self, user, kind, fields):
        if kind not in KINDS:
            raise ValueError(f"unknown kind {kind!r}")
        acc = self.accounts.get(user)
        if acc is None:
            raise KeyError(f"no account {user!r}")
        self.next_id += 1
        n = self.next_id
        defaults = {
            "mail": {"id": str(n), "from": "sender@example.test", "subject": f"Mail {n}"},
            "calendar": {"id": str(n), "subject": f"Appointment {n}"},
            "board": {"bid": "12", "btid": str(n), "bname": "Notices", "writer": "Writer"},
            "approval": {"apdid": "9", "appid": str(n), "subject": f"Document {n}", "drafter": "Drafter"},
        }[kind]
        item = {f: str(fields.get(f, defaults[f])) for f in KIND_FIELDS[kind]}
        acc["items"][kind].append(item)
        return item

    @staticmethod
    def item_id(kind, item):
        if kind == "board":
            return f"{item['bid']}:{item['btid']}"
        if kind == "approval":
            return f"{item['apdid']}:{item['appid']}"
        return item["id"]

    def remove_items(self, user, kind, item_id):
        acc = self.accounts.get(user)
        if acc is None:
            return 0
        kinds = [kind] if kind else list(KINDS)
        removed = 0
        for k in kinds:
            before = acc["items"][k]
            kept = [i for i in before if item_id is not None and self.item_id(k, i) != item_id]
            removed += len(before) - len(kept)
            acc["items"][k] = kept
        return removed

    def take_fault(self, route):
        fault = self.faults.get(route)
        if fault is None:
            return None
        if fault.get("count") is not None:
            fault["count"] -= 1
            if fault["count"] <= 0:
                del self.faults[route]
        return fault


# -- the server -------------------------------------------------------------

class SimServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, sim):
        self.sim = sim
        super().__init__(address, Handler)

    def handle_error(self, request, client_address):
        # Clients that hang up (the point of several fault modes) are no error of ours.
        exc = sys.exc_info()[1]
        if isinstance(exc, (ConnectionError, TimeoutError, OSError)):
            return
        super().handle_error(request, client_address)


class TlsSimServer(SimServer):
    """The same routes over HTTPS with one certificate kind. Every connection
    and every failed handshake is counted, so a test can tell a client that
    refused the certificate from one that never came."""

    def __init__(self, address, sim, kind, certificate, key):
        self.kind = kind
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate, key)
        super().__init__(address, sim)

    def get_request(self):
        sock, address = super().get_request()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        # In the connection's own thread: a stalled handshake holds no one else.
        self.sim.count_tls(self.kind, "connections")
        request.settimeout(Handler.timeout)
        try:
            request.do_handshake()
        except (ssl.SSLError, OSError):
            self.sim.count_tls(self.kind, "handshake_failures")
            return
        super().finish_request(request, client_address)


class Simulator:
    def __init__(self, cipher, demo_user=None, demo_password=None):
        self.cipher = cipher
        self.state = State()
        self.stop_event = threading.Event()
        # Answers held by the "hold" fault go once this is set (POST /_sim/release).
        self.release_event = threading.Event()
        self.servers = []
        self.demo_user = demo_user
        self.demo_password = demo_password
        self.demo_ticks = 0
        self.demo_run = f"{int(time.time()):x}"
        self.tls_folder = None
        self.dropping_url = None  # an address where connecting never gets an answer
        self.tls_urls = {}  # certificate kind -> https://localhost:PORT
        if demo_user:
            self.state.add_account(demo_user, demo_password)

    def count_tls(self, kind, what):
        with self.state.lock:
            counts = self.state.tls_connections.setdefault(kind, {"connections": 0, "handshake_failures": 0})
            counts[what] += 1

    def demo_tick(self):
        """One new item of every kind for the demo account; old ones fall off."""
        with self.state.lock:
            if not self.demo_user or self.demo_user not in self.state.accounts:
                return False
            self.demo_ticks += 1
            t = self.demo_ticks
            clock = time.strftime("%H:%M")
            st = self.state
            # Identifiers of this run only: a demo started again meets the
            # program's history of the last one, which would take the same
            # numbers for items already announced.
            uid = f"{self.demo_run}{t:04d}"
            st.add_item(self.demo_user, "mail",
                        {"id": uid, "from": "Mina Park", "subject": f"Status report {t} ({clock})"})
            st.add_item(self.demo_user, "calendar", {"id": uid, "subject": f"Team meeting {t} at {clock}"})
            st.add_item(self.demo_user, "board", {"btid": uid, "bname": "Notices", "writer": "Jun Seo"})
            st.add_item(self.demo_user, "approval",
                        {"appid": uid, "subject": f"Purchase request {t}", "drafter": "Hana Lee"})
            for kind in KINDS:
                items = st.accounts[self.demo_user]["items"][kind]
                del items[:-DEMO_KEEP]
            return True

    def stop(self):
        if self.stop_event.is_set():
            return
        self.stop_event.set()
        for srv in self.servers:
            threading.Thread(target=srv.shutdown, daemon=True).start()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "WebAccessSim/1.0"
    sys_version = ""
    timeout = 120  # a client that never finishes its request does not hold a thread forever

    def log_message(self, fmt, *args):
        pass

    def finish(self):
        try:
            super().finish()
        except (OSError, ValueError):
            pass  # the connection was reset on purpose or by the client

    @property
    def sim(self):
        return self.server.sim

    @property
    def tls_kind(self):
        """The certificate kind of the HTTPS listener that took the request; None over plain HTTP."""
        return getattr(self.server, "kind", None)

    # -- dispatch ------------------------------------------------------------
    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def do_DELETE(self):
        self.dispatch("DELETE")

    def dispatch(self, method):
        self.close_connection = True
        parsed = urllib.parse.urlsplit(self.path)
        path, raw_query = parsed.path, parsed.query
        self.query = {k: v[-1] for k, v in urllib.parse.parse_qs(raw_query, keep_blank_values=True).items()}
        self.raw_query = raw_query
        try:
            if path.startswith(REDIRECTED_PREFIX + "/"):
                real = path[len(REDIRECTED_PREFIX):]
                self.record(method, real, via_redirect=True)
                return self.serve_route(method, real, fault=None)
            if path == BOUNCE_PATH:
                self.record(method, path)
                return self.redirect(self.query.get("to", "/"))
            if path.startswith("/_sim/"):
                return self.control(method, path)
            route = ROUTES.get(path)
            self.record(method, path)
            fault = None
            if route:
                with self.sim.state.lock:
                    fault = self.sim.state.take_fault(route)
            return self.serve_route(method, path, fault)
        except (ConnectionError, TimeoutError):
            self.close_connection = True

    def record(self, method, path, via_redirect=False):
        auth = self.query.get("auth")
        entry = {
            "method": method, "path": path, "route": ROUTES.get(path, ""), "query": dict(self.query),
            "raw_query": self.raw_query, "target": self.path, "user_agent": self.headers.get("User-Agent", ""),
            "headers": {k: v for k, v in self.headers.items()}, "via_redirect": via_redirect,
            "auth_plain": self.sim.cipher.decrypt_hex(auth) if auth else None, "time": time.time(),
            "scheme": "https" if self.tls_kind else "http", "tls_kind": self.tls_kind,
        }
        with self.sim.state.lock:
            st = self.sim.state
            st.seq += 1
            entry["seq"] = st.seq
            st.log.append(entry)
            del st.log[:-LOG_LIMIT]

    # -- plain answers -------------------------------------------------------
    def send_body(self, status, content_type, body, headers=()):
        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.send_header("Cache-Control", "no-cache")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_xml(self, body):
        self.send_body(200, "text/xml; charset=utf-8", body)

    def send_html(self, status, text, headers=()):
        self.send_body(status, "text/html; charset=utf-8", text.encode("utf-8"), headers)

    def redirect(self, location, headers=()):
        self.send_body(302, "text/html; charset=utf-8", b"<html><body>Moved</body></html>",
                       [("Location", location), *headers])

    # -- routes --------------------------------------------------------------
    def serve_route(self, method, path, fault):
        route = ROUTES.get(path)
        if route is None:
            return self.send_html(404, "<html><body><h1>Not found</h1></body></html>")
        if fault is not None:
            return self.serve_fault(path, fault)
        handler = {
            "summary": self.route_summary, "key": self.route_key, "redirect": self.route_redirect,
            "logon": self.route_logon, "update": self.route_update, "page": self.route_page,
        }[route]
        return handler(method, path)

    def answer_bytes(self, path):
        """The normal answer of an XML route without side effects (for fault modes)."""
        route = ROUTES.get(path)
        if route == "summary":
            return self.summary_body()
        if route == "key":
            return xml_doc(element("key", "FAULTKEY" + secrets.token_hex(4).upper()))
        if route == "update":
            return self.update_body() or xml_doc("<update></update>")
        return xml_doc("<page>" + xml_text(path) + "</page>")

    def summary_body(self):
        auth = self.query.get("auth", "")
        plain = self.sim.cipher.decrypt_hex(auth) if auth else None
        try:
            flags = int(self.query.get("checkflag", "0"))
        except ValueError:
            flags = 0
        user, _, password = (plain or "").partition("|")
        with self.sim.state.lock:
            ok = plain is not None and self.sim.state.check(user, password)
            items = {k: [dict(i) for i in self.sim.state.accounts[user]["items"][k]] for k in KINDS} if ok else {}
        if plain is None:
            return xml_doc("<summary><error><item>" + element("source", "GetSummary") +
                           element("message", "The request carries no valid credentials.") +
                           "</item></error></summary>")
        if not ok:
            return xml_doc("<summary><error><item>" + element("source", "GetSummary") +
                           element("message", "The e-mail address or the password is incorrect.") +
                           "</item></error></summary>")
        parts = []
        for kind in KINDS:
            if not flags & KIND_BITS[kind]:
                continue
            entries = "".join("<entry>" + "".join(element(f, i[f]) for f in KIND_FIELDS[kind]) + "</entry>"
                              for i in items[kind])
            parts.append(f"<{kind}>{entries}</{kind}>")
        return xml_doc("<summary>" + "".join(parts) + "</summary>")

    def update_body(self):
        with self.sim.state.lock:
            doc = dict(self.sim.state.update) if self.sim.state.update else None
        if doc is None:
            return None
        inner = "".join(element(f, doc[f]) for f in ("version", "download", "message") if doc.get(f) is not None)
        return xml_doc(f"<update>{inner}</update>")

    def route_summary(self, method, path):
        self.send_xml(self.summary_body())

    def route_key(self, method, path):
        key = secrets.token_hex(8).upper()
        with self.sim.state.lock:
            self.sim.state.keys[key] = False
        self.send_xml(xml_doc(element("key", key)))

    def route_update(self, method, path):
        body = self.update_body()
        if body is None:
            return self.send_html(404, "<html><body><h1>Not found</h1></body></html>")
        self.send_xml(body)

    @staticmethod
    def page_location(return_url):
        """The local page a return path names; anything else goes home (no open redirect)."""
        if return_url.startswith("~/"):
            target = return_url[1:]
            if urllib.parse.urlsplit(target).path in PAGES and not target.startswith("//"):
                return target
        return "/Default.aspx"

    def logon_location(self, user, return_url):
        q = urllib.parse.urlencode({"user": user, "ReturnUrl": return_url})
        return f"{LOGON_PATH}?{q}"

    def start_session(self, user, lang):
        cookie = secrets.token_hex(16)
        with self.sim.state.lock:
            self.sim.state.sessions[cookie] = {"user": user, "lang": lang}
        return ("Set-Cookie", f"SimSession={cookie}; Path=/; HttpOnly")

    def route_redirect(self, method, path):
        return_url = self.query.get("ReturnUrl", "")
        lang = self.query.get("Lang", "en")
        lang = lang if lang in PAGE_TITLES else "en"
        plain = self.sim.cipher.decrypt_hex(self.query.get("auth", ""))
        key, user, password = None, "", ""
        if plain is not None and plain.count("|") >= 2:
            key, user, password = plain.split("|", 2)
        with self.sim.state.lock:
            st = self.sim.state
            fresh = key is not None and st.keys.get(key) is False
            if fresh:
                st.keys[key] = True  # one use, whatever the credentials
            ok = fresh and st.check(user, password)
        if not ok:
            return self.redirect(self.logon_location(user, return_url))
        self.redirect(self.page_location(return_url), [self.start_session(user, lang)])

    def read_form(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(min(length, 65536)).decode("utf-8", errors="replace")
        return {k: v[-1] for k, v in urllib.parse.parse_qs(body, keep_blank_values=True).items()}

    def route_logon(self, method, path):
        lang = self.query.get("Lang", "en")
        lang = lang if lang in PAGE_TITLES else "en"
        if method == "POST":
            form = self.read_form()
            user, password = form.get("user", ""), form.get("password", "")
            return_url = form.get("ReturnUrl", "")
            with self.sim.state.lock:
                ok = self.sim.state.check(user, password)
            if ok:
                return self.redirect(self.page_location(return_url), [self.start_session(user, lang)])
            return self.logon_page(user, return_url, lang, failed=True)
        self.logon_page(self.query.get("user", ""), self.query.get("ReturnUrl", ""), lang)

    def logon_page(self, user, return_url, lang, failed=False):
        t = PAGE_TITLES[lang]
        e = html.escape
        note = '<p class="error">The e-mail address or the password is incorrect.</p>' if failed else ""
        self.send_html(200, f"""<!DOCTYPE html>
<html lang="{lang}"><head><meta charset="utf-8"><title>{e(t['logon'])}</title>
<meta name="sim-page" content="logon"></head>
<body><h1>{e(t['logon'])}</h1>{note}
<form method="post" action="{LOGON_PATH}">
<label>{e(t['user'])} <input type="text" name="user" value="{e(user)}"></label>
<label>{e(t['password'])} <input type="password" name="password" value=""></label>
<input type="hidden" name="ReturnUrl" value="{e(return_url)}">
<input type="submit" value="{e(t['logon'])}">
</form></body></html>
""")

    def session(self):
        cookies = self.headers.get("Cookie", "")
        for part in cookies.split(";"):
            name, _, value = part.strip().partition("=")
            if name == "SimSession":
                with self.sim.state.lock:
                    s = self.sim.state.sessions.get(value)
                    return dict(s) if s else None
        return None

    def route_page(self, method, path):
        s = self.session()
        if s is None:
            return_url = "~" + path + ("?" + self.raw_query if self.raw_query else "")
            return self.redirect(self.logon_location("", return_url))
        page = PAGES[path]
        t = PAGE_TITLES[s["lang"]]
        e = html.escape
        with self.sim.state.lock:
            acc = self.sim.state.accounts.get(s["user"])
            items = [dict(i) for i in acc["items"].get(page, [])] if acc and page in KINDS else []
        rows = "".join("<li>" + e(" / ".join(i.values())) + "</li>" for i in items)
        kind_type = self.query.get("type", "")
        self.send_html(200, f"""<!DOCTYPE html>
<html lang="{s['lang']}"><head><meta charset="utf-8"><title>{e(t[page])}</title>
<meta name="sim-page" content="{page}"><meta name="sim-account" content="{e(s['user'])}">
<meta name="sim-lang" content="{s['lang']}"><meta name="sim-type" content="{e(kind_type)}"></head>
<body><h1>{e(t[page])}</h1><p>{e(t['signed'])} {e(s['user'])}</p><ul>{rows}</ul></body></html>
""")

    # -- fault modes ---------------------------------------------------------
    def serve_fault(self, path, fault):
        mode = fault["mode"]
        stop = self.sim.stop_event
        if mode == "refuse":
            # Reset the connection before any answer (an RST, as a refused connect gives).
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
            self.connection.close()
            return
        if mode == "status":
            return self.send_body(int(fault.get("status", 500)), "text/xml; charset=utf-8", self.answer_bytes(path))
        if mode == "html":
            return self.send_html(200, "<!DOCTYPE html><html><body><h1>Sign in</h1><form></form></body></html>")
        if mode == "appxml":
            return self.send_body(200, "application/xml", self.answer_bytes(path))
        if mode == "custom":
            body = base64.b64decode(fault.get("body_b64", "")) if "body_b64" in fault else \
                str(fault.get("body", "")).encode("utf-8")
            return self.send_body(int(fault.get("status", 200)), fault.get("content_type"), body)
        if mode == "cookie":
            return self.send_body(200, "text/xml; charset=utf-8", self.answer_bytes(path),
                                  [("Set-Cookie", f"SimTrack={secrets.token_hex(8)}; Path=/")])
        if mode == "redirect":
            location = fault.get("location") or (REDIRECTED_PREFIX + self.path)
            return self.redirect(location)
        if mode == "badutf8":
            return self.send_xml(insert_before_last_end_tag(self.answer_bytes(path), b"\xff\xc3(\xe2\x82"))
        if mode == "malformed":
            return self.send_xml(self.answer_bytes(path) + b"</unmatched>")
        if mode == "nul":
            return self.send_xml(insert_before_last_end_tag(self.answer_bytes(path), b"\0dropped"))
        if mode == "delay":
            if stop.wait(float(fault.get("seconds", 30))):
                return
            return self.send_xml(self.answer_bytes(path))
        if mode == "hold":
            end = time.monotonic() + float(fault.get("seconds", 60))
            while not self.sim.release_event.wait(0.05):
                if stop.is_set() or time.monotonic() >= end:
                    return
            return self.send_xml(self.answer_bytes(path))
        body = self.answer_bytes(path)
        if mode in ("trickle", "stall", "short"):
            declared = len(body) + (64 if mode == "short" else 0)
            if mode == "trickle":
                body = body.ljust(int(fault.get("min_bytes", 64)), b" ")
                declared = len(body)
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(declared))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
            if mode == "stall":
                stop.wait(float(fault.get("seconds", 60)))
                return
            if mode == "short":
                self.wfile.write(body)
                self.wfile.flush()
                return
            interval = float(fault.get("interval", 1.0))
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                if stop.wait(interval):
                    return
            return
        if mode == "huge":
            size = int(fault.get("size", 64 * 1024 * 1024))
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            if not fault.get("no_length"):
                self.send_header("Content-Length", str(size))
            self.send_header("Connection", "close")
            self.end_headers()
            head = b'<?xml version="1.0" encoding="utf-8"?><summary>'
            chunk = b" " * 65536
            self.wfile.write(head)
            sent = len(head)
            while sent < size and not stop.is_set():
                n = min(len(chunk), size - sent)
                self.wfile.write(chunk[:n])
                sent += n
            return
        self.send_html(500, f"<html><body>unknown fault mode {html.escape(mode)}</body></html>")

    # -- control routes ------------------------------------------------------
    def control(self, method, path):
        name = path[len("/_sim/"):]
        body = {}
        if method in ("POST", "DELETE"):
            length = int(self.headers.get("Content-Length") or 0)
            raw = self.rfile.read(length) if length else b""
            if raw:
                try:
                    body = json.loads(raw)
                except ValueError:
                    return self.send_json(400, {"error": "the body is not JSON"})
        args = {**self.query, **body}
        try:
            result = self.control_action(method, name, args)
        except (KeyError, ValueError, TypeError) as exc:
            return self.send_json(400, {"error": str(exc)})
        if result is None:
            return self.send_json(404, {"error": f"no control route {method} {path}"})
        if isinstance(result, PlainText):
            return self.send_body(200, "text/plain; charset=utf-8", result.encode("utf-8"))
        if isinstance(result, bytes):
            return self.send_body(200, "application/octet-stream", result)
        self.send_json(200, result)

    def tls_action(self, name, a):
        sim = self.sim
        if sim.tls_folder is None:
            raise KeyError("the simulator serves no HTTPS (start it with --tls DIR)")
        if name == "tls":
            with sim.state.lock:
                counts = {k: dict(v) for k, v in sim.state.tls_connections.items()}
            return {"folder": str(sim.tls_folder), "ca_pem": str(sim.tls_folder / "ca.pem"),
                    "ca_der": str(sim.tls_folder / "ca.der"), "urls": dict(sim.tls_urls), "connections": counts}
        if name == "tls/url":
            return PlainText(sim.tls_urls[str(a["kind"])])
        if name == "tls/ca.der":
            return (sim.tls_folder / "ca.der").read_bytes()
        if name == "tls/connections":
            with sim.state.lock:
                counts = sim.state.tls_connections.get(str(a["kind"]), {})
                return PlainText(str(counts.get(str(a.get("what", "connections")), 0)))
        return None

    def send_json(self, status, obj):
        self.send_body(status, "application/json", json.dumps(obj).encode("utf-8"))

    def control_action(self, method, name, a):
        sim = self.sim
        st = sim.state
        if name == "ping":
            return {"ok": True, "pid": os.getpid()}
        if name == "dropping":
            return PlainText(sim.dropping_url)
        if name == "stop" and method == "POST":
            threading.Timer(0.05, sim.stop).start()
            return {"ok": True}
        if name == "release" and method == "POST":
            sim.release_event.set()
            return {"ok": True}
        if name == "demo/tick" and method == "POST":
            return {"ok": sim.demo_tick()}
        if name.startswith("tls"):
            return self.tls_action(name, a)
        with st.lock:
            if name == "reset" and method == "POST":
                st.reset()
                if sim.demo_user:
                    st.add_account(sim.demo_user, sim.demo_password)
                return {"ok": True}
            if name == "accounts":
                if method == "POST":
                    st.add_account(str(a["user"]), str(a["password"]))
                    return {"ok": True}
                if method == "DELETE":
                    return {"ok": st.accounts.pop(str(a["user"]), None) is not None}
                return {"accounts": {u: {"password": acc["password"]} for u, acc in st.accounts.items()}}
            if name == "items":
                if method == "POST":
                    return {"item": st.add_item(str(a["user"]), str(a["kind"]), a.get("fields") or {})}
                if method == "DELETE":
                    removed = st.remove_items(str(a["user"]), a.get("kind"), a.get("id"))
                    return {"removed": removed}
                acc = st.accounts[str(a["user"])]
                return {"items": acc["items"]}
            if name == "update" and method == "POST":
                if a.get("clear"):
                    st.update = None
                else:
                    st.update = {f: a.get(f) for f in ("version", "download", "message")}
                return {"ok": True}
            if name == "fault":
                if method == "POST":
                    route = str(a["route"])
                    if route not in set(ROUTES.values()):
                        raise ValueError(f"unknown route {route!r}")
                    mode = a.get("mode")
                    if mode in (None, "", "none"):
                        st.faults.pop(route, None)
                    elif mode not in FAULT_MODES:
                        raise ValueError(f"unknown fault mode {mode!r}")
                    else:
                        if mode == "hold":
                            sim.release_event.clear()
                        fault = {k: v for k, v in a.items() if k not in ("route",)}
                        fault["count"] = int(a["count"]) if a.get("count") is not None else None
                        st.faults[route] = fault
                    return {"ok": True}
                if method == "DELETE":
                    st.faults.clear()
                    return {"ok": True}
                return {"faults": st.faults}
            if name == "log":
                if method == "DELETE":
                    st.log.clear()
                    return {"ok": True}
                since = int(a.get("since", 0))
                return {"log": [e for e in st.log if e["seq"] > since]}
            if name == "keys":
                return {"keys": dict(st.keys)}
            if name == "last":
                # One field of the latest matching request as plain text, for clients without JSON.
                route = a.get("route")
                entries = [e for e in st.log if not route or e["route"] == route]
                if not entries:
                    raise KeyError("no such request in the log")
                field = str(a.get("field", "target"))
                value = entries[-1]["headers"].get(field[7:]) if field.startswith("header:") else entries[-1][field]
                return PlainText("" if value is None else str(value))
        return None


class PlainText(str):
    pass


def insert_before_last_end_tag(body, extra):
    i = body.rfind(b"</")
    return body[:i] + extra + body[i:] if i >= 0 else body + extra


# -- process ----------------------------------------------------------------

def reserve_dead_port():
    """A port bound but never listening: connecting to it is refused for as long as we live."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    return s


def reserve_dropping_port():
    """A port that never answers a connection attempt, as one behind a firewall
    that drops packets: its queue of connections waiting to be accepted is full
    (one, never accepted), so the system drops every further connection request."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    filler = socket.create_connection(listener.getsockname(), timeout=5)
    return listener, filler


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--settings", default=None, help="build_settings.json of the build (key and IV)")
    p.add_argument("--port", type=int, default=0, help="port of the web access (0: a free one)")
    p.add_argument("--update-port", type=int, default=None, help="also serve on this port (the update host)")
    p.add_argument("--tls", default=None, metavar="DIR",
                   help="make a test certificate authority in DIR and also serve HTTPS, one port per certificate kind")
    p.add_argument("--demo", action="store_true", help="demo account with new items every minute")
    p.add_argument("--demo-user", default="demo@veltaro.example")
    p.add_argument("--demo-password", default="demo1234")
    p.add_argument("--demo-interval", type=float, default=60.0)
    p.add_argument("--demo-version", type=int, default=None,
                   help="the update host announces this version (the demo program's own: nothing new)")
    p.add_argument("--max-seconds", type=float, default=0, help="stop after this long (0: no limit)")
    args = p.parse_args(argv)

    settings = load_settings(args.settings or default_settings_path())
    cipher = WireCipher(settings["cipher_key"], settings["cipher_iv"])
    sim = Simulator(cipher, args.demo_user if args.demo else None, args.demo_password)
    if args.demo_version is not None:
        sim.state.update = {"version": str(args.demo_version), "download": "http://127.0.0.1/setup.exe",
                            "message": "This is the newest version."}

    try:
        sim.servers.append(SimServer(("127.0.0.1", args.port), sim))
        if args.update_port:
            sim.servers.append(SimServer(("127.0.0.1", args.update_port), sim))
        if args.tls:
            sim.tls_folder = test_pki.make_test_pki(args.tls)
            for kind in test_pki.KINDS:
                srv = TlsSimServer(("127.0.0.1", 0), sim, kind, sim.tls_folder / f"{kind}.pem",
                                   sim.tls_folder / f"{kind}.key")
                sim.servers.append(srv)
                sim.tls_urls[kind] = f"https://{test_pki.HOST}:{srv.server_address[1]}"
    except (OSError, RuntimeError) as exc:
        print(f"webaccess-sim: cannot listen: {exc}", file=sys.stderr, flush=True)
        for srv in sim.servers:
            srv.server_close()
        return 2
    dead = reserve_dead_port()
    dropping = reserve_dropping_port()
    sim.dropping_url = f"http://127.0.0.1:{dropping[0].getsockname()[1]}"

    signal.signal(signal.SIGTERM, lambda *_: sim.stop())
    signal.signal(signal.SIGINT, lambda *_: sim.stop())
    threads = [threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
               for srv in sim.servers]
    for t in threads:
        t.start()

    base = f"http://127.0.0.1:{sim.servers[0].server_address[1]}"
    print(f"READY {base} http://127.0.0.1:{dead.getsockname()[1]}", flush=True)

    parent = os.getppid()
    started = time.monotonic()
    next_tick = started if args.demo else None
    while not sim.stop_event.wait(0.25):
        if os.getppid() != parent:
            break  # the test or script that started us has ended
        now = time.monotonic()
        if args.max_seconds and now - started > args.max_seconds:
            break
        if next_tick is not None and now >= next_tick:
            sim.demo_tick()
            next_tick = now + args.demo_interval
    sim.stop()
    for t in threads:
        t.join(5)
    for srv in sim.servers:
        srv.server_close()
    dead.close()
    for s in dropping:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
