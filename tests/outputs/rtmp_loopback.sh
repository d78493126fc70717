#!/usr/bin/env bash
# Streams to nginx's RTMP module on 127.0.0.1:1935 from a config in a
# temporary folder; exit 77 (skipped) when nginx or the module is missing.
#
#   tests/outputs/rtmp_loopback.sh build/tests/brv_tests_outputs
set -u
if [ $# -ne 1 ] || [ ! -x "$1" ] || [ -d "$1" ]; then
  echo "usage: tests/outputs/rtmp_loopback.sh TEST_PROGRAM   (build/tests/brv_tests_outputs)" >&2
  exit 2
fi
MODULE=/usr/lib/nginx/modules/ngx_rtmp_module.so
command -v nginx >/dev/null || { echo "nginx missing"; exit 77; }
[ -f "$MODULE" ] || { echo "nginx RTMP module missing"; exit 77; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/logs"
cat > "$T/nginx.conf" <<CONF
load_module $MODULE;
daemon off;
master_process off;
pid $T/nginx.pid;
error_log $T/logs/error.log;
events {}
rtmp {
  server {
    listen 127.0.0.1:1935;
    application live { live on; }
  }
}
CONF
BRV_TEST_NGINX_PREFIX="$T" "$1" --gtest_filter='LiveOutputs.RtmpToNginxWithReconnect'
