#!/usr/bin/env bash
# The network beside curl and Node on the same loopback servers, each comparison twice:
#   bench/net/run.sh BUILD_FOLDER [DOWNLOAD_MB]
# - a 1 GB download from nginx (nginx-light, started here) read through `body`, against
#   curl -o /dev/null; goal >= 0.9, with our peak resident memory under 64 MB above the start
# - 10,000 sequential small GETs on one kept-alive connection against Node's built-in fetch;
#   goal >= 1.2
# - 1,000 concurrent small GETs over 6 connections against Node's built-in fetch held to 6
#   connections (an agent of the `undici` package, the library of Node's fetch); goal >= 1.2
# - WebSocket echo round trips against Node with the `ws` package; goal >= 1
# Node's packages are installed once into BUILD_FOLDER/bench-net-node.
# Ratios are ours over theirs, measured in the same run.
set -euo pipefail
build=$(realpath "${1:-build}")
megabytes=${2:-1024}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "$build/bench-net.XXXXXX")
node_folder="$build/bench-net-node"
nginx_pid=
ws_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  [ -n "$ws_pid" ] && kill "$ws_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -d "$node_folder/node_modules/ws" ] || [ ! -d "$node_folder/node_modules/undici" ]; then
  mkdir -p "$node_folder"
  npm install --prefix "$node_folder" --no-audit --no-fund --no-save ws@8.23.0 undici@6.24.1 >"$node_folder/install.log" 2>&1 \
    || { echo "ws and undici could not be installed; see $node_folder/install.log"; exit 1; }
fi

mkdir -p "$work/root" "$work/logs"
truncate -s "${megabytes}M" "$work/root/big.bin"
head -c 100 /dev/urandom | base64 -w0 >"$work/root/small.txt"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
error_log $work/logs/error.log;
pid $work/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 1000000;
  keepalive_timeout 60;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/root;
  }
}
CONF
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/small.txt" && break; sleep 0.1; done

/usr/bin/python3 "$here/ws-echo.py" >"$work/ws.port" &
ws_pid=$!
for _ in $(seq 50); do [ -s "$work/ws.port" ] && break; sleep 0.1; done
ws_port=$(cat "$work/ws.port")

ours() { "$build/bench/net/bench_net" "$here/bench.js" "$@" 2>/dev/null | tail -n 1; }
node_side() { NODE_PATH="$node_folder/node_modules" node "$here/node-run.js" "$@"; }
rate() { node -e 'const r = JSON.parse(process.argv[1]); if (r.error) { console.error(r.error); process.exit(1); }
  console.log(((r.bytes ? r.bytes / 1048576 : r.count) / r.seconds).toFixed(1));' "$1"; }

best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
curl_side() { curl -s -o /dev/null -w '%{speed_download}' "$1" | awk '{ printf "%.1f", $1 / 1048576 }'; }

# The machine is shared: within a run each side is measured twice, taking turns, and each keeps
# its better figure, so that a burst of load on one turn does not decide the ratio.
for run in 1 2; do
  echo "-- run $run"
  curl_a=$(curl_side "http://127.0.0.1:$port/big.bin")
  our_a=$(ours download "http://127.0.0.1:$port/big.bin")
  curl_b=$(curl_side "http://127.0.0.1:$port/big.bin")
  our_b=$(ours download "http://127.0.0.1:$port/big.bin")
  curl_rate=$(best "$curl_a" "$curl_b")
  our_rate=$(best "$(rate "$our_a")" "$(rate "$our_b")")
  grown=$(node -e 'const g = (t) => { const r = JSON.parse(t); return (r.peakKb - r.startKb) / 1024; };
    console.log(Math.max(g(process.argv[1]), g(process.argv[2])).toFixed(1))' "$our_a" "$our_b")
  echo "download ${megabytes} MB      curl $curl_rate MB/s   ours $our_rate MB/s   ratio $(ratio "$our_rate" "$curl_rate")   (goal >= 0.9)   peak $grown MB above the start (goal < 64)"

  for workload in "gets 10000 10,000 small GETs    " "concurrent 1000 1,000 concurrent GETs"; do
    set -- $workload
    mode=$1 count=$2
    shift 2
    node_a=$(rate "$(node_side "$mode" "http://127.0.0.1:$port/small.txt" "$count")")
    our_a=$(rate "$(ours "$mode" "http://127.0.0.1:$port/small.txt" "$count")")
    node_b=$(rate "$(node_side "$mode" "http://127.0.0.1:$port/small.txt" "$count")")
    our_b=$(rate "$(ours "$mode" "http://127.0.0.1:$port/small.txt" "$count")")
    node_rate=$(best "$node_a" "$node_b")
    our_rate=$(best "$our_a" "$our_b")
    printf '%-21s node fetch %s /s   ours %s /s   ratio %s   (goal >= 1.2)\n' "$*" "$node_rate" "$our_rate" "$(ratio "$our_rate" "$node_rate")"
  done

  node_rate=$(rate "$(node_side echo "ws://127.0.0.1:$ws_port/" 20000)")
  our_rate=$(rate "$(ours echo "ws://127.0.0.1:$ws_port/" 20000)")
  echo "WebSocket echo        node ws $node_rate /s   ours $our_rate /s   ratio $(ratio "$our_rate" "$node_rate")   (goal >= 1)"
done
