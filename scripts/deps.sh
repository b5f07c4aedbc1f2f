#!/usr/bin/env bash
# Installs everything Quillhaven needs to build, run and test on Debian 12.
# Safe to run again: only missing packages are fetched.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # toolchain and libraries
  build-essential cmake pkg-config clang libclang-rt-14-dev clang-format
  libboost1.74-dev libfmt-dev libgtest-dev libgmock-dev googletest
  # Java and offline Maven: the plugins Maven 3.8.7 asks for by default,
  # maven-jar-plugin 3.3.0 and plexus-utils for the local repository
  default-jdk-headless maven
  libmaven-clean-plugin-java libmaven-resources-plugin-java
  libmaven-compiler-plugin-java libsurefire-java libmaven-jar-plugin-java
  libplexus-utils2-java
  # the window: GTK 4 and WebKitGTK 6.0 for the bundled webview library
  libgtk-4-1 libwebkitgtk-6.0-4 libvulkan1 libx11-dev
  # front end, browser tests and screenshots
  chromium xvfb xdotool x11-utils imagemagick fonts-noto-cjk
  # benchmarks
  nginx-light wrk hyperfine
  # misc
  curl ca-certificates procps
)

missing=()
# Node.js may come from elsewhere with npm bundled; ask Debian only when it is absent
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

bash scripts/deps-windows.sh

# npm packages (webview library, front-end bundle, browser-test driver), pinned by the lockfile
if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
