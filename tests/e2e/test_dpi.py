"""At 150 % and 200 % (144 and 192 DPI, Wine's "LogPixels"): the popup is
200 x 141 pixels scaled (300 x 212 at 150 %) and sits on the taskbar, its skin
drawn for that scale pixel for pixel, its text whole in the larger font, its
close box as large as drawn; the notification area shows the icon's picture
of the small-icon size (24 pixels at 150 %), in its normal and failing look."""

import pytest

import uitexts
from harness import (ID_CHECK_NOW, ID_NEW_NOTIFICATION, SOURCE_DIR, WineDesktop, seed, shown_popup, start_with_sheet,
                     summaries, tray_icon_shows, wait_hidden, wait_until)

USER, PASSWORD = "kim@corp.example", "Pa55word!"
WM_DISPLAYCHANGE, WM_SETTINGCHANGE, WM_DPICHANGED, SPI_SETWORKAREA = 0x007E, 0x001A, 0x02E0, 0x002F


class Scale:
    """The popup's numbers and the skin and icon size at one DPI."""

    def __init__(self, dpi):
        self.dpi = dpi
        self.width, self.height = self(200), self(141)
        self.close_box = self(21)
        self.text_rect = (self(10), self(30), self.width - self(10), self.height - self(10))
        self.font_lines = (self(10), self(18))  # a line of the 11-point font, ascenders to descenders
        self.skin = {144: "skin150.bmp", 192: "skin200.bmp"}[dpi]
        self.icon = self(16)

    def __call__(self, value):
        return (value * self.dpi + 48) // 96


@pytest.fixture(scope="module")
def desktops():
    """One desktop per (language, DPI), made when first asked for."""
    made = {}

    def get(lang, dpi):
        if (lang, dpi) not in made:
            desk = WineDesktop(lang, prefix=f"e2e-dpi{dpi}-{lang}", copy_of=f"e2e-{lang}")
            made[(lang, dpi)] = desk
            desk.set_reg(r"HKCU\Control Panel\Desktop", "LogPixels", dpi)
            # Read when the wineserver starts.
            desk.kill_all()
            desk._start_shell()
        desk = made[(lang, dpi)]
        desk.settle()
        return desk

    try:
        yield get
    finally:
        for desk in made.values():
            desk.close()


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


def popup_out(desk, scale):
    """The popup fully out at its scaled size, sitting on the taskbar, with its picture."""
    tb_left, tb_top, tb_right, tb_bottom = desk.wait_window("Shell_TrayWnd")["rect"]
    assert tb_bottom - tb_top > 20, f"the desktop is at {scale.dpi} DPI: its taskbar is taller than at 96"

    def full():
        p = shown_popup(desk)
        return p if p and (p["rect"][2] - p["rect"][0], p["rect"][3] - p["rect"][1]) == (scale.width, scale.height) \
            else None

    popup = wait_until(full, timeout=60, what="the popup fully out")
    assert popup["rect"] == [tb_right - scale.width, tb_top - scale.height, tb_right, tb_top]
    desk.move_pointer(640, 300)
    return popup, desk.pixels(popup["rect"])


def assert_whole_lines(px, scale, count):
    """count lines of text in the scaled font, each whole inside the text's
    rectangle: none cut at an edge."""
    left, top, right, bottom = scale.text_rect
    lines = ink_lines(px, scale.text_rect)
    assert len(lines) == count, lines
    low, high = scale.font_lines
    for line_top, line_bottom, line_left, line_right in lines:
        assert low <= line_bottom - line_top <= high + scale(8), lines
        assert left <= line_left and line_right <= right and top <= line_top and line_bottom < bottom, lines


def assert_skin(px, scale):
    """The skin drawn for the scale, pixel for pixel (a stretched one blurs
    its band and close box); the text covers part of the rest."""
    skin = bmp_rows(scale.skin)
    assert (len(skin[0]), len(skin)) == (scale.width, scale.height)
    for y in list(range(scale.close_box)) + [scale.height - 1]:
        assert px[y] == skin[y], f"row {y}"


