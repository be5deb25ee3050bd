#!/usr/bin/env bash
# A large description is loaded in at most eight times its size: the peak resident memory of
# check, show, chains and plan up to its search, on a generated description of 20 MB.
#   loading_memory.sh TEMPORA_CLI WORK_FOLDER
set -euo pipefail
cli=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -x /usr/bin/time ]; then
  echo "GNU time (/usr/bin/time) is missing: skipped"
  exit 77
fi
mkdir -p "$work"
report=$(python3 "$root/scripts/bench-loading" --mb 20 --runs 1 --keep "$work/large.txt" "$cli")
echo "$report"
# The rows of the table end with the peak over the file's size.
awk '$1 ~ /^(check|show|chains|plan)$/ { rows++; if ($NF + 0 > 8) { bad = 1; print "above 8 times the file: " $0 } }
     END { if (rows != 4) { print "expected 4 rows, read " rows; bad = 1 } exit bad }' <<<"$report"
rm -f "$work/large.txt"
