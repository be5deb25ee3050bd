#!/usr/bin/env bash
# Renders every picture of the shipped examples, and the timeline of a generated description
# of 200 events over 16 variables, with a real SVG renderer. Each picture must parse as XML,
# render at the pixel size its <svg> element names, and hold one interval bar per event and one
# lane per variable (the timeline) or one curve and one band (the goal curve); a curve that is
# 0 everywhere carries the caption that says the goal is never reached.
#   render.sh TEMPORA_CLI EXAMPLES_DIR WORK_DIR
set -euo pipefail
cli=$1
examples=$2
work=$3

for tool in rsvg-convert xmllint od; do
  command -v "$tool" >/dev/null || { echo "render.sh needs $tool: run scripts/install-deps" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# Width and height of a PNG, from its header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

svg_size() {
  echo "$(xmllint --xpath "string(/*[local-name()='svg']/@width)" "$1") $(xmllint --xpath "string(/*[local-name()='svg']/@height)" "$1")"
}

# The number of elements NAME whose class list holds CLASS.
count() {
  xmllint --xpath "count(//*[local-name()='$2'][contains(concat(' ', normalize-space(@class), ' '), ' $3 ')])" "$1"
}

render() {
  local svg=$1
  if ! xmllint --noout "$svg"; then
    fail "$svg does not parse as XML"
    return
  fi
  if ! rsvg-convert "$svg" -o "${svg%.svg}.png"; then
    fail "rsvg-convert cannot render $svg"
    return
  fi
  local expected actual
  expected=$(svg_size "$svg")
  actual=$(png_size "${svg%.svg}.png")
  [ "$expected" = "$actual" ] || fail "$svg renders at $actual, its <svg> says $expected"
  if grep -q -e 'href' -e '<script' -e '@import' -e 'url(http' "$svg"; then
    fail "$svg refers to something outside itself"
  fi
}

# The events and the variables that take part, as the instance report counts them; every event
# occurs in a run, only the steps of a plan (OCCURRED, when given) in a plan.
expect_timeline() {
  local description=$1 svg=$2 occurred=${3:-} events variables
  events=$("$cli" show --format json "$description" | grep -o '"earliest":' | wc -l)
  variables=$("$cli" show --format json "$description" | grep -o '"inStates":true' | wc -l)
  render "$svg"
  [ "$(count "$svg" rect interval)" = "$events" ] || fail "$svg: $(count "$svg" rect interval) bars for $events events"
  [ "$(count "$svg" g lane)" = "$variables" ] || fail "$svg: $(count "$svg" g lane) lanes for $variables variables"
  occurred=${occurred:-$events}
  [ "$(count "$svg" path occurrence)" = "$occurred" ] || fail "$svg: $(count "$svg" path occurrence) occurrences, not $occurred"
}

pictures=0
for description in "$examples"/*.txt; do
  name=$(basename "$description" .txt)
  for run in "1 10" "2 10" "7 100"; do
    set -- $run
    svg="$work/$name-seed$1-scale$2.svg"
    "$cli" timeline "$description" --seed "$1" --scale "$2" -o "$svg" || fail "timeline of $description failed"
    expect_timeline "$description" "$svg"
    pictures=$((pictures + 1))
  done
  svg="$work/$name-curve.svg"
  "$cli" simulate "$description" --runs 2000 --curve -o "$svg" || fail "curve of $description failed"
  render "$svg"
  [ "$(count "$svg" path curve)" = 1 ] || fail "$svg has no curve"
  [ "$(count "$svg" path band)" = 1 ] || fail "$svg has no band"
  pictures=$((pictures + 1))
  # The planner's plan read back from its solution text, and the timed search's plan.
  "$cli" plan "$description" --output "$work/$name-plan.txt" >/dev/null || fail "plan of $description failed"
  steps=$(grep -c '^Event ' "$work/$name-plan.txt" || true)
  svg="$work/$name-plan.svg"
  "$cli" timeline "$description" --plan "$work/$name-plan.txt" -o "$svg" 2>/dev/null ||
    fail "timeline of the plan of $description failed"
  expect_timeline "$description" "$svg" "$steps"
  steps=$("$cli" plan "$description" --timed --format json | grep -o '"rule":' | wc -l)
  svg="$work/$name-timed.svg"
  "$cli" timeline "$description" --timed -o "$svg" || fail "timeline of the timed plan of $description failed"
  expect_timeline "$description" "$svg" "$steps"
  pictures=$((pictures + 2))
done

# 200 events over 16 variables, with long names.
large="$work/large.txt"
{
  printf 'Variables:'
  for v in $(seq 0 15); do printf ' variableWithALongName%s' "$v"; done
  printf '\nInitial State: variableWithALongName0\nGoal: variableWithALongName15\n'
  for e in $(seq 0 199); do
    printf 'Event anEventWithAVeryLongNameIndeed%s happens between %s and %s\n' "$e" "$e" "$((e + 1 + e % 9))"
    printf 'If variableWithALongName%s\nthen variableWithALongName%s, not variableWithALongName%s\n' \
      "$((e % 16))" "$(((e + 1) % 16))" "$(((e + 7) % 16))"
  done
} >"$large"
"$cli" timeline "$large" --scale 100 -o "$work/large.svg" || fail "timeline of the large description failed"
expect_timeline "$large" "$work/large.svg"
pictures=$((pictures + 1))

# A goal no run reaches: both curves lie on the time axis, with the caption that says so.
never="$work/never.txt"
printf 'Variables: lamp, power\nGoal: lamp\nEvent on happens between 1 and 5\nthen power\n' >"$never"
"$cli" simulate "$never" --runs 100 --curve -o "$work/never-curve.svg" || fail "curve of $never failed"
"$cli" probability "$never" --curve --quiet -o "$work/never-exact.svg" || fail "exact curve of $never failed"
for svg in "$work/never-curve.svg" "$work/never-exact.svg"; do
  render "$svg"
  [ "$(count "$svg" path curve)" = 1 ] || fail "$svg has no curve"
  [ "$(count "$svg" text zero-curve)" = 1 ] || fail "$svg has no caption saying the goal is never reached"
  pictures=$((pictures + 1))
done

echo "$pictures pictures rendered"
exit $status
