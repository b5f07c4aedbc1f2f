#!/bin/sh
# Runs a Windows test program under Wine (through run-in-wine.sh) with the
# local stand-in of the download services running on this machine: the
# server's ports reach the program as QH_FAKE_SERVICES ({"http":..,"https":..}).
# The server also speaks HTTPS with a self-signed certificate made here, for
# the test that such a server is refused.
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
echo '{"jdks":[]}' >"$work/config.json"
tls=""
if openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1; then
  tls="--cert $work/cert.pem --key $work/key.pem"
fi
mkfifo "$work/in"
# shellcheck disable=SC2086
node "$root/tests/fixtures/fake-services/server.mjs" --config "$work/config.json" $tls \
  <"$work/in" >"$work/ports" 2>"$work/server.err" &
server=$!
exec 3>"$work/in"
for _ in $(seq 1 100); do
  [ -s "$work/ports" ] && break
  sleep 0.1
done
QH_FAKE_SERVICES=$(head -n 1 "$work/ports")
export QH_FAKE_SERVICES
if [ -z "$QH_FAKE_SERVICES" ]; then
  echo "the download services did not start:" >&2
  cat "$work/server.err" >&2
fi
# Wine passes the environment on to the program.
sh "$here/../run-in-wine.sh" "$@"
rc=$?
exec 3>&-
exit $rc
