#!/usr/bin/python3
"""Synthesises the program's alert sound and writes it as a PCM wave file.

  Alarm1.wav   a soft two-note chime, high then a major third lower, each
               note a struck bell: a sine with two quieter overtones that
               fades away. 22050 Hz, 16 bits, mono, 0.9 s, its peak at
               -4 dBFS; a 5 ms rise at the start and a 40 ms fall to silence
               at the end, so neither edge clicks.

Python's standard library only (math, struct, wave), so the committed file in
src/res/ can always be rebuilt from this script. The build copies it beside
DeVoviza.exe and the installer installs it there.

Usage: make_sound.py [--out DIR] [--check]
  --check  synthesises the sound and compares it with the file in DIR instead
           of writing it (exit status 1 on a difference).
"""
import argparse
import io
import math
import struct
import sys
import wave
from pathlib import Path

DEFAULT_OUT = Path(__file__).resolve().parents[2] / "src" / "res"
NAME = "Alarm1.wav"

RATE = 22050
SECONDS = 0.9
PEAK = 10 ** (-4 / 20)  # of full scale
RISE = 0.005
FALL = 0.040
# (start in seconds, fundamental in Hz, loudness): E6, then C6.
NOTES = [(0.0, 1318.51, 1.0), (0.16, 1046.50, 0.9)]
# Overtones of a small bell: (multiple of the fundamental, loudness, decay per second).
PARTIALS = [(1.0, 1.0, 5.5), (2.0, 0.28, 9.0), (3.0, 0.08, 14.0)]


def samples():
    count = int(RATE * SECONDS)
    raw = []
    for i in range(count):
        t = i / RATE
        value = 0.0
        for start, freq, loud in NOTES:
            dt = t - start
            if dt < 0:
                continue
            # Each note starts with its own short rise, so the second does not click either.
            attack = min(1.0, dt / RISE)
            for multiple, part, decay in PARTIALS:
                value += loud * part * attack * math.exp(-decay * dt) * math.sin(2 * math.pi * freq * multiple * dt)
        raw.append(value)
    scale = PEAK / max(abs(v) for v in raw)
    out = []
    for i, value in enumerate(raw):
        t = i / RATE
        edge = min(1.0, t / RISE, (SECONDS - t - 1 / RATE) / FALL)
        edge = 0.5 - 0.5 * math.cos(math.pi * max(0.0, edge))  # raised cosine: no corner at either end
        out.append(round(value * scale * edge * 32767))
    return out


def wave_bytes():
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        frames = samples()
        w.writeframes(struct.pack(f"<{len(frames)}h", *frames))
    return buffer.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    data = wave_bytes()
    path = args.out / NAME
    if args.check:
        if not path.is_file() or path.read_bytes() != data:
            print(f"{NAME} differs from the generator's output", file=sys.stderr)
            return 1
        return 0
    path.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
