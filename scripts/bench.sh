#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them: fetching the user's entry against the bare
# LDAP search, rewriting a large signature and the sample template, and a whole update
# run against one search per placeholder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPENNROVE_BENCH=ON >/dev/null
cmake --build build/release -j"$(nproc)" --target lookup_bench rewrite_bench update_run_bench
build/release/bench/lookup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build/release/bench/rewrite_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build/release/bench/update_run_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
