#!/bin/sh
# Wine's browser for the tests (HKCU\Software\Wine\WineBrowser "Browsers"):
# appends every address it is asked to open, one per line, to
# $DEVOVIZA_UNIX_BROWSER_LOG, else to unix-browser-log.txt beside itself.
log=${DEVOVIZA_UNIX_BROWSER_LOG:-$(dirname "$0")/unix-browser-log.txt}
for address in "$@"; do
  printf '%s\n' "$address" >>"$log"
done
