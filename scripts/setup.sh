#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need, from Debian's
# packages only. Idempotent: apt-get runs only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  xvfb xdotool libx11-6 x11-utils fonts-nanum fonts-wine
  googletest libgtest-dev libbenchmark-dev libpugixml-dev libssl-dev
  python3 python3-pycryptodome python3-pytest
  g++ clang libclang-rt-14-dev clang-format
  procps psmisc locales curl openssl iproute2 util-linux libfaketime
  nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/setup-apt.log 2>&1; then
    tail -n 30 /tmp/setup-apt.log >&2
    for p in "${missing[@]}"; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
        echo "setup: could not install package '$p'" >&2
    done
    exit 1
  fi
fi

# Wine takes the interface language from LANG, which needs the locale to exist.
for loc in en_US ko_KR; do
  if ! locale -a 2>/dev/null | grep -qix "$loc.utf-\?8"; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8" || { echo "setup: could not generate locale $loc.UTF-8" >&2; exit 1; }
  fi
done
