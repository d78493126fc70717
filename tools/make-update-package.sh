#!/usr/bin/env bash
# Makes a throw-away install and a signed update package for it, for trying
# the in-app updater against tools/fake_update_server.py.
#
#   tools/make-update-package.sh BINARY DIR [--key KEY.pem] [--flip] [--version V]
#
# DIR/Brivane      the install: BINARY as `brivane`, the resources and the
#                  install marker brivane-install.json
# DIR/pkg/NAME     the package: a .tar.gz of the same folder plus a file NEW,
#                  NAME = Brivane-V-<platform>.tar.gz (V defaults to 1.0.40)
# DIR/pkg/feed.json  the update service's reply for it; its "url" names only
#                  the file (the server puts its own address in front)
#
# The package is signed with KEY (default: the test key in tests/updater/data,
# trusted only for feeds on loopback) by `openssl pkeyutl -sign -rawin` over
# its `sha256sum` line. --flip changes one byte of the package after signing.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
usage() {
  echo "usage: tools/make-update-package.sh BINARY DIR [--key KEY.pem] [--flip] [--version V]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
binary="$1"; dir="$2"; shift 2
[ -f "$binary" ] && [ -x "$binary" ] || { echo "make-update-package: $binary is not a program" >&2; usage; }
key="$here/tests/updater/data/update-test-key.pem"
flip=0
version=1.0.40
while [ $# -gt 0 ]; do
  case "$1" in
    --key) [ $# -ge 2 ] || usage; key="$2"; shift 2 ;;
    --flip) flip=1; shift ;;
    --version) [ $# -ge 2 ] || usage; version="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; usage ;;
  esac
done
case "$(uname -m)" in aarch64|arm64) platform=linux-arm64 ;; *) platform=linux-x64 ;; esac
name="Brivane-$version-$platform.tar.gz"

fill_install() {  # folder, version
  mkdir -p "$1"
  cp "$binary" "$1/brivane"
  chmod 755 "$1/brivane"
  cp -r "$here/resources" "$1/resources"
  printf '{"version":"%s","platform":"%s"}\n' "$2" "$platform" > "$1/brivane-install.json"
}

rm -rf "$dir/Brivane" "$dir/pkg" "$dir/pkgsrc"
fill_install "$dir/Brivane" 1.0.39
fill_install "$dir/pkgsrc/Brivane" "$version"
echo "new in $version" > "$dir/pkgsrc/Brivane/NEW"
mkdir -p "$dir/pkg"
tar -czf "$dir/pkg/$name" -C "$dir/pkgsrc" Brivane
rm -rf "$dir/pkgsrc"

cd "$dir/pkg"
sha256sum "$name" > "$name.sha256"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$name.sha256" -out "$name.sig"
signature="$(base64 -w0 "$name.sig")"
sha="$(cut -d' ' -f1 "$name.sha256")"
size="$(stat -c %s "$name")"
rm -f "$name.sha256" "$name.sig"
if [ "$flip" = 1 ]; then
  # One byte in the middle, inverted: same size, another SHA-256.
  python3 - "$name" <<'PY'
import sys
path = sys.argv[1]
with open(path, "r+b") as f:
    f.seek(0, 2)
    middle = f.tell() // 2
    f.seek(middle)
    b = f.read(1)
    f.seek(middle)
    f.write(bytes([b[0] ^ 0xFF]))
PY
fi
cat > feed.json <<JSON
{"version":"$version","date":"$(date +%Y-%m-%d)","page":"",
 "changelog":[{"version":"$version","date":"$(date +%Y-%m-%d)","en":["A file NEW in the install."],"ru":[]}],
 "files":{"$platform":{"name":"$name","url":"$name","size":$size,"sha256":"$sha","signature":"$signature"}}}
JSON
echo "$dir/pkg/$name"
echo "serve it with: python3 tools/fake_update_server.py $dir/pkg" >&2
