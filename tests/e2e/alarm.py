"""The program's alarm sound in the scenarios: a short silent wave where the
program the scenarios start looks for it, and the count of its opens as the
kernel reports them (inotify), so that a sound asked twice or never shows."""
import ctypes
import os
import struct

from harness import TEST_PROGRAM

SOUND = TEST_PROGRAM.parent / "Alarm1.wav"
IN_OPEN, IN_CLOSE_NOWRITE = 0x20, 0x10


def silent_wave():
    samples = b"\x00\x00" * 800  # 0.1 s of 8 kHz 16-bit mono
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


class SoundOpens:
    """Writes the silent wave to path (unless told to keep the file there) and
    counts its opens from then on."""

    def __init__(self, path=SOUND, write=True):
        if write:
            path.write_bytes(silent_wave())
        self.path = path
        self.written = write
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        assert self.fd >= 0, ctypes.get_errno()
        # Closes too: the kernel folds an unread event into an identical next
        # one, so two opens with nothing read between would count once.
        assert self.libc.inotify_add_watch(self.fd, str(path).encode(), IN_OPEN | IN_CLOSE_NOWRITE) >= 0, \
            ctypes.get_errno()
        self.count = 0

    def opens(self):
        while True:
            try:
                data = os.read(self.fd, 4096)
            except BlockingIOError:
                return self.count
            pos = 0
            while pos < len(data):
                _wd, mask, _cookie, size = struct.unpack_from("iIII", data, pos)
                self.count += bool(mask & IN_OPEN)
                pos += 16 + size

    def close(self):
        os.close(self.fd)
        if self.written:
            self.path.unlink(missing_ok=True)
