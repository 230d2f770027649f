#!/usr/bin/env bash
# The host's JSON reader beside nlohmann-json's SAX reader building the same host values.
set -euo pipefail
build=$1
"$build/bench/json/bench_json"
