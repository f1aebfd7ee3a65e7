#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them: fetching the user's entry against the bare
# LDAP search, rewriting a large signature and the sample template, and a whole update
# run against one search per placeholder, loading and saving files of every line-end
# style, the registry work of one run on small and large stores, and whole logon runs
# next to the directory's own client (Kerberos, anonymous, nothing to do), many mail
# accounts, many companion files and a copy per mailbox, the peak memory of an update
# of a large template, and a storm of logons next to ldapsearch's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-config.sh
pennrove_configure release
cmake --build build/release -j"$(nproc)" --target lookup_bench rewrite_bench update_run_bench line_ends_bench registry_store_bench logon_bench group_match_bench samba_logon_bench storm_bench memory_bench
build/release/bench/lookup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build/release/bench/rewrite_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build/release/bench/update_run_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
build/release/bench/line_ends_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
build/release/bench/registry_store_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
build/release/bench/logon_bench
build/release/bench/group_match_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
build/release/bench/memory_bench
# Against a Samba domain controller of its own, in a network namespace (as root).
/usr/bin/python3 tests/tools/samba_dc.py build/release/samba-dc build/release/bench/samba_logon_bench
# The storm reaches slapd by the domain's name too: with the machine's hosts file and
# corp.example as 127.0.0.1, mounted over /etc/hosts in a mount namespace of its own.
/usr/bin/unshare --mount --propagation private -- /bin/sh -c \
  '{ cat /etc/hosts && echo "127.0.0.1 corp.example"; } >"$0" && mount --bind "$0" /etc/hosts && exec "$@"' \
  build/release/storm-hosts build/release/bench/storm_bench
