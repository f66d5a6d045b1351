"""pytest fixtures of the scenarios: an English or Korean Wine desktop with a
clean program state, and a screenshot attached to every failed scenario."""
import pytest

from harness import WineDesktop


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


def _desktop(lang):
    desk = WineDesktop(lang)
    desk.reset_state()
    try:
        yield desk
    finally:
        desk.close()


@pytest.fixture
def desktop():
    """English interface, clean registry key and data folder."""
    yield from _desktop("en")


@pytest.fixture
def desktop_ko():
    """Korean interface (LANG=ko_KR.UTF-8), clean registry key and data folder."""
    yield from _desktop("ko")
