#!/usr/bin/env bash
# Assembles the Maven distribution that Quillhaven carries in resources/maven,
# from Debian's Maven 3.8.7 (the packages maven and libmaven3-core-java and
# the libraries they use; Java, so the same on Linux and Windows):
#
#   bin/mvn, bin/mvn.cmd   our launchers (sh and cmd.exe), next to them
#   bin/m2.conf            the class-world configuration the launchers name
#   boot/                  plexus-classworlds, the one jar on Java's class path
#   lib/                   Maven's jars, real copies of what Debian links to
#   conf/                  settings.xml, toolchains.xml, logging/
#   LICENSE, NOTICE        Apache's licence and Maven's notice
#   licenses/              the Debian copyright file of every package a jar
#                          comes from, and PACKAGES.txt: jar, package, version
#
# Usage: assemble.sh OUT_DIR [STAMP]
# OUT_DIR is replaced whole, once the new one is complete; STAMP, when given,
# is touched at the end (the build's record that the step ran).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
  echo "usage: $0 OUT_DIR [STAMP]" >&2
  exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out=$1
stamp=${2:-}
debian_maven=/usr/share/maven

fail() {
  echo "assemble-maven: $*" >&2
  exit 1
}

[ -d "$debian_maven/lib" ] && [ -d "$debian_maven/boot" ] ||
  fail "Debian's Maven is not installed ($debian_maven); 'bash scripts/deps.sh' installs it"
version=$(dpkg-query -W -f='${Version}' maven 2>/dev/null) || fail "the package maven is not installed"
case $version in
  3.8.7-*) ;;
  *) echo "assemble-maven: warning: Debian's Maven is $version, not the 3.8.7 this was made for" >&2 ;;
esac

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$out.tmp.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/boot" "$work/lib" "$work/conf/logging" "$work/licenses"

# The jars, as real files: Debian's boot/ and lib/ hold links into /usr/share/java.
jars=()
for dir in boot lib; do
  for link in "$debian_maven/$dir"/*.jar; do
    [ -e "$link" ] || fail "$link is a broken link"
    cp -L "$link" "$work/$dir/"
    jars+=("$dir/$(basename "$link")=$(readlink -f "$link")")
  done
done
ls "$work/boot"/plexus-classworlds-*.jar >/dev/null 2>&1 || fail "no plexus-classworlds jar in $debian_maven/boot"

# Configuration: Maven's defaults as Debian ships them (links into /etc/maven).
cp -L "$debian_maven/bin/m2.conf" "$work/bin/m2.conf"
cp -L "$debian_maven/conf/settings.xml" "$debian_maven/conf/toolchains.xml" "$work/conf/"
cp -L "$debian_maven/conf/logging"/* "$work/conf/logging/"

# Our launchers. cmd.exe reads a batch file best with CRLF line ends.
cp "$here/mvn" "$work/bin/mvn"
sed 's/\r*$/\r/' "$here/mvn.cmd" >"$work/bin/mvn.cmd"

# Licences: Apache's licence and Maven's notice at the top, and the copyright
# file of each package that a jar comes from (some are not Apache's: the
# Eclipse Sisu jars, SLF4J, AOP Alliance).
cp /usr/share/common-licenses/Apache-2.0 "$work/LICENSE"
cp /usr/share/doc/maven/NOTICE "$work/NOTICE"
cp /usr/share/doc/maven/copyright "$work/licenses/maven.copyright.txt"
# Which package owns each jar, asked of dpkg in one go ("package: path" lines).
declare -A owner=()
reals=()
for entry in "${jars[@]}"; do reals+=("${entry#*=}"); done
while IFS= read -r line; do
  case $line in
    *": /"*) owner[${line#*: }]=${line%%: *} ;;
  esac
done < <(dpkg-query -S "${reals[@]}" 2>/dev/null || true)
{
  echo "The jars of this Maven distribution and the Debian packages they come from."
  echo "Each package's copyright file is licenses/<package>.copyright.txt."
  echo
  for entry in "${jars[@]}"; do
    jar=${entry%%=*}
    real=${entry#*=}
    package=${owner[$real]:-}
    [ -n "$package" ] || fail "no Debian package owns $real"
    package_version=$(dpkg-query -W -f='${Version}' "$package")
    printf '%-40s %s %s\n' "$jar" "$package" "$package_version"
    if [ ! -f "$work/licenses/$package.copyright.txt" ]; then
      if [ -f "/usr/share/doc/$package/copyright" ]; then
        cp "/usr/share/doc/$package/copyright" "$work/licenses/$package.copyright.txt"
      else
        echo "assemble-maven: warning: /usr/share/doc/$package/copyright is missing" >&2
      fi
    fi
  done
} >"$work/licenses/PACKAGES.txt"

find "$work" -type d -exec chmod 0755 {} +
find "$work" -type f -exec chmod 0644 {} +
chmod 0755 "$work/bin/mvn" "$work/bin/mvn.cmd"

rm -rf "$out"
mv "$work" "$out"
trap - EXIT
if [ -n "$stamp" ]; then touch "$stamp"; fi
