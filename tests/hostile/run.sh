#!/usr/bin/env bash
# Hostile inputs through the real programs: binary bytes, huge lines and files, many names,
# odd numbers and literals, directories and devices as file names, standard input that ends
# or is closed at every prompt, and thousands of answers on one line. Every big input is
# generated here, at test time.
#
#   run.sh TEMPORA TEMPORA_CLI WORK_DIR
#
# Each case must end with the expected exit code, in bounded time and memory, with no
# sanitizer report, and its output must hold the case's key lines.
set -u

if [ $# -ne 3 ]; then
  echo "usage: run.sh TEMPORA TEMPORA_CLI WORK_DIR" >&2
  exit 2
fi
absolute() { case "$1" in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$PWD/$1" ;; esac; }
tempora=$(absolute "$1")
cli=$(absolute "$2")
work=$(absolute "$3")

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 2

failures=0
fail() {
  echo "FAIL [$name]: $*"
  failures=$((failures + 1))
}

# Peak resident memory is measured where /usr/bin/time is available.
measure=()
if [ -x /usr/bin/time ]; then
  measure=(/usr/bin/time -f '%M' -o "$work/.rss")
fi

# run NAME SECONDS MAX_MB EXPECTED_EXIT STDIN COMMAND... ; STDIN is a file, or "closed" for a
# closed standard input. Leaves the output in NAME.out and NAME.err.
run() {
  name=$1
  local seconds=$2 max_mb=$3 expected=$4 input=$5
  shift 5
  rm -f "$work/.rss"
  local status
  if [ "$input" = closed ]; then
    timeout "$seconds" "${measure[@]}" "$@" >"$name.out" 2>"$name.err" <&-
  else
    timeout "$seconds" "${measure[@]}" "$@" >"$name.out" 2>"$name.err" <"$input"
  fi
  status=$?
  if [ "$status" -eq 124 ]; then
    fail "no end within ${seconds}s"
  elif [ "$status" -ne "$expected" ]; then
    fail "exit code $status, expected $expected"
  fi
  if grep -aqE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:' "$name.err"; then
    fail "sanitizer report:"
    grep -aE 'ERROR:|runtime error:|SUMMARY:' "$name.err" | head -5
  fi
  if [ -s "$work/.rss" ]; then
    local kb
    kb=$(grep -aE '^[0-9]+$' "$work/.rss" | tail -1)
    if [ -n "$kb" ] && [ "$kb" -gt $((max_mb * 1024)) ]; then
      fail "peak memory ${kb} KB above ${max_mb} MB"
    fi
  fi
}

# has FILE TEXT: the output holds TEXT (a fixed string).
has() {
  grep -aqF -- "$2" "$name.$1" || fail "no '$2' in $name.$1"
}
# lacks FILE TEXT: the output does not hold TEXT.
lacks() {
  if grep -aqF -- "$2" "$name.$1"; then fail "unexpected '$2' in $name.$1"; fi
}
# count FILE TEXT N: exactly N lines hold TEXT.
count() {
  local n
  n=$(grep -acF -- "$2" "$name.$1")
  [ "$n" -eq "$3" ] || fail "$n lines with '$2' in $name.$1, expected $3"
}
# ends_with FILE TEXT: the output's last line is TEXT.
ends_with() {
  [ "$(tail -n 1 "$name.$1")" = "$2" ] || fail "$name.$1 does not end with '$2'"
}

PROMPT=' (type QUIT to quit the program)'
OUT_OF_RANGE='The program finished given a granularity scale out of range'
SCALE_PROMPT='To run a simulation, provide a granularity scale of 10 to 100:'
FAILED=' Fail to read a new instance from '

# The default instance and a small loadable one.
printf 'Variables: a\nGoal: a\nEvent e happens between 0 and 10\nthen a\n' >testInstance.txt
printf 'Variables: g\nGoal: g\nEvent go happens between 1 and 2\nthen g\n' >good.txt

# ---- NUL bytes inside lines: a line ends for the scanner at its first NUL ----
printf 'Variables: a\0b, c\nGoal: a\0 not a\nEvent e happens between 1 and 2\0 and 0\nthen a\0 not a\n' >nul.txt
printf 'nul.txt 10\nQUIT\n' >nul.in
run nul_dialogue 60 1024 0 nul.in "$tempora"
has out 'List of all 1 variables in order: '
has out 'Event e shall occur at a point of time in the time interval [1, 2].'
count out '**  Goal is ACCOMPLISHED in this simulation **' 3
ends_with out "$PROMPT"
run nul_lex 60 1024 0 /dev/null "$cli" lex nul.txt
count out 'Token[' 15

# ---- lines of 1 MB: one name of 1 MB, 350,000 tokens, 500,000 unknown tokens ----
{
  printf 'Variables: '; head -c 1048576 /dev/zero | tr '\0' 'n'; printf ' m\n'
  printf 'Goal: '; awk 'BEGIN { for (i = 0; i < 350000; i++) printf "m, "; print "" }'
  printf 'Event e happens between 1 and 2\nthen m '; head -c 1048576 /dev/zero | tr '\0' '@'
  printf '\nInitial State: '; awk 'BEGIN { for (i = 0; i < 500000; i++) printf "? "; print "" }'
} >long.txt
printf 'long.txt 9\n' >long.in
run long_lines 120 2048 0 long.in "$tempora"
has out 'Line[4] read:'
has out 'List of all 2 variables in order: '
has out "$SCALE_PROMPT"
ends_with out "$OUT_OF_RANGE"
count out '[?]' 500000

# ---- a file name of 1 MB at the prompt ----
{ head -c 1048576 /dev/zero | tr '\0' 'f'; printf ' QUIT\n'; } >long_name.in
run long_name 60 1024 0 long_name.in "$tempora"
has out ' File name longer than 39 characters: fff'
lacks out "$FAILED"
ends_with out "$PROMPT"

# ---- 1,000,000 events, one after the other; simulated without a report ----
awk 'BEGIN { print "Variables: x"; print "Goal: x"
             for (i = 0; i < 1000000; i++) { print "Event e" i " " i " " i + 1; print "then x" } }' >events.txt
run million_events 300 4096 0 /dev/null "$cli" simulate events.txt --summary --runs 1
has out 'Goal accomplished in 1 of 1 simulations'
rm -f events.txt

# ---- 70,000 distinct names: ids run out at 65,536, states take ids 0 to 15 ----
awk 'BEGIN { printf "Variables:"; for (i = 0; i < 70000; i++) printf " v%d", i; print ""
             print "Initial State: v0 v15 v16 v69999"; print "Goal: v1 not v65536"
             print "Event e happens between 0 and 1"; print "If v0"; print "then v1 v69999" }' >names.txt
