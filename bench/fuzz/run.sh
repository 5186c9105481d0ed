#!/usr/bin/env bash
# Builds the importers' fuzz targets with clang and runs each for a bounded time, all at once.
#   bash bench/fuzz/run.sh [SECONDS] [FORMAT...]      FORMAT: graphml gexf gml net edges csv
# SECONDS defaults to 120 (FUZZ_TIME); FUZZ_WORKERS (default 2) processes per target.
# The growing corpus stays in $FUZZ_BUILD/fuzz-corpus/FORMAT (seeded from examples/, files
# under 64 KiB); crashers, timeouts and out-of-memory inputs go to
# $FUZZ_BUILD/fuzz-artifacts/FORMAT/, and the logs to $FUZZ_BUILD/fuzz-logs/FORMAT.log.
# CORVENA_FUZZ_LAYOUT=1 also lays out coordinate-less inputs (much slower).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-${FUZZ_TIME:-120}}
shift || true
formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(graphml gexf gml net edges csv)
workers=${FUZZ_WORKERS:-2}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCORVENA_BUILD_FUZZERS=ON \
    -DCORVENA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "${formats[@]/#/fuzz_import_}"

seed() { # format -> seed files from the examples and the regression corpus
    local f=$1 pattern
    case $f in
    edges) pattern='.*\.\(edges\|txt\)$' ;;
    csv) pattern='.*\.\(csv\|tsv\)$' ;;
    *) pattern=".*\.$f\$" ;;
    esac
    find "$root/examples" "$root/tests/core/import/corpus/$f" -type f -size -64k \
        -regex "$pattern" 2>/dev/null || true
}

pids=()
for f in "${formats[@]}"; do
    corpus=$build/fuzz-corpus/$f
    artifacts=$build/fuzz-artifacts/$f
    mkdir -p "$corpus" "$artifacts" "$build/fuzz-logs"
    seed "$f" | while read -r s; do cp -n "$s" "$corpus/"; done
    before=$(find "$artifacts" -type f | wc -l)
    echo "$f: $seconds s, $workers worker(s), log $build/fuzz-logs/$f.log"
    (
        # The suppressions name leaks in system libraries only.
        LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" "$build/bin/fuzz_import_$f" -max_total_time="$seconds" \
            -fork="$workers" -ignore_crashes=1 -timeout=10 -rss_limit_mb=2048 \
            -max_len=65536 -artifact_prefix="$artifacts/" "$corpus" \
            >"$build/fuzz-logs/$f.log" 2>&1 || true
        after=$(find "$artifacts" -type f | wc -l)
        echo "$f: done, $((after - before)) new artifact(s) in $artifacts"
    ) &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
