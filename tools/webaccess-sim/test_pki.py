"""A throw-away certificate authority and server certificates for HTTPS tests.

make_test_pki(folder) writes, with Debian's openssl command:
    ca.pem, ca.der           the test authority, which a test trusts inside its
                             own Wine prefix only (never the machine's store)
    <kind>.pem, <kind>.key   one server certificate per kind:
      good        localhost, from the test authority, valid now
      expired     localhost, from the test authority, ended yesterday
      wrongname   another host name, from the test authority, valid now
      selfsigned  localhost, signed by itself
      untrusted   localhost, from a second authority that nobody trusts
Every certificate names its host as a DNS subject-alternative name: the
clients check that, not the common name. Made fresh for every simulator run,
valid for two days, keys of 2048-bit RSA.
"""
import datetime
import subprocess
from pathlib import Path

KINDS = ("good", "expired", "wrongname", "selfsigned", "untrusted")
HOST = "localhost"
OTHER_HOST = "wrong-host.example"

_CA_CONFIG = """[ca]
default_ca = test
[test]
database = {folder}/{name}-index.txt
new_certs_dir = {folder}/{name}-issued
certificate = {folder}/{name}.pem
private_key = {folder}/{name}.key
rand_serial = yes
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
[server]
subjectAltName = DNS:{{host}}
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
"""


def _openssl(*args, cwd):
    r = subprocess.run(["openssl", *args], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed: {r.stderr.strip()}")


def _stamp(moment):
    return moment.strftime("%Y%m%d%H%M%SZ")


def _authority(folder, name, common_name):
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.pem",
             "-days", "2", "-subj", f"/CN={common_name}",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             cwd=folder)
    (folder / f"{name}-index.txt").write_text("")
    (folder / f"{name}-issued").mkdir(exist_ok=True)


def _server(folder, kind, authority, host, start, end):
    _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{kind}.key", "-out", f"{kind}.csr",
             "-subj", f"/CN={host}", cwd=folder)
    config = folder / f"{authority}-{kind}.cnf"
    config.write_text(_CA_CONFIG.format(folder=folder, name=authority).replace("{host}", host))
    _openssl("ca", "-batch", "-config", str(config), "-extensions", "server", "-startdate", _stamp(start),
             "-enddate", _stamp(end), "-in", f"{kind}.csr", "-out", f"{kind}.pem", cwd=folder)


def make_test_pki(folder):
    """Writes the authority and the server certificates of every kind into folder; returns folder."""
    folder = Path(folder).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    valid = (now - datetime.timedelta(hours=1), now + datetime.timedelta(days=2))
    _authority(folder, "ca", "DeVoviza Test Authority")
    _openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der", cwd=folder)
    _authority(folder, "other-ca", "Untrusted Test Authority")
    _server(folder, "good", "ca", HOST, *valid)
    _server(folder, "expired", "ca", HOST, now - datetime.timedelta(days=30), now - datetime.timedelta(days=1))
    _server(folder, "wrongname", "ca", OTHER_HOST, *valid)
    _server(folder, "untrusted", "other-ca", HOST, *valid)
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "selfsigned.key", "-out", "selfsigned.pem",
             "-days", "2", "-subj", f"/CN={HOST}", "-addext", f"subjectAltName=DNS:{HOST}",
             "-addext", "extendedKeyUsage=serverAuth", cwd=folder)
    return folder
