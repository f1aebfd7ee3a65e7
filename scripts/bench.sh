#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them: one directory lookup against the bare
# LDAP search, and rewriting a large signature and the sample template.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-config.sh
pennrove_configure release
cmake --build build/release -j"$(nproc)" --target lookup_bench rewrite_bench
build/release/bench/lookup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build/release/bench/rewrite_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
