# Sourced by the scripts that run Windows programs: the build's own Wine
# prefixes (one per interface language, since the wineserver keeps the
# language it started with) and a virtual X display when none is given.

export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# wine_prefix_for BUILD_DIR -> path of the prefix for the current LANG
wine_prefix_for() {
  printf '%s/wine/%s\n' "$1" "$(lang_tag)"
}

lang_tag() {
  case "${LANG:-}" in ko*) echo ko ;; *) echo en ;; esac
}

# ensure_prefix [TEMPLATE]: makes $WINEPREFIX once and reuses it afterwards.
# Only the language's pristine prefix (base-en, base-ko beside it, never run
# in) is made by wineboot, which takes seconds of every processor; every other
# one is a copy of it or of TEMPLATE, which is many times quicker.
ensure_prefix() {
  local template=${1:-}
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.devoviza-ready" ]; then
      rm -rf "$WINEPREFIX"
      local base
      base="$(dirname "$WINEPREFIX")/base-$(lang_tag)"
      [ -n "$template" ] || [ "$WINEPREFIX" = "$base" ] || template=$base
      if [ -n "$template" ]; then
        WINEPREFIX=$template ensure_prefix
        copy_prefix "$template" "$WINEPREFIX"
      else
        wineboot -i >/dev/null 2>&1
        # By its path: a bare name goes through one more Wine process (start.exe).
        local reg='C:\windows\system32\reg.exe'
        wine "$reg" add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
        wine "$reg" add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1280x800 /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.devoviza-ready"
      fi
    fi
  ) 9>"$WINEPREFIX.lock"
}

# copy_prefix TEMPLATE TARGET: the template's system folders (nine tenths of
# a prefix) shared as hard links, since Wine only reads them once a prefix is
# made; the rest copied. Made beside the target and renamed, so that a half
# copy is never taken as made. The caller holds the target's lock.
copy_prefix() {
  local partial="$2.partial" sys=drive_c/windows d
  (
    flock 9  # no one makes the template anew meanwhile
    rm -rf "$partial"
    mkdir -p "$partial"
    tar -C "$1" --exclude="./$sys/system32" --exclude="./$sys/syswow64" -cf - . | tar -C "$partial" -xf -
    for d in system32 syswow64; do
      [ ! -d "$1/$sys/$d" ] || cp -al "$1/$sys/$d" "$partial/$sys/"
    done
    mv "$partial" "$2"
  ) 9>"$1.lock"
}

# start_xvfb: starts a private Xvfb, exports DISPLAY and XVFB_PID. An Xvfb
# can end at once without giving a display: it then says why on standard error
# and is started once more, so that a rare failed start does not fail a run.
start_xvfb() {
  local fifo err num attempt
  fifo=$(mktemp -u) err=$(mktemp)
  mkfifo "$fifo"
  for attempt in 1 2; do
    num=
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>"$err" &
    XVFB_PID=$!
    read -r -t 20 num <"$fifo" || true
    [ -z "$num" ] || break
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    echo "Xvfb did not start (attempt $attempt): $(tail -n 6 "$err" | tr '\n' ' ')" >&2
  done
  rm -f "$fifo" "$err"
  [ -n "$num" ] || return 1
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
