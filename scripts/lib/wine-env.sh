# Sourced by the scripts that run Windows programs: the build's own Wine
# prefixes (one per interface language, since the wineserver keeps the
# language it started with) and a virtual X display when none is given.

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# wine_prefix_for BUILD_DIR -> path of the prefix for the current LANG
wine_prefix_for() {
  local tag=en
  case "${LANG:-}" in ko*) tag=ko ;; esac
  printf '%s/wine/%s\n' "$1" "$tag"
}

# ensure_prefix: makes $WINEPREFIX once (wineboot, then the virtual desktop
# named "shell" with a taskbar) and reuses it afterwards.
ensure_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.devoviza-ready" ]; then
      rm -rf "$WINEPREFIX"
      wineboot -i >/dev/null 2>&1
      # By its path: a bare name goes through one more Wine process (start.exe).
      local reg='C:\windows\system32\reg.exe'
      wine "$reg" add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
      wine "$reg" add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1280x800 /f >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.devoviza-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}

# start_xvfb: starts a private Xvfb, exports DISPLAY and XVFB_PID.
start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local num
  read -r -t 20 num <"$fifo" || { rm -f "$fifo"; echo "Xvfb did not start" >&2; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$num" XVFB_PID
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

# stop_wineservers BUILD_DIR: ends every wineserver of the build's prefixes.
stop_wineservers() {
  local p
  for p in "$1"/wine/*/; do
    [ -d "$p" ] || continue
    WINEPREFIX="${p%/}" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="${p%/}" wineserver -w >/dev/null 2>&1 || true
  done
}
