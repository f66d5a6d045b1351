"""The demo as the README gives it: `scripts/run.sh --prefill` with no display
set starts everything on a screen of its own, says where its screenshots go,
and announces a new mail, appointment, article and approval document within
two minutes; its update check finds the demo's own version, not a 404."""
import os
import re
import signal
import subprocess
import time

from harness import BUILD_DIR, SOURCE_DIR, wait_until

USER = "demo@veltaro.example"
KINDS = {"mail", "appointment", "article", "approval"}


def test_the_prefilled_demo_announces_every_kind_within_two_minutes():
    data = (BUILD_DIR / "wine" / "demo-en" / "drive_c" / "users" / os.environ.get("USER", "root") / "AppData" /
            "Local" / "ORVEX" / "Veltaro7 Notifier")
    log = data / "DeVoviza.log"
    for old in (log, data / "DeVoviza.log.1"):
        old.unlink(missing_ok=True)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    out = BUILD_DIR / "demo-run.out"
    with open(out, "wb") as sink:
        demo = subprocess.Popen([str(SOURCE_DIR / "scripts" / "run.sh"), "--prefill"], cwd=SOURCE_DIR, env=env,
                                stdin=subprocess.DEVNULL, stdout=sink, stderr=subprocess.STDOUT,
                                start_new_session=True)
    try:
        printed = wait_until(lambda: "screenshots every 5 s" in (t := out.read_text(errors="replace")) and t,
                             timeout=120, what="the demo's message")
        assert "http://127.0.0.1:8490" in printed and USER in printed
        screen = re.search(r"screenshots every 5 s in (\S+)", printed).group(1)

        def shown():
            text = log.read_text(encoding="utf-8", errors="replace") if log.exists() else ""
            return {m.group(1) for m in re.finditer(rf"Notification shown for {re.escape(USER)}: (\w+),", text)}

        # The demo adds one item of each kind a minute after its start; the program checks every minute.
        wait_until(lambda: shown() >= KINDS, timeout=150, interval=2, what="every kind announced")
        assert os.path.getsize(screen) > 0
        text = log.read_text(encoding="utf-8", errors="replace")
        assert "status 404" not in text, text
    finally:
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGINT)  # its own cleanup stops Wine, the simulator and the display
            try:
                demo.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(demo.pid, signal.SIGKILL)
                demo.wait()
    assert "demo stopped" in out.read_text(errors="replace")
