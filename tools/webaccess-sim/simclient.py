"""Python client of the web access simulator (webaccess_sim.py), for tests and scripts.

    import sys; sys.path.insert(0, "<source>/tools/webaccess-sim")
    from simclient import Simulator, SimControl

Simulator(settings=None, port=0, update_port=None, demo=False, max_seconds=3600, tls=False)
    Starts the simulator as a child process on 127.0.0.1 (port 0: a free one)
    and waits until it accepts connections. settings is the build's
    build_settings.json (default: $DEVOVIZA_BUILD_DIR/build_settings.json, else
    build/windows). update_port also serves everything on that fixed port (the
    build's update host). tls also serves HTTPS with a test certificate
    authority made for this run (see test_pki.py). Use as a context manager or
    call stop().
    .url        base address, "http://127.0.0.1:PORT" (an account's web access)
    .dead_url   an address on which connecting is refused while the simulator runs
    .dropping_url  an address on which connecting never gets an answer (as when a
                firewall drops the packets)
    .update_url base address on update_port, or None
    .tls_urls   with tls: {certificate kind: "https://localhost:PORT"} for the kinds
                good, expired, wrongname, selfsigned, untrusted (test_pki.KINDS)
    .ca_pem, .ca_der  with tls: the files of the test authority (only "good" chains to it)
    .stop()     ends the process and removes the certificates; afterwards no
                port of it is bound. Idempotent.

SimControl(url)  the same control methods for a simulator started elsewhere
    (e.g. by scripts/with-sim, which exports DEVOVIZA_SIM_URL). Simulator is one.

Control methods (all raise SimError on a refused control request):
    add_account(user, password)             add or replace (password changes)
    remove_account(user)                    -> True if it existed
    accounts()                              -> {user: {"password": ...}}
    add_item(user, kind, **fields)          kind: "mail" | "calendar" | "board" | "approval";
                                            fields (all optional, defaults filled in; a field
                                            named "from" is passed as from_=...):
                                              mail: id, from, subject      calendar: id, subject
                                              board: bid, btid, bname, writer
                                              approval: apdid, appid, subject, drafter
                                            -> the stored item (dict of texts)
    remove_items(user, kind=None, id=None)  id None: all of kind (kind None: every kind);
                                            board/approval ids are "bid:btid"/"apdid:appid"
                                            -> number removed
    items(user)                             -> {kind: [item, ...]}
    set_update(version, download=None, message=None)   the update document; None leaves
                                            that child out
    clear_update()                          the update route answers 404 again
    set_fault(route, mode, count=None, **options)
        route: "summary" | "key" | "redirect" | "logon" | "update" | "page"
        count: apply to the next count requests only (None: until cleared)
        mode and options:
          refuse     the connection is reset before any answer
          status     status=500: that status with the normal XML body
          html       200 text/html page          appxml    200 application/xml, normal body
          delay      seconds=30 before the headers, then the normal answer
          hold       the normal answer once release() is called (at most seconds=60; closed then)
          trickle    normal answer (padded to min_bytes=64) one byte per interval=1.0 s
          stall      headers, then nothing for seconds=60
          short      body 64 bytes short of its Content-Length, then close
          huge       size=64 MiB body of text/xml (Content-Length set unless no_length=True)
          badutf8    invalid UTF-8 bytes b"\\xff\\xc3(\\xe2\\x82" before the last end tag
          malformed  normal answer followed by an end tag that matches nothing
          nul        b"\\0dropped" before the last end tag
          redirect   302 to location= (default: the same request under /_sim/redirected,
                     which answers normally; /_sim/bounce?to=ADDRESS, logged like a
                     request, answers 302 to ADDRESS, for chains across listeners)
          custom     status=200, content_type=None (no header), body= (text) or body_b64=
          cookie     the normal answer with a new "Set-Cookie: SimTrack=...; Path=/" each time
    clear_fault(route)  /  clear_faults()
    log(since=0, route=None, path=None)     requests received, oldest first; each a dict with
                                            seq, method, path, route, query (dict), raw_query,
                                            target, user_agent, headers, via_redirect,
                                            auth_plain (decrypted "auth" or None), time,
                                            scheme ("http" or "https"), tls_kind (the
                                            certificate kind of an HTTPS listener, else None)
    clear_log()
    keys()                                  -> {key: used?} of the one-time keys handed out
    last(route=None, field="target")        one field of the latest request as text (also
                                            "header:<Name>"); GET /_sim/last answers text/plain
    reset()                                 accounts, items, keys, sessions, update, faults, log
    demo_tick()                             one new item of each kind for the demo account
    tls()                                   with HTTPS: {"urls": {kind: url}, "ca_pem", "ca_der",
                                            "folder", "connections": {kind: {"connections": n,
                                            "handshake_failures": n}}} (counts since reset)
    encrypt(text) / decrypt(hex)            the wire cipher under the build's key and IV
    wait_for_log(predicate, timeout)        polls the log until an entry matches; returns it
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from webaccess_sim import WireCipher, default_settings_path, load_settings  # noqa: E402


class SimError(RuntimeError):
    pass


class SimControl:
    def __init__(self, url, settings=None):
        self.url = url.rstrip("/")
        self._settings_path = Path(settings) if settings else default_settings_path()
        self._cipher = None

    # -- transport -----------------------------------------------------------
    def _call(self, method, name, body=None, query=None):
        target = f"{self.url}/_sim/{name}"
        if query:
            target += "?" + urllib.parse.urlencode(query)
        data = json.dumps(body).encode("utf-8") if body is not None else None
        req = urllib.request.Request(target, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=15) as resp:
                return json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as exc:
            raise SimError(f"{method} /_sim/{name}: {exc.code} {exc.read().decode('utf-8', 'replace')}") from None

    # -- accounts and items --------------------------------------------------
    def add_account(self, user, password):
        self._call("POST", "accounts", {"user": user, "password": password})

    def remove_account(self, user):
        return self._call("DELETE", "accounts", {"user": user})["ok"]

    def accounts(self):
        return self._call("GET", "accounts")["accounts"]

    def add_item(self, user, kind, **fields):
        if "from_" in fields:
            fields["from"] = fields.pop("from_")
        return self._call("POST", "items", {"user": user, "kind": kind, "fields": fields})["item"]

    def remove_items(self, user, kind=None, id=None):
        return self._call("DELETE", "items", {"user": user, "kind": kind, "id": id})["removed"]

    def items(self, user):
        return self._call("GET", "items", query={"user": user})["items"]

    # -- update document -----------------------------------------------------
    def set_update(self, version, download=None, message=None):
        self._call("POST", "update", {"version": version, "download": download, "message": message})

    def clear_update(self):
        self._call("POST", "update", {"clear": True})

    # -- faults ----------------------------------------------------------------
    def set_fault(self, route, mode, count=None, **options):
        self._call("POST", "fault", {"route": route, "mode": mode, "count": count, **options})

    def release(self):
        """Lets the answers held by a "hold" fault go."""
        self._call("POST", "release", {})

    def clear_fault(self, route):
        self._call("POST", "fault", {"route": route, "mode": "none"})

    def clear_faults(self):
        self._call("DELETE", "fault")

    # -- HTTPS -----------------------------------------------------------------
    def tls(self):
        return self._call("GET", "tls")

    # -- log, keys, reset, demo ------------------------------------------------
    def log(self, since=0, route=None, path=None):
        entries = self._call("GET", "log", query={"since": since})["log"]
        return [e for e in entries if (route is None or e["route"] == route) and (path is None or e["path"] == path)]

    def clear_log(self):
        self._call("DELETE", "log")

    def wait_for_log(self, predicate, timeout=30.0, interval=0.1):
        deadline = time.monotonic() + timeout
        while True:
            for entry in self.log():
                if predicate(entry):
                    return entry
            if time.monotonic() >= deadline:
                raise TimeoutError(f"no matching request within {timeout}s")
            time.sleep(interval)

    def keys(self):
        return self._call("GET", "keys")["keys"]

    def last(self, route=None, field="target"):
        q = {"field": field, **({"route": route} if route else {})}
        target = f"{self.url}/_sim/last?" + urllib.parse.urlencode(q)
        try:
            with urllib.request.urlopen(target, timeout=15) as resp:
                return resp.read().decode("utf-8")
        except urllib.error.HTTPError as exc:
            raise SimError(f"GET /_sim/last: {exc.code}") from None

    def reset(self):
        self._call("POST", "reset")

    def demo_tick(self):
        return self._call("POST", "demo/tick")["ok"]

    # -- wire cipher -------------------------------------------------------------
    @property
    def cipher(self):
        if self._cipher is None:
            s = load_settings(self._settings_path)
            self._cipher = WireCipher(s["cipher_key"], s["cipher_iv"])
        return self._cipher

    def encrypt(self, text):
        return self.cipher.encrypt_hex(text)

    def decrypt(self, hex_text):
        return self.cipher.decrypt_hex(hex_text)


class Simulator(SimControl):
    def __init__(self, settings=None, port=0, update_port=None, demo=False, max_seconds=3600, extra_args=(),
                 tls=False):
        settings = Path(settings) if settings else default_settings_path()
        self._proc = None
        self._tls_folder = tempfile.mkdtemp(prefix="devoviza-tls-") if tls else None
        cmd = ["/usr/bin/python3", str(HERE / "webaccess_sim.py"), "--settings", str(settings), "--port", str(port)]
        if tls:
            cmd += ["--tls", self._tls_folder]
        if update_port:
            cmd += ["--update-port", str(update_port)]
        if demo:
            cmd.append("--demo")
        if max_seconds:
            cmd += ["--max-seconds", str(max_seconds)]
        cmd += list(extra_args)
        self._proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      text=True)
        line = self._proc.stdout.readline()  # the simulator prints READY or exits
        if not line.startswith("READY "):
            self.stop()
            raise SimError(f"simulator did not start (see its error output): {line.strip()}")
        _, url, dead = line.split()
        super().__init__(url, settings)
        self.dead_url = dead
        with urllib.request.urlopen(f"{url}/_sim/dropping", timeout=15) as resp:
            self.dropping_url = resp.read().decode("utf-8")
        self.update_url = f"http://127.0.0.1:{update_port}" if update_port else None
        self.pid = self._proc.pid
        self.tls_urls, self.ca_pem, self.ca_der = {}, None, None
        if tls:
            info = self.tls()
            self.tls_urls, self.ca_pem, self.ca_der = info["urls"], Path(info["ca_pem"]), Path(info["ca_der"])

    def stop(self):
        proc, self._proc = self._proc, None
        if proc is not None:
            self._end(proc)
        folder, self._tls_folder = self._tls_folder, None
        if folder:
            shutil.rmtree(folder, ignore_errors=True)

    @staticmethod
    def _end(proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(10)
        if proc.stdout:
            proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def __del__(self):
        if getattr(self, "_proc", None) is not None or getattr(self, "_tls_folder", None):
            self.stop()