@pytest.mark.parametrize("dpi", [144, 192])
def test_the_popup_and_the_icon_are_drawn_for_the_scale(desktops, sim, dpi):
    desktop, scale = desktops("en", dpi), Scale(dpi)
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="Lee Minho", subject="Lunch")
    seed(desktop, sim, [(USER, PASSWORD, True)])
    proc, sheet = start_with_sheet(desktop)
    desktop.screenshot(f"dpi{dpi}-0-sheet")

    popup, px = popup_out(desktop, scale)
    assert popup["text"] == f"[{USER}]\nA new mail has arrived from Lee Minho."
    desktop.screenshot(f"dpi{dpi}-1-popup")
    assert_skin(px, scale)
    # The address, and the text broken once.
    assert_whole_lines(px, scale, 3)
    # The close box is as large as drawn: a click outside its 96-DPI size closes.
    left, top, right, bottom = popup["rect"]
    desktop.click(right - scale.close_box + 4, top + scale.close_box - 4)
    wait_hidden(desktop)

    # The notification area shows the pictures drawn for its size, unscaled.
    desktop.move_pointer(640, 300)
    wait_until(lambda: tray_icon_shows(desktop, "app.ico", scale.icon), timeout=30, what="the icon at rest")
    assert not tray_icon_shows(desktop, "failing.ico", scale.icon)
    asked = len(summaries(sim))
    sim.set_fault("summary", "status", status=500)
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: len(summaries(sim)) > asked, timeout=30, what="the second check")
    wait_until(lambda: tray_icon_shows(desktop, "failing.ico", scale.icon), timeout=30, what="the failing look")
    desktop.screenshot(f"dpi{dpi}-2-failing-icon")

    # The system's messages of a display, DPI or setting change while it
    # runs (the DPI itself stays: Wine reads it as the desktop starts): the
    # icon keeps the picture of its size, and the next popup is drawn for
    # the scale.
    for msg, wparam in ((WM_DISPLAYCHANGE, 32), (WM_SETTINGCHANGE, SPI_SETWORKAREA), (WM_DPICHANGED, dpi << 16 | dpi)):
        assert desktop.ctl("sendprogram", "DeVoviza.exe", msg, wparam, 0), "no window of the program"
    sim.clear_fault("summary")
    desktop.command(sheet["hwnd"], ID_CHECK_NOW)
    wait_until(lambda: tray_icon_shows(desktop, "app.ico", scale.icon), timeout=30, what="the icon back at rest")

    # With one account the counts come in the popup: five lines, all whole.
    desktop.command(sheet["hwnd"], ID_NEW_NOTIFICATION)
    popup, px = popup_out(desktop, scale)
    assert popup["text"].count("\n") == 4, popup["text"]
    desktop.screenshot(f"dpi{dpi}-3-counts-popup")
    assert_whole_lines(px, scale, 5)
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")


@pytest.mark.parametrize("dpi", [144, 192])
def test_the_korean_popup_at_the_scale_shows_its_text_whole(desktops, sim, dpi):
    desktop, scale = desktops("ko", dpi), Scale(dpi)
    sim.add_account(USER, PASSWORD)
    sim.add_item(USER, "mail", from_="이민호", subject="점심")
    seed(desktop, sim, [(USER, PASSWORD, True)], lang="ko")
    proc, sheet = start_with_sheet(desktop)
    popup, px = popup_out(desktop, scale)
    assert popup["text"] == uitexts.string("ko", "IDS_MAIL_ONE") % (USER, "이민호")
    desktop.screenshot(f"dpi{dpi}-4-popup-ko")
    assert_skin(px, scale)
    # The address, and the Korean text broken once.
    assert_whole_lines(px, scale, 3)
    assert desktop.set_event(r"Local\VeltaroNotifier")
    wait_until(lambda: proc.poll() is not None, timeout=60, what="program exit")
