#!/usr/bin/env bash
# Packages the Windows build: dist-windows/Quillhaven-<version>-win64.zip (a
# folder to unpack and run) and dist-windows/Quillhaven-<version>-setup.exe
# (the installer). Cross-builds first when the Windows build is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win
dist=$root/dist-windows
version=$(sed -n 's/^project(quillhaven VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

if [ ! -f "$build/quillhaven.exe" ]; then
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQH_FRONTEND=ON >/dev/null
  cmake --build "$build" -j2 --target quillhaven frontend bundled_maven
fi

stage=$dist/stage/Quillhaven
rm -rf "$dist"
mkdir -p "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
if [ ! -f "$stage/libwebview.dll" ] || [ ! -f "$stage/resources/index.html" ]; then
  echo "package-windows: the install lacks libwebview.dll or resources/ (run npm ci)" >&2
  exit 1
fi
if [ ! -f "$stage/resources/maven/bin/mvn.cmd" ]; then
  echo "package-windows: the install lacks the bundled Maven (resources/maven)" >&2
  exit 1
fi

# The licences of what the executable carries inside it, statically linked:
# Boost (Asio, Beast), {fmt}, the GCC runtime and libstdc++, and mingw-w64's
# runtime and winpthreads. The window library's comes from the install.
cp /usr/share/doc/libboost1.74-dev/copyright "$stage/LICENSE.boost.txt"
cp /usr/share/doc/libfmt-dev/copyright "$stage/LICENSE.fmt.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/LICENSE.gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/LICENSE.mingw-w64.txt"

zipfile=$dist/Quillhaven-$version-win64.zip
(cd "$dist/stage" && zip -qr -X "$zipfile" Quillhaven)

setup=$dist/Quillhaven-$version-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DSTAGE="$stage" -DOUTFILE="$setup" -DVERSION="$version" \
  -DICON="$root/assets/quillhaven.ico" packaging/windows/quillhaven.nsi

ls -l "$zipfile" "$setup" | awk '{print "package-windows: " $5 " bytes  " $9}'
