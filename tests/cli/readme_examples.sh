#!/usr/bin/env bash
# Runs every tempora-cli example of a Markdown file as written, in a copy of examples/, and
# compares what it prints (standard output and standard error, as a terminal shows them) with
# the lines the file shows under it. An example is a line "$ COMMAND" of a code block,
# indented or fenced; the lines up to the next "$ " line or the end of the block are what it
# prints, a line "[...]" standing for any number of lines; blank lines at the end of either
# side are not compared. Examples of one block run one after another in the same folder.
#   readme_examples.sh TEMPORA_CLI MARKDOWN_FILE EXAMPLES_DIR WORK_DIR
set -euo pipefail
cli=$1
markdown=$2
examples=$3
work=$4

rm -rf "$work"
mkdir -p "$work/bin" "$work/run"
ln -s "$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")" "$work/bin/tempora-cli"
cp "$examples"/*.txt "$work/run/"

status=0
examples_run=0

# True when the lines of file $2 match the pattern lines of file $1 ("[...]" matches any run of
# lines, the first match of the line after it being taken).
matches() {
  awk '
    NR == FNR { want[++n] = $0; next }
    { got[++m] = $0 }
    END {
      while (n > 0 && want[n] == "") n--
      while (m > 0 && got[m] == "") m--
      i = 1; j = 1
      while (i <= n) {
        if (want[i] == "[...]") {
          if (i == n) exit 0
          while (j <= m && got[j] != want[i + 1]) j++
          if (j > m) exit 1
          i++
          continue
        }
        if (j > m || got[j] != want[i]) exit 1
        i++; j++
      }
      exit (j <= m) ? 1 : 0
    }' "$1" "$2"
}

# Runs the example whose command is $1 and expected lines are in $work/expected.
check_example() {
  local command=$1
  if [[ $command == *jq* ]] && ! command -v jq >/dev/null; then
    echo "skipped (no jq): $command"
    return
  fi
  (cd "$work/run" && PATH="$work/bin:$PATH" bash -c "$command" >"$work/actual" 2>&1) || true
  examples_run=$((examples_run + 1))
  if ! matches "$work/expected" "$work/actual"; then
    echo "FAIL: $markdown: \$ $command" >&2
    diff -u "$work/expected" "$work/actual" >&2 || true
    status=1
  fi
}

# The code blocks' lines, indented ones with four spaces taken off, fenced ones (```) as they
# are; a line "@@" ends a block.
awk '
  /^```/ {
    if (fenced || inBlock) print "@@"
    inBlock = 0
    fenced = !fenced
    next
  }
  fenced { print; next }
  /^    / { print substr($0, 5); inBlock = 1; next }
  /^$/ { if (inBlock) print ""; next }
  { if (inBlock) print "@@"; inBlock = 0 }
  END { if (inBlock || fenced) print "@@" }' "$markdown" >"$work/blocks"

command=""
while IFS= read -r line || [ -n "$line" ]; do
  if [[ $line == '$ '* || $line == '@@' ]]; then
    if [ -n "$command" ]; then
      check_example "$command"
    fi
    command=""
    if [[ $line == '$ tempora-cli'* ]]; then
      command=${line#\$ }
      : >"$work/expected"
    elif [[ $line == '$ '* ]]; then
      # A command of another program in a block of examples, such as the set-up of a file.
      command=${line#\$ }
      : >"$work/expected"
    fi
    if [[ $line == '@@' ]]; then
      rm -rf "$work/run" && mkdir -p "$work/run" && cp "$examples"/*.txt "$work/run/"
    fi
    continue
  fi
  if [ -n "$command" ]; then
    printf '%s\n' "$line" >>"$work/expected"
  fi
done <"$work/blocks"

echo "$examples_run examples of $markdown run"
[ "$examples_run" -gt 0 ] || { echo "FAIL: no example found in $markdown" >&2; status=1; }
exit $status
