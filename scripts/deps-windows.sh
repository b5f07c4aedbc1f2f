#!/usr/bin/env bash
# Installs what the Windows build needs on Debian 12: the mingw-w64 cross
# compiler (POSIX threads flavour, for std::thread), zlib built for it, Wine
# to run the tests, NSIS for the installer and zip for the portable package.
# Safe to run again: only missing packages are fetched.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev
  # zlib for unpacking downloaded zip archives (linked statically)
  libz-mingw-w64-dev
  wine wine64
  nsis zip unzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "deps-windows: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
