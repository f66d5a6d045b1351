"""At 150 % (144 DPI, Wine's "LogPixels"): the popup is 300 x 212 pixels on
the taskbar with its text whole in the larger font and a close box of its
larger size, and the notification area shows the 24-pixel pictures of the
icon, in its normal and its failing look."""
import sys

import pytest

import uitexts
from harness import (ID_CHECK_NOW, ID_NEW_NOTIFICATION, SOURCE_DIR, WineDesktop, seed, shown_popup, start_with_sheet,
                     summaries, tray_icon_shows, wait_hidden, wait_until)

sys.path.insert(0, str(SOURCE_DIR / "tools" / "webaccess-sim"))
from simclient import Simulator  # noqa: E402

DPI = 144
USER, PASSWORD = "kim@corp.example", "Pa55word!"
WIDTH, HEIGHT = 300, 212  # 200 x 141 at 150 %
CLOSE_BOX = 32  # 21 at 150 %
TEXT_RECT = (15, 45, WIDTH - 15, HEIGHT - 15)  # 10, 30, -10, -10 at 150 %


def _desktop_144(lang):
    desk = WineDesktop(lang, prefix=f"e2e-dpi-{lang}", copy_of=f"e2e-{lang}")
    try:
        desk.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", DPI, "/f")
        # Read when the wineserver starts.
        desk.kill_all()
        desk._start_shell()
        yield desk
    finally:
        desk.close()


@pytest.fixture(scope="module")
def _desktop_144_en():
    yield from _desktop_144("en")


@pytest.fixture(scope="module")
def _desktop_144_ko():
    yield from _desktop_144("ko")


@pytest.fixture
def desktop(_desktop_144_en):
    _desktop_144_en.settle()
    yield _desktop_144_en


@pytest.fixture
def desktop_ko(_desktop_144_ko):
    _desktop_144_ko.settle()
    yield _desktop_144_ko


@pytest.fixture
def sim():
    with Simulator(port=0) as s:
        yield s


def bmp_rows(name):
    """The (r, g, b) rows of a 24-bit bitmap in src/res, top row first."""
    import struct
    data = (SOURCE_DIR / "src" / "res" / name).read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    rows = [[tuple(data[offset + y * stride + 3 * x + i] for i in (2, 1, 0)) for x in range(width)]
            for y in range(height)]
    return rows[::-1]


def ink_lines(px, rect):
    """The text's lines in a popup picture: (top, bottom, left, right) of each
    band of rows with dark pixels inside rect, in popup coordinates."""
    left, top, right, bottom = rect
    lines, start = [], None
    for y in range(len(px)):
        xs = [x for x in range(len(px[0])) if max(px[y][x]) < 100 and left - 10 <= x < right + 10]
        inside = top - 10 <= y < bottom + 10 and xs
        if inside and start is None:
            start, xmin, xmax = y, min(xs), max(xs)
        elif inside:
            xmin, xmax = min(xmin, min(xs)), max(xmax, max(xs))
        elif start is not None:
            lines.append((start, y, xmin, xmax + 1))
            start = None
    return lines


def popup_out(desk):
    """The popup fully out at its 150 % size, sitting on the taskbar, with its picture."""
    tb_left, tb_top, tb_right, tb_bottom = desk.wait_window("Shell_TrayWnd")["rect"]
    assert tb_bottom - tb_top > 20, "the desktop is at 144 DPI: its taskbar is taller than at 96"

    def full():
        p = shown_popup(desk)
        return p if p and p["rect"][2] - p["rect"][0] == WIDTH and p["rect"][3] - p["rect"][1] == HEIGHT else None

    popup = wait_until(full, timeout=60, what="the popup fully out")
    assert popup["rect"] == [tb_right - WIDTH, tb_top - HEIGHT, tb_right, tb_top]
    desk.move_pointer(640, 300)
    return popup, desk.pixels(popup["rect"])


def assert_whole_lines(lines, count):
    """count lines of text in the 22-pixel font (about 15 at 96 DPI), each
    whole inside the text's rectangle: none cut at an edge."""
    assert len(lines) == count, lines
    for top, bottom, left, right in lines:
        assert 14 <= bottom - top <= 26, lines
        assert TEXT_RECT[0] <= left and right <= TEXT_RECT[2] and TEXT_RECT[1] <= top and bottom < TEXT_RECT[3], lines


def test_at_150_percent_the_popup_and_the_icon_are_drawn_for_that_size(desktop, sim):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Lee Minho", subject="Lunch")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    desktop.screenshot("dpi144-0-sheet")

    popup, px = popup_out(desktop)
    assert popup["text"] == f"[{USER}]\nA new mail has arrived from Lee Minho."
    desktop.screenshot("dpi144-1-popup")
    # The skin drawn for 150 %, pixel for pixel (a stretched one blurs its
    # band and close box); the text covers part of the rest.
    skin = bmp_rows("skin150.bmp")
    assert (len(skin[0]), len(skin)) == (WIDTH, HEIGHT)
    for y in list(range(CLOSE_BOX)) + [HEIGHT - 1]:
        assert px[y] == skin[y], f"row {y}"
    # The address, and the text broken once.
    assert_whole_lines(ink_lines(px, TEXT_RECT), 3)
    # The close box is as large as drawn: a click just outside its 96-DPI size closes.
    left, top, right, bottom = popup["rect"]
    desktop.click(right - CLOSE_BOX + 4, top + CLOSE_BOX - 4)
    wait_hidden(desktop)

    # The notification area shows the 24-pixel pictures, unscaled.
    desktop.move_pointer(640, 300)
    wait_until(lambda: tray_icon_shows(desktop, "app.ico", 24), timeout=30, what="the 24-pixel icon at rest")
    assert not tray_icon_shows(desktop, "failing.ico", 24)
    asked = len(summaries(sim))
    sim.set_fault("summary", "status", status=500)
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the second check")
    wait_until(lambda: tray_icon_shows(desktop, "failing.ico", 24), timeout=30, what="the failing look")
    desktop.screenshot("dpi144-2-failing-icon")

    # With one account the counts come in the popup: five lines, all whole.
    desktop.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    popup, px = popup_out(desktop)
    assert popup["text"].count("\n") == 4, popup["text"]
    desktop.screenshot("dpi144-3-counts-popup")
    assert_whole_lines(ink_lines(px, TEXT_RECT), 5)
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")


def test_at_150_percent_the_korean_popup_shows_its_text_whole(desktop_ko, sim):
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="이민호", subject="점심")
    seed(desktop_ko, sim, [(USER, PASSWORD, True)], lang="ko")
    proc, sheet = start_with_sheet(desktop_ko)
    popup, px = popup_out(desktop_ko)
    assert popup["text"] == uitexts.string("ko", "IDS_MAIL_ONE") % (USER, "이민호")
    desktop_ko.screenshot("dpi144-4-popup-ko")
    # The address, and the Korean text broken once.
    assert_whole_lines(ink_lines(px, TEXT_RECT), 3)
    assert desktop_ko.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")
