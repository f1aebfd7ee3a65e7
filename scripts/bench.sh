#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them: one directory lookup against the bare
# LDAP search, and rewriting a large signature and the sample template.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPENNROVE_BENCH=ON >/dev/null
cmake --build build/release -j"$(nproc)" --target lookup_bench rewrite_bench
build/release/bench/lookup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build/release/bench/rewrite_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
