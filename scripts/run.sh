#!/usr/bin/env bash
# Runs the notifier against the built-in demo web access.
#
#   scripts/run.sh [--prefill] [--lang en|ko]
#
# Installs what is missing, builds DeVoviza.exe, starts the simulator in demo
# mode on http://127.0.0.1:8490 (account demo@veltaro.example / demo1234, new
# items every minute), and starts the program in Wine's virtual desktop: on
# your X display when DISPLAY is set, otherwise on a private Xvfb with a
# screenshot written every 5 seconds to build/windows/demo-screen.png.
# --prefill stores the demo account in the program's settings beforehand.
# Ctrl+C (or the program's Exit) stops everything this script started.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/wine-env.sh

prefill=0
lang=en
while [ $# -gt 0 ]; do
  case "$1" in
    --prefill) prefill=1 ;;
    --lang) lang=$2; shift ;;
    *) echo "usage: scripts/run.sh [--prefill] [--lang en|ko]" >&2; exit 2 ;;
  esac
  shift
done

demo_port=8490
demo_user=demo@veltaro.example
demo_password=demo1234

scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target DeVoviza winctl >/dev/null

build="$root/build/windows"
settings="$build/build_settings.json"
update_port=$(/usr/bin/python3 -c "import json,urllib.parse,sys; print(urllib.parse.urlsplit(json.load(open(sys.argv[1]))['update_host']).port or 80)" "$settings")

if [ "$lang" = ko ]; then export LANG=ko_KR.UTF-8; else export LANG=en_US.UTF-8; fi
export WINEPREFIX="$build/wine/demo-$lang"

pids=()
cleanup() {
  trap - EXIT INT TERM
  WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  stop_xvfb
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  echo "demo stopped"
}
trap cleanup EXIT INT TERM

/usr/bin/python3 tools/webaccess-sim/webaccess_sim.py --settings "$settings" --port "$demo_port" \
  --update-port "$update_port" --demo --demo-user "$demo_user" --demo-password "$demo_password" \
  --demo-version "$(sed -n 's/.*kProgramVersion = \([0-9]*\);.*/\1/p' src/settings/notifier_config.h)" &
pids+=($!)

headless=0
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
  headless=1
fi
ensure_prefix

if [ "$prefill" = 1 ]; then
  /usr/bin/python3 - "$settings" "$demo_port" "$demo_user" "$demo_password" "$lang" <<'PY' >"$build/demo-prefill.reg"
import json, sys
sys.path.insert(0, "tools/webaccess-sim")
from webaccess_sim import WireCipher
settings, port, user, password, lang = sys.argv[1:]
s = json.load(open(settings))
cipher = WireCipher(s["cipher_key"], s["cipher_iv"])
title = "벨타로7 알리미" if lang == "ko" else "Veltaro7 Notifier"
key = rf"HKEY_CURRENT_USER\Software\Zentro\{title}"
print("Windows Registry Editor Version 5.00\n")
# Every minute and every kind, so that the demo's items show as they come.
print(f"[{key}\\Config]\n\"Login Count\"=dword:00000001\n\"Check Interval\"=dword:00000001\n"
      "\"Check Flag\"=dword:0000001f\n")
print(f"[{key}\\user00]\n\"URL\"=\"http://127.0.0.1:{port}\"\n\"User\"=\"{user}\"\n"
      f"\"Password\"=\"{cipher.encrypt_hex(password)}\"\n\"Use\"=dword:00000001\n\"Language\"=\"{lang}\"")
PY
  iconv -f UTF-8 -t UTF-16 "$build/demo-prefill.reg" >"$build/demo-prefill-utf16.reg"
  wine regedit /S "$build/demo-prefill-utf16.reg" >/dev/null 2>&1
fi

wine explorer /desktop=shell,1280x800 >/dev/null 2>&1 &
pids+=($!)
wine "$build/bin/DeVoviza.exe" >/dev/null 2>&1 &
program=$!

cat <<MSG
Veltaro7 Notifier is running against the demo web access.
  URL: http://127.0.0.1:$demo_port   E-mail: $demo_user   Password: $demo_password
  (type them on the Connect page and press OK, unless you used --prefill)
  New items arrive every minute; for one at once:
    curl -X POST http://127.0.0.1:$demo_port/_sim/demo/tick
  then choose "Check new notification" in the tray icon's menu.
  Stop: the tray menu's Exit, or Ctrl+C here.
MSG
if [ "$headless" = 1 ]; then
  echo "  No DISPLAY: screenshots every 5 s in $build/demo-screen.png"
  while kill -0 "$program" 2>/dev/null; do
    # The scenarios' own reader of the screen (libX11): no image program needed.
    /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import xscreen
xscreen.write_png(sys.argv[3] + ".new", *xscreen.rgb(sys.argv[2]))' \
      "$root/tests/e2e" "$DISPLAY" "$build/demo-screen.png" 2>/dev/null &&
      mv -f "$build/demo-screen.png.new" "$build/demo-screen.png" || true
    sleep 5
  done
else
  wait "$program" || true
fi
