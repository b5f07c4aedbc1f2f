#!/usr/bin/env bash
# Installs what is missing for building and running (not what the tests use),
# builds Quillhaven, installs it into dist/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh --run
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQH_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
# The studio's chunks carry a hash in their names: those of an earlier
# install would stay beside the new ones.
rm -rf "$PWD/dist/resources/chunks"
cmake --install build-release --prefix "$PWD/dist" >/dev/null
echo "Quillhaven installed in $PWD/dist; starting it."
exec "$PWD/dist/quillhaven"
