"""Recording browsers for the scenarios.

RecordingBrowsers(desk, folder) installs into a harness prefix:
  - browser_recorder.exe of the build as HKCU "App Paths\\chrome.exe", so the
    "Chrome" choice starts it; it appends what it was given to a JSON-lines log
    named by DEVOVIZA_BROWSER_LOG (set in the desktop's environment, which
    programs started afterwards inherit);
  - a Unix script of its own as Wine's browser (HKCU\\Software\\Wine\\WineBrowser
    "Browsers"), which the system handler (winebrowser) runs for http
    addresses; the log path is written into the script, since the environment
    of a Windows process does not reach the Unix programs winebrowser starts.
program_addresses() and system_addresses() read what each has recorded;
wait_program(n) / wait_system(n) poll until there are at least n.
uninstall() removes both registrations.
"""
import json
import stat
from pathlib import Path

from harness import BIN_DIR, wait_until, windows_path  # noqa: F401 (windows_path is used by scenarios)

APP_PATHS_CHROME = r"HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\chrome.exe"
WINE_BROWSER = r"HKCU\Software\Wine\WineBrowser"


class RecordingBrowsers:
    def __init__(self, desk, folder):
        self.desk = desk
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.program_log = self.folder / "program-browser.jsonl"
        self.system_log = self.folder / "system-browser.txt"
        self.script = self.folder / "record-system-browser.sh"
        for f in (self.program_log, self.system_log):
            f.unlink(missing_ok=True)
        self.script.write_text(
            "#!/bin/sh\n"
            "# Records the addresses Wine's system handler is asked to open.\n"
            f"for address in \"$@\"; do printf '%s\\n' \"$address\" >>'{self.system_log}'; done\n")
        self.script.chmod(self.script.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        desk.env["DEVOVIZA_BROWSER_LOG"] = windows_path(self.program_log)
        recorder = windows_path(BIN_DIR / "browser_recorder.exe")
        desk.set_reg(APP_PATHS_CHROME, None, recorder)
        desk.set_reg(WINE_BROWSER, "Browsers", str(self.script))

    def uninstall(self):
        self.desk.ctl("regdelete", APP_PATHS_CHROME)
        self.desk.ctl("regdelete", WINE_BROWSER, "Browsers")

    def clear(self):
        for f in (self.program_log, self.system_log):
            f.unlink(missing_ok=True)

    def program_addresses(self):
        """The argument lists the browser program was started with, oldest first."""
        if not self.program_log.exists():
            return []
        lines = self.program_log.read_text(encoding="utf-8").splitlines()
        return [json.loads(line)["args"] for line in lines if line.strip()]

    def system_addresses(self):
        if not self.system_log.exists():
            return []
        return [line for line in self.system_log.read_text(encoding="utf-8").splitlines() if line]

    def wait_program(self, count=1, timeout=30):
        return wait_until(lambda: len(self.program_addresses()) >= count and self.program_addresses(),
                          timeout=timeout, what=f"{count} address(es) in the recording browser program")

    def wait_system(self, count=1, timeout=30):
        return wait_until(lambda: len(self.system_addresses()) >= count and self.system_addresses(),
                          timeout=timeout, what=f"{count} address(es) in the system browser")