run many_names_show 60 1024 0 /dev/null "$cli" show names.txt
has out 'List of all 65536 variables in order: '
has out 'Variable#65535: v65535'
lacks out 'v65536'
[ -s "$name.err" ] && fail "the reader's messages without --verbose"
run many_names_verbose 60 1024 0 /dev/null "$cli" --verbose show names.txt
has err 'Too many variable names! At most 65536 names can be given ids; v65536 and later new names are left out'
count err 'Wrong variable id! At most 16 variables can be used' 3
printf 'names.txt 9\n' >names.in
run many_names_dialogue 60 1024 0 names.in "$tempora"
has out 'List of all 65536 variables in order: '
ends_with out "$OUT_OF_RANGE"

# ---- every byte value, in a description and as the dialogue's standard input ----
{
  for i in $(seq 0 255); do printf "\\$(printf '%03o' "$i")"; done
  printf '\n'
  for i in $(seq 0 255); do printf "Goal: x\\$(printf '%03o' "$i")y z\n"; done
  printf 'Event e happens between 0 and 1\nthen x\n'
} >bytes.txt
cp bytes.txt bytes.in
printf ' bytes.txt 10 QUIT\n' >>bytes.in
run every_byte_dialogue 60 1024 0 bytes.in "$tempora"
has out 'Event e shall occur at a point of time in the time interval [0, 1].'
has out 'Line[260] read:	then x'
count out "$SCALE_PROMPT" 1
ends_with out "$PROMPT"
run every_byte_lex 60 1024 0 /dev/null "$cli" lex bytes.txt
has out 'Lexical Info of'
run every_byte_show 60 1024 0 /dev/null "$cli" show bytes.txt
has out 'List of all 65 variables in order: '
run every_byte_verbose 60 1024 0 /dev/null "$cli" --verbose show bytes.txt
has err 'Goal: x\x1by z'
lacks err "$(printf '\033')"

