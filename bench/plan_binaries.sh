#!/usr/bin/env bash
# Times whole `tempora-cli plan` runs on instances of the chained family (sixteen variables,
# 56 to 60 events in 6 or 7 chains, goal out of reach, so the whole space is explored), the
# previous binary beside the current one in one run:
#
#   bench/plan_binaries.sh PREVIOUS_CLI CURRENT_CLI WRITER [SEED:SPREAD ...]
#
# WRITER is build/bench/tempora_write_chained. For every instance it prints the nodes
# explored, the search's seconds (the JSON's "seconds"), nodes per second of the search, the
# whole run's wall time and its peak resident set per node (GNU time's maximum resident set
# size over the nodes) of: the previous binary, the current one on one thread (--jobs 1) and
# the current one on one thread a core.
set -euo pipefail

previous=$1
current=$2
writer=$3
shift 3
instances=("$@")
if [ ${#instances[@]} -eq 0 ]; then
    instances=(2:0 32:0 10:100 17:100 "${TEMPORA_BENCH_LARGEST:-39:100}")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME BINARY ARGS...: one line "NAME nodes seconds nodes/s bytes/node"
run() {
    local name=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" --quiet --format json > "$work/out" || true
    local nodes search wall kib
    nodes=$(sed -n 's/.*"nodesExplored":\([0-9]*\).*/\1/p' "$work/out")
    search=$(sed -n 's/.*"seconds":\([0-9.e+-]*\).*/\1/p' "$work/out")
    read -r wall kib < <(tail -n 1 "$work/time")
    awk -v name="$name" -v n="$nodes" -v s="$search" -v w="$wall" -v k="$kib" 'BEGIN {
        printf "| %s | %d | %.3f s | %.2f M | %.2f s | %.1f |\n", name, n, s, n / (s > 0 ? s : 1e-9) / 1e6, w,
            k * 1024 / n }'
}

echo "| instance / binary | nodes | search | nodes/s | wall | peak bytes/node |"
echo "| --- | ---: | ---: | ---: | ---: | ---: |"
for instance in "${instances[@]}"; do
    seed=${instance%%:*}
    spread=${instance##*:}
    file="$work/chained-$seed-$spread.txt"
    "$writer" "$seed" "$spread" "$file"
    run "chained $seed:$spread previous" "$previous" plan "$file"
    run "chained $seed:$spread --jobs 1" "$current" plan "$file" --jobs 1
    run "chained $seed:$spread one a core" "$current" plan "$file"
done
