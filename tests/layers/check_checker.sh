#!/usr/bin/env bash
# The layer check's own test: on the fixture tree FIXTURE, whose every offence is listed in
# FIXTURE/expected as FILE:LINE, check_layers.sh must fail and report exactly those lines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixture=${1:?usage: check_checker.sh FIXTURE}

status=0
output=$(bash "$here/check_layers.sh" "$fixture") || status=$?
if [ "$status" -ne 1 ]; then
  echo "$output"
  echo "check_layers.sh ended with $status on $fixture, not with 1"
  exit 1
fi
reported=$(grep -oE '^[^: ]+:[0-9]+:' <<<"$output" | sed 's/:$//' | sort)
if [ "$reported" != "$(sort "$fixture/expected")" ]; then
  echo "$output"
  echo "check_layers.sh reported these lines, not those of $fixture/expected:"
  diff <(sort "$fixture/expected") <(echo "$reported") || true
  exit 1
fi
echo "check_layers.sh reports every offence of $fixture and nothing else"
