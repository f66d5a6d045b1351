"""The alert sound as shipped: the committed Alarm1.wav is what its generator
makes, and it is a short, plain PCM wave that plays without a click and
without clipping on any machine."""
import struct
import subprocess
import sys
import wave
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SOUND = ROOT / "src" / "res" / "Alarm1.wav"


def frames():
    with wave.open(str(SOUND), "rb") as w:
        params = w.getparams()
        data = w.readframes(params.nframes)
    return params, struct.unpack(f"<{params.nframes * params.nchannels}h", data)


def test_the_committed_file_is_the_generators_output():
    r = subprocess.run([sys.executable, str(ROOT / "tools" / "assets" / "make_sound.py"), "--check"],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr


def test_a_short_pcm_wave_every_player_reads():
    # The wave module reads only uncompressed PCM; a RIFF of another kind fails here.
    params, _ = frames()
    assert (params.comptype, params.sampwidth, params.nchannels) == ("NONE", 2, 1)
    assert params.framerate in (11025, 22050, 44100)
    assert 0.3 <= params.nframes / params.framerate <= 1.5
    assert SOUND.read_bytes()[:4] == b"RIFF" and SOUND.stat().st_size == 44 + params.nframes * 2


def test_loud_enough_but_below_full_scale():
    _, samples = frames()
    peak = max(abs(s) for s in samples) / 32768
    assert 0.3 < peak < 0.9, peak


def test_no_click_at_either_end():
    params, samples = frames()
    edge = params.framerate // 200  # 5 ms
    assert samples[0] == 0 and samples[-1] == 0
    # A click is a jump: near the ends the wave may only swell or fade.
    assert max(abs(s) for s in samples[:edge // 5]) < 0.01 * 32768
    assert max(abs(s) for s in samples[-edge // 5:]) < 0.01 * 32768
    steps = [abs(b - a) for a, b in zip(samples, samples[1:])]
    assert max(steps) < 0.5 * 32768, "no jump between two samples anywhere"
