#!/usr/bin/env bash
# Installs what Quillhaven needs on Debian 12: to build and run it (--run), or,
# by default, that and everything its tests and benchmarks use as well.
# Safe to run again: only missing packages are fetched.
#
# Run it as root or as a user who may use sudo. Only the apt-get step needs
# root; when the script is not root it runs that step through sudo. The npm
# packages are installed into node_modules as whoever runs the script.
#
#   bash scripts/deps.sh                 install what building, running and testing need
#   bash scripts/deps.sh --run           install only what building and running need
#                                        (what scripts/run.sh uses)
#   bash scripts/deps.sh [--run] --check install nothing; list what is missing and
#                                        exit with status 1 if anything is
set -euo pipefail
cd "$(dirname "$0")/.."

check_only=false
run_only=false
for arg in "$@"; do
  case $arg in
    --check) check_only=true ;;
    --run) run_only=true ;;
    *)
      echo "usage: bash scripts/deps.sh [--run] [--check]" >&2
      exit 2
      ;;
  esac
done

# Building and running.
run_packages=(
  # toolchain and libraries
  build-essential cmake pkg-config
  libboost1.74-dev libfmt-dev nlohmann-json3-dev
  # Java for the builds; Maven, whose jars the install carries in resources/maven
  default-jdk-headless maven
  # the window: GTK 4 and WebKitGTK 6.0 for the bundled webview library; the studio's
  # Chinese text
  libgtk-4-1 libwebkitgtk-6.0-4 libvulkan1 fonts-noto-cjk
  ca-certificates
)
# Testing and benchmarking, on top of the above.
test_packages=(
  # sanitizers, fuzzing, formatting, GoogleTest
  clang libclang-rt-14-dev clang-format libgtest-dev libgmock-dev googletest
  # offline Maven: the plugins Maven 3.8.7 asks for by default, maven-jar-plugin 3.3.0
  # and plexus-utils for the local repository
  libmaven-clean-plugin-java libmaven-resources-plugin-java
  libmaven-compiler-plugin-java libsurefire-java libmaven-jar-plugin-java
  libplexus-utils2-java
  # the JDK 21 fixture: Debian 13's packages, checked against Debian's keys
  debian-archive-keyring
  # browser tests, window tests and screenshots
  chromium xvfb xdotool x11-utils libx11-dev imagemagick
  # benchmarks
  nginx-light wrk hyperfine
  # misc
  curl procps
)
packages=("${run_packages[@]}")
$run_only || packages+=("${test_packages[@]}")
# Node.js may come from elsewhere with npm bundled; ask Debian only when it is absent
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

# The Debian packages above that are not installed, asked of dpkg in one go.
declare -A installed=()
while read -r name want flag state; do
  [ "$want $flag $state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

# Prints the npm packages package-lock.json pins that node_modules lacks or
# holds at another version; true when there are none. Optional packages that
# are absent are built for other platforms and are not counted.
stale_npm_packages() {
  [ -f package-lock.json ] || return 0
  if [ ! -d node_modules ] || ! command -v node >/dev/null 2>&1; then
    echo "node_modules"
    return 1
  fi
  # (The ${...} inside is JavaScript's, not the shell's.)
  # shellcheck disable=SC2016
  node -e '
    const fs = require("fs");
    const lock = JSON.parse(fs.readFileSync("package-lock.json", "utf8"));
    for (const [where, pinned] of Object.entries(lock.packages || {})) {
      if (!where.startsWith("node_modules/") || pinned.link) continue;
      let version = null;
      try {
        version = JSON.parse(fs.readFileSync(where + "/package.json", "utf8")).version;
      } catch {}
      if (version === pinned.version || (version === null && pinned.optional)) continue;
      const name = where.replace(/^(.*\/)?node_modules\//, "");
      console.log(name + (version === null ? " (absent)" : ` ${version}, pinned ${pinned.version}`));
      process.exitCode = 1;
    }'
}

if $check_only; then
  status=0
  if ((${#missing[@]})); then
    echo "deps: missing Debian packages: ${missing[*]}" >&2
    status=1
  fi
  if ! stale=$(stale_npm_packages); then
    echo "deps: npm packages not as package-lock.json pins them: $(echo "$stale" | paste -sd ' ' -)" >&2
    status=1
  fi
  if ((status)); then
    echo "deps: 'bash scripts/deps.sh$($run_only && echo ' --run')' installs them" >&2
  fi
  exit "$status"
fi

if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null 2>&1; then
    echo "deps: apt-get needs root; asking sudo"
    as_root=(sudo)
  else
    cat >&2 <<EOF
deps: these Debian packages are missing: ${missing[*]}
deps: installing them needs root, but this user is not root and sudo is not installed.
deps: either run the same command again as root, or, as root, install sudo and
deps: allow this user to use it (apt-get install sudo; adduser $(id -un) sudo; then log
deps: in again), or install the packages above as root yourself.
EOF
    exit 1
  fi
  echo "deps: installing ${missing[*]}"
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
    ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    echo "deps: installing the Debian packages failed (see above); as root, 'apt-get install" \
      "${missing[*]}' installs them" >&2
    exit 1
  fi
fi

# The Windows build and its tests under Wine.
$run_only || bash scripts/deps-windows.sh

# npm packages (webview library, front-end bundle, browser-test driver), pinned by the lockfile
if ! stale_npm_packages >/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
fi
