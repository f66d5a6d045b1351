"""pytest fixtures of the scenarios: an English or Korean Wine desktop with a
clean program state, and a screenshot attached to every failed scenario.

Each scenario file gets a Wine prefix of its own per language, named after the
file (so files run side by side), and one desktop per language that its
scenarios share: between them the desktop settles (the program ended through
its quit event, clean registry key and data folder)."""
import sys
from pathlib import Path

import pytest

from alarm import SoundOpens
from browser import RecordingBrowsers
from harness import SOURCE_DIR, WineDesktop

sys.path.insert(0, str(SOURCE_DIR / "tools" / "webaccess-sim"))
from simclient import Simulator  # noqa: E402


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed:
        for name in ("desktop", "desktop_ko"):
            desk = item.funcargs.get(name)
            if desk is not None:
                path = desk.screenshot(f"FAILED-{item.name}")
                report.sections.append(("screenshot", str(path)))
                report.sections.append(("processes and windows", desk.state_report()))


def _shared_desktop(request, lang):
    stem = Path(request.module.__file__).stem.removeprefix("test_")
    desk = WineDesktop(lang, prefix=f"e2e-{stem}-{lang}", copy_of=f"e2e-{lang}")
    try:
        yield desk
    finally:
        desk.close()


@pytest.fixture(scope="module")
def _desktop_en(request):
    yield from _shared_desktop(request, "en")


@pytest.fixture(scope="module")
def _desktop_ko(request):
    yield from _shared_desktop(request, "ko")


@pytest.fixture
def desktop(_desktop_en):
    """English interface, clean registry key and data folder."""
    _desktop_en.settle()
    yield _desktop_en


@pytest.fixture
def desktop_ko(_desktop_ko):
    """Korean interface (LANG=ko_KR.UTF-8), clean registry key and data folder."""
    _desktop_ko.settle()
    yield _desktop_ko


@pytest.fixture(params=["en", "ko"])
def desk(request):
    """The desktop of the language under test, for scenarios run in both."""
    return request.getfixturevalue("desktop" if request.param == "en" else "desktop_ko")


@pytest.fixture
def sim():
    """A web access simulator of the scenario's own on a free port."""
    with Simulator(port=0) as s:
        yield s


@pytest.fixture
def browsers(request, tmp_path):
    """Recording browsers installed on the desktop the scenario uses."""
    desk = request.getfixturevalue("desk" if "desk" in request.fixturenames else "desktop")
    b = RecordingBrowsers(desk, tmp_path / "browsers")
    yield b
    b.uninstall()


@pytest.fixture
def sound():
    """The program's alarm sound, silent, with its opens counted."""
    s = SoundOpens()
    yield s
    s.close()
