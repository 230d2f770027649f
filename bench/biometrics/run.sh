#!/usr/bin/env bash
# Enrolment and signing of the device credential (private keyring and fprintd with the virtual
# reader), beside the openssl command line doing the same cryptography on this machine.
#   bench/biometrics/run.sh BUILD_FOLDER
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
wrappers="$here/../../tests/platform/linux/biometrics"

echo "-- Fernwick: enrolment (2048-bit key, stored in the keyring) and signing (lookup, fingerprint check, signature)"
QT_QPA_PLATFORM=offscreen "$wrappers/with-fprintd.sh" "$wrappers/with-keyring.sh" "$build/bench/biometrics/bench_biometrics" 2> >(grep -v "propagateSizeHints" >&2)

# Median, minimum and maximum in milliseconds of 20 runs of a command.
measure() {
  local label=$1; shift
  local times=()
  for _ in $(seq 20); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" '
    { t[NR] = $1 }
    END { printf "%-44s median %8.2f ms   min %8.2f ms   max %8.2f ms\n", label, (t[10] + t[11]) / 2000, t[1] / 1000, t[NR] / 1000 }'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/key.pem" 2>/dev/null
printf 'nonce-4711' >"$work/message"
echo "-- openssl command line, 20 runs each"
measure "openssl genpkey RSA 2048" openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/new.pem"
measure "openssl dgst -sha256 -sign" openssl dgst -sha256 -sign "$work/key.pem" -out "$work/sig" "$work/message"
