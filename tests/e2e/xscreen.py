"""The screen as the X server shows it, read in this process through libX11
(one XGetImage of the root window) instead of an image program started for
each look: the waits that compare pixels look many times a second."""
import ctypes
import ctypes.util
import struct
import zlib

_ZPIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(-1 & 0xFFFFFFFFFFFFFFFF)


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


def _xlib():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XGetImage.restype = ctypes.POINTER(_XImage)
    lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    lib.XFree.argtypes = [ctypes.c_void_p]
    for name in ("XDisplayWidth", "XDisplayHeight"):
        getattr(lib, name).argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XDefaultScreen.argtypes = [ctypes.c_void_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return lib


_lib = None


def rgb(display, rect=None):
    """(width, height, bytes): the rectangle's pixels (the whole screen
    without one), three bytes each, top row first. A connection of its own
    each time: a display may end between two looks."""
    global _lib
    _lib = _lib or _xlib()
    conn = _lib.XOpenDisplay(display.encode())
    if not conn:
        raise RuntimeError(f"cannot open display {display}")
    try:
        if rect is None:
            screen = _lib.XDefaultScreen(conn)
            rect = (0, 0, _lib.XDisplayWidth(conn, screen), _lib.XDisplayHeight(conn, screen))
        left, top, right, bottom = rect
        width, height = right - left, bottom - top
        image = _lib.XGetImage(conn, _lib.XDefaultRootWindow(conn), left, top, width, height, _ALL_PLANES, _ZPIXMAP)
        if not image:
            raise RuntimeError(f"XGetImage {rect} failed on {display}")
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.red_mask != 0xFF0000 or im.blue_mask != 0xFF or im.byte_order != 0:
                raise RuntimeError(f"unexpected screen format: {im.bits_per_pixel} bits, masks "
                                   f"{im.red_mask:x}/{im.green_mask:x}/{im.blue_mask:x}, byte order {im.byte_order}")
            stride = im.bytes_per_line  # read before the image is freed below
            raw = ctypes.string_at(im.data, stride * height)
        finally:
            _lib.XFree(ctypes.cast(image.contents.data, ctypes.c_void_p))
            _lib.XFree(ctypes.cast(image, ctypes.c_void_p))
    finally:
        _lib.XCloseDisplay(conn)
    # Each pixel is B, G, R, unused in memory: keep R, G, B, rows end to end.
    if stride != width * 4:
        raw = b"".join(raw[y * stride:y * stride + width * 4] for y in range(height))
    out = bytearray(width * height * 3)
    out[0::3], out[1::3], out[2::3] = raw[2::4], raw[1::4], raw[0::4]
    return width, height, bytes(out)


def write_png(path, width, height, data):
    """An 8-bit RGB PNG of rows of three-byte pixels."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    stride = width * 3
    raw = b"".join(b"\0" + data[y * stride:(y + 1) * stride] for y in range(height))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)
