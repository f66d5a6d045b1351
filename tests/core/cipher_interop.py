#!/usr/bin/python3
"""The program's cipher against an independent Blowfish (pycryptodome).

Encrypts with the build's key and IV in the program's text layout (UTF-16LE,
zero terminator, zero fill to whole blocks, upper-case hex) and has the
program's cipher tool decrypt it, then the other way round.

usage: cipher_interop.py build_settings.json cipher_tool [runner]
"""
import json
import subprocess
import sys

from Cryptodome.Cipher import Blowfish

settings_path, tool = sys.argv[1], sys.argv[2]
runner = sys.argv[3:]
with open(settings_path) as f:
    settings = json.load(f)
key = bytes.fromhex(settings["cipher_key"])
iv = bytes.fromhex(settings["cipher_iv"])
assert len(key) == 24 and len(iv) == 8


def layout(text):
    data = text.encode("utf-16-le") + b"\0\0"
    return data + b"\0" * (-len(data) % 8)


def reference_encrypt(text):
    return Blowfish.new(key, Blowfish.MODE_CBC, iv=iv).encrypt(layout(text)).hex().upper()


def reference_decrypt(hex_text):
    clear = Blowfish.new(key, Blowfish.MODE_CBC, iv=iv).decrypt(bytes.fromhex(hex_text))
    units = [clear[i:i + 2] for i in range(0, len(clear), 2)]
    return b"".join(units[:units.index(b"\0\0")]).decode("utf-16-le")


def tool_run(operations):
    out = subprocess.run(runner + [tool] + operations, check=True, capture_output=True, text=True, timeout=120)
    lines = [line.strip() for line in out.stdout.splitlines() if line.strip()]
    # One line per operation, nothing more or less: a short answer must not
    # leave operations unchecked.
    if len(lines) != len(operations):
        print(f"the cipher tool printed {len(lines)} lines for {len(operations)} operations:")
        print(out.stdout + out.stderr)
        sys.exit(1)
    return lines


texts = ["user@example.com|secret", "\ubca8\ud0c0\ub85c|\U0001F511pw"]
references = [reference_encrypt(text) for text in texts]
operations = [f"decrypt:{hex_text}" for hex_text in references]
operations += [f"encrypt:{text.encode('utf-8').hex()}" for text in texts]
results = tool_run(operations)

failures = 0
for text, theirs, decrypted, ours in zip(texts, references, results[:len(texts)], results[len(texts):]):
    got = bytes.fromhex(decrypted).decode("utf-8")
    if got != text:
        print(f"program decrypts {theirs} to {got!r}, expected {text!r}")
        failures += 1
    if ours != theirs or reference_decrypt(ours) != text:
        print(f"program encrypts {text!r} to {ours}, reference gives {theirs}")
        failures += 1
print("cipher interop:", "FAILED" if failures else "ok")
sys.exit(1 if failures else 0)