# ---- unterminated string literals: closed at the end of the line ----
printf 'Variables: a "b c\n"\nGoal: "open a\nEvent e happens between 1 and 2 "\nthen a\n' >literals.txt
run literals_lex 60 1024 0 /dev/null "$cli" lex literals.txt
has out 'Token[3]:"b c"		STRING_LITERAL'
has out 'Token[0]:""		STRING_LITERAL'
has out 'Token[2]:"open a"		STRING_LITERAL'
run literals_show 60 1024 0 /dev/null "$cli" show literals.txt
has out 'List of all 1 variables in order: '
has out 'Event e shall occur at a point of time in the time interval [1, 2].'

# ---- numbers: '1.2.3' is no number, '.' a period, '5.' the number 5 ----
printf 'Goal: x\nEvent e happens between 1.2.3 and 5.\nthen x\nEvent f happens between . and 5. 7\nthen x\n' >numbers.txt
run numbers_show 60 1024 0 /dev/null "$cli" show numbers.txt
lacks err '[1.2.3]'
run numbers_verbose 60 1024 0 /dev/null "$cli" --verbose show numbers.txt
has err '[1.2.3]'
has err 'Event e missing the second time interval information!!'
has out 'Event f shall occur at a point of time in the time interval [5, 7].'
run numbers_lex 60 1024 0 /dev/null "$cli" lex numbers.txt
has out 'Token[4]:1.2.3		UNKNOWN'
has out 'Token[4]:.		PERIOD'
has out 'Token[6]:5.		NUMERICAL_LITERAL'

# ---- bounds no number holds: refused with their place by every command that computes ----
nines=$(head -c 400 /dev/zero | tr '\0' '9')
printf 'Variables: a\nGoal: a\nEvent e happens between 1 and %s\nthen a\n' "$nines" >overflow.txt
printf 'Variables: a\nGoal: a\nEvent e happens between 0.30000000000000001 and 2\nthen a\n' >inexact.txt
run overflow_check 60 1024 2 /dev/null "$cli" check overflow.txt
has out 'overflow.txt:3:31: error: the bound 999999999999999999999999... (400 characters) is beyond'
run inexact_check 60 1024 2 /dev/null "$cli" check inexact.txt
has out 'inexact.txt:3:25: error: the bound 0.30000000000000001 has digits that no number keeps, it would be read as 0.3'
for file in overflow inexact; do
  for command in chains plan simulate 'simulate --summary' 'simulate --curve -o c.svg' 'timeline -o t.svg'; do
    # shellcheck disable=SC2086 # the command's words are split on purpose
    run "${file}_${command%% *}" 60 1024 2 /dev/null "$cli" $command "$file.txt"
    has err "tempora-cli: $file.txt:3:"
    has err '[unrepresentable-bound]'
    lacks out 'inf'
  done
  # show displays the instance as it was read, and refuses nothing.
  run "${file}_show" 60 1024 0 /dev/null "$cli" show "$file.txt"
  has out 'Event e'
done
printf 'x.txt\n' >plan_for_overflow.txt
run overflow_validate 60 1024 2 /dev/null "$cli" validate overflow.txt plan_for_overflow.txt
has err '[unrepresentable-bound]'
# The largest finite bounds load, and no picture, curve or search loops on their span.
huge=17976931348623157$(head -c 292 /dev/zero | tr '\0' '0')
printf 'Variables: a\nGoal: a\nEvent e happens between 0 and %s\nthen a\nEvent f happens between 1 and %s\nthen a\n' \
  "$huge" "$huge" >largest.txt
# The searches and the console's generator take them; the sound generator refuses bounds whose
# exact ticks would not fit, and says so.
for command in plan 'plan --timed' 'timeline -o t.svg --generator console' 'timeline --format json --generator console' \
  'simulate --curve -o c.svg --generator console' 'simulate --summary --generator console'; do
  # shellcheck disable=SC2086
  run "largest_${command%% *}" 60 1024 0 /dev/null "$cli" $command largest.txt
