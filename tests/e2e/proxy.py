"""An HTTP proxy of the tests on 127.0.0.1, for the program to reach the
simulator through: it forwards GET requests in absolute form to servers on
127.0.0.1 only and records each request's path, or, given a realm, answers
every request with 407 and a Basic sign-in challenge, as a company proxy does
to a user it does not know yet. Bounded: it serves at most MAX_REQUESTS."""
import http.client
import http.server
import threading
import urllib.parse

MAX_REQUESTS = 500
PROXY_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


class CorpProxy:
    def __init__(self, realm=None):
        self.realm = realm
        self.requests = []  # (path, whether it carried a Proxy-Authorization)
        self._lock = threading.Lock()
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def do_GET(self):
                target = urllib.parse.urlsplit(self.path)
                with proxy._lock:
                    proxy.requests.append((target.path, "Proxy-Authorization" in self.headers))
                    over = len(proxy.requests) > MAX_REQUESTS
                if over:
                    return self._answer(503, "text/plain", b"too many requests")
                if proxy.realm is not None:
                    page = b"<html><body>Proxy sign-in required</body></html>"
                    return self._answer(407, "text/html", page,
                                        {"Proxy-Authenticate": f'Basic realm="{proxy.realm}"'})
                if target.scheme != "http" or target.hostname not in ("127.0.0.1", "localhost"):
                    return self._answer(502, "text/plain", b"only 127.0.0.1 here")
                conn = http.client.HTTPConnection("127.0.0.1", target.port or 80, timeout=30)
                try:
                    conn.request("GET", urllib.parse.urlunsplit(("", "", target.path, target.query, "")))
                    answer = conn.getresponse()
                    body = answer.read()
                    extra = {k: v for k, v in answer.getheaders() if k.lower() in ("location", "set-cookie")}
                    self._answer(answer.status, answer.getheader("Content-Type", "text/plain"), body, extra)
                finally:
                    conn.close()

            def _answer(self, status, content_type, body, extra=None):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                for name, value in (extra or {}).items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def paths(self):
        with self._lock:
            return [path for path, _ in self.requests]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def use_proxy(desk, proxy):
    """The prefix's Internet settings name the proxy, as a company's would."""
    desk.set_reg(PROXY_KEY, "ProxyServer", f"127.0.0.1:{proxy.port}")
    desk.set_reg(PROXY_KEY, "ProxyEnable", 1)


def no_proxy(desk):
    desk.set_reg(PROXY_KEY, "ProxyEnable", 0)
