#!/usr/bin/env bash
# Ctrl-C during long work: tempora-cli, sent SIGINT, ends with exit code 130 and says how far it
# got; a stopped summary counts the first N runs, which --runs N counts again, whatever --jobs.
# Usage: interrupt.sh TEMPORA_CLI EXAMPLES_DIR WORK_DIR
set -u
cli=$1
examples=$2
work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
# Job control: a background job keeps the default action of SIGINT (it would ignore it otherwise).
set -m
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Many overlapping events with rules on few variables and a goal no rule makes: the search and
# the sweep have far more than a second's work.
{
    echo "Variables: v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, never"
    echo "Initial State: v0, v3"
    echo "Goal: never"
    for e in $(seq 0 25); do
        a=$((e % 12)) b=$(((e + 1) % 12)) c=$(((e + 3) % 12)) d=$(((e + 5) % 12))
        printf 'Event e%d happens between 0 and 10\nIf v%d\nthen not v%d, v%d\n' "$e" "$a" "$a" "$b"
        printf 'If not v%d and v%d\nthen v%d, not v%d\nIf v%d\nthen not v%d\n\n' "$a" "$c" "$a" "$d" "$d" "$c"
    done
} >big.txt

# Runs COMMAND... in the background, sends it SIGINT after a second and a half (a progress line
# is due after one) and waits for it; the exit code in $code, standard output in out.txt,
# standard error in err.txt.
interrupt() {
    "$@" >out.txt 2>err.txt &
    local pid=$!
    sleep 1.5
    kill -INT "$pid"
    wait "$pid"
    code=$?
}

# A field of the one JSON document of out.txt, as jq would print it, without jq.
field() { sed -n "s/.*\"$1\":\\([^,}]*\\).*/\\1/p" out.txt; }

lamp="$examples/lamp.txt"
for jobs in 1 3; do
    interrupt "$cli" simulate "$lamp" --summary --runs 1000000000 --jobs "$jobs" --format json --progress
    [ "$code" = 130 ] || fail "summary --jobs $jobs: exit code $code, not 130"
    [ "$(field stopped)" = true ] || fail "summary --jobs $jobs: no \"stopped\": true in $(cat out.txt)"
    grep -q '^tempora-cli: counting: [0-9]* of 1000000000 runs, [0-9]* runs/s, [0-9]* s left, ' err.txt ||
        fail "summary --jobs $jobs: no progress line in $(cat err.txt)"
    runs=$(field runs) notRun=$(field notRun) reached=$(field goalReached) low=$(field low)
    [ -n "$runs" ] && [ "$runs" -gt 0 ] || fail "summary --jobs $jobs: no runs counted"
    "$cli" simulate "$lamp" --summary --runs $((runs + notRun)) --jobs 2 --format json >out.txt
    [ "$(field goalReached)" = "$reached" ] && [ "$(field low)" = "$low" ] ||
        fail "summary --jobs $jobs: --runs $((runs + notRun)) counts $(cat out.txt), not $reached reached"
    [ -z "$(field stopped)" ] || fail "a summary that ran to its end says stopped"
done

interrupt "$cli" simulate "$lamp" --summary --runs 1000000000
[ "$code" = 130 ] || fail "text summary: exit code $code"
n=$(sed -n 's/^Goal accomplished in [0-9]* of \([0-9]*\) simulations$/\1/p' out.txt)
grep -qx "Stopped early: the counts are of the first $n simulations (--runs $n counts the same)" out.txt ||
    fail "text summary: no line that says it stopped early in $(cat out.txt)"

interrupt "$cli" simulate "$lamp" --curve --runs 1000000000 --progress
[ "$code" = 130 ] || fail "curve: exit code $code"
grep -q '^tempora-cli: stopped by Ctrl-C: [0-9]* of 1000000000 runs played; no curve drawn$' err.txt ||
    fail "curve: $(cat err.txt)"
grep -q '^tempora-cli: counting: ' err.txt || fail "curve: no progress line in $(cat err.txt)"

interrupt "$cli" plan big.txt --jobs 2 --quiet
[ "$code" = 130 ] || fail "plan: exit code $code"
grep -q '^tempora-cli: stopped by Ctrl-C: [0-9]* nodes stored in .* s, .* MB held at most; no plan found so far$' \
    err.txt || fail "plan: $(cat err.txt)"

interrupt "$cli" probability big.txt --jobs 2 --quiet --max-nodes 4000000000
[ "$code" = 130 ] || fail "probability: exit code $code"
grep -q '^tempora-cli: stopped by Ctrl-C: the sweep got to time .*, [0-9]* states carried in .* s; no probability computed$' \
    err.txt || fail "probability: $(cat err.txt)"

# Work that does not read the flag ends as it did without the handler, killed by the signal
# (which the shell reports as 128 + 2 too); were the signal only noted, the runs would go on.
interrupt "$cli" simulate "$lamp" --runs 1000000000 --compact
[ "$code" = 130 ] && ! grep -q 'stopped by Ctrl-C' err.txt || fail "reports of runs: exit code $code, $(cat err.txt)"

[ "$failures" = 0 ] && echo "every interrupted command said how far it got"
[ "$failures" = 0 ]