done
for command in 'timeline -o t.svg' 'simulate --curve -o c.svg' 'simulate --summary'; do
  # shellcheck disable=SC2086
  run "largest_sound_${command%% *}" 60 1024 2 /dev/null "$cli" $command largest.txt
  has err 'has no exact time points'
done

# ---- words ending in a period in comments: the reader's messages are check's and --verbose's ----
printf 'Variables: a // the drain.\nGoal: a\nEvent e happens between 1 and 2 // then drain.\nthen a\n' >comments.txt
run comments_show 60 1024 0 /dev/null "$cli" show comments.txt
lacks err '[drain.]'
for command in chains plan simulate timeline; do
  # "//" after words starts no comment: an error of the description, computed on with --lenient.
  run "comments_$command" 60 1024 2 /dev/null "$cli" "$command" comments.txt
  has err '[comment-after-word]'
  run "comments_lenient_$command" 60 1024 0 /dev/null "$cli" "$command" --lenient comments.txt
  lacks err '[drain.]'
done

# ---- a directory and a device as file names ----
mkdir -p folder
printf '. folder .. /dev/null 10 QUIT\n' >paths.in
run paths_dialogue 60 1024 0 paths.in "$tempora"
count out 'Cannot open this file!' 3
has out "${FAILED}folder"
has out "${FAILED}.."
count out "$SCALE_PROMPT" 1
count out '**  Goal NOT accomplished in this simulation **' 1
ends_with out "$PROMPT"
run directory_cli 60 1024 2 /dev/null "$cli" show folder
has err 'cannot read folder'
run devnull_cli 60 1024 2 /dev/null "$cli" chains /dev/null
has err 'tempora-cli: /dev/null:1:1: error:'
has err '[not-a-description]'

# ---- files that describe nothing: refused by every command but show, lex and check ----
: >empty.txt
for i in $(seq 128 255) 0 1 27; do printf "\\$(printf '%03o' "$i")"; done >garbage.bin
for file in empty.txt garbage.bin; do
  for command in chains plan simulate 'simulate --summary' timeline; do
    # shellcheck disable=SC2086
    run "nothing_${command%% *}" 60 1024 2 /dev/null "$cli" $command "$file"
    has err "tempora-cli: $file:1:1: error:"
    has err '[not-a-description]'
    lacks out 'Goal is reached'
  done
  run nothing_validate 60 1024 2 /dev/null "$cli" validate "$file" good.txt
  has err '[not-a-description]'
  run nothing_check 60 1024 2 /dev/null "$cli" check "$file"
  has out '[not-a-description]'
done
run nothing_lex 60 1024 0 /dev/null "$cli" lex empty.txt

# ---- standard input closed or ended at every prompt ----
run closed_at_name 60 1024 0 closed "$tempora"
count out "$PROMPT" 1
ends_with out "$PROMPT"
run ended_at_name 60 1024 0 /dev/null "$tempora"
ends_with out "$PROMPT"
printf 'missing' >after_failure.in
run ended_after_failure 60 1024 0 after_failure.in "$tempora"
has out "${FAILED}missing"
count out "$PROMPT" 2
printf 'good.txt' >at_scale.in
run ended_at_scale 60 1024 0 at_scale.in "$tempora"
has out "$SCALE_PROMPT"
ends_with out "$OUT_OF_RANGE"
run closed_at_scale 60 1024 0 /dev/null sh -c 'printf "good.txt\n" | "$1"' sh "$tempora"
ends_with out "$OUT_OF_RANGE"

# ---- 10,000 answers on one line ----
awk 'BEGIN { for (i = 0; i < 9999; i++) printf "missing%d ", i; print "QUIT" }' >answers.in
run ten_thousand_failures 120 1024 0 answers.in "$tempora"
count out "$FAILED" 9999
has out "${FAILED}missing9998"
ends_with out "$PROMPT"
awk 'BEGIN { for (i = 0; i < 3333; i++) printf "good.txt 10 nope "; print "QUIT" }' >mixed.in
run ten_thousand_mixed 240 1024 0 mixed.in "$tempora"
count out "$SCALE_PROMPT" 3333
count out "${FAILED}nope" 3333
count out '**  Goal is ACCOMPLISHED in this simulation **' 3335
ends_with out "$PROMPT"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; outputs are in $work"
  exit 1
fi
echo "every hostile case passed"
