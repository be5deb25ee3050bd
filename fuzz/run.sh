#!/usr/bin/env bash
# Builds the libFuzzer targets through the fuzz preset (build-fuzz: clang++, the library
# instrumented for coverage, AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for
# SECONDS (default 30) on a copy of its seed corpus, so that no new corpus entry lands in the
# repository. Fails on any crash, leak, timeout or sanitizer report; the inputs that show one
# are kept under build-fuzz/artifacts/<target>/.
#
#   bash fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-30}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: bash fuzz/run.sh [SECONDS]" >&2; exit 2 ;;
esac
jobs=$(scripts/jobs)

# clang++ and its fuzzer runtime: installed only when a trivial fuzz target does not link.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
fuzzer_links() {
  command -v clang++ >/dev/null &&
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
      >"$probe_dir/probe.cpp" &&
    clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" 2>/dev/null
}
if ! fuzzer_links; then
  apt-get update -q && apt-get install -y -q clang libclang-rt-14-dev
  fuzzer_links || { echo "fuzz/run.sh: clang++ cannot link a libFuzzer target" >&2; exit 2; }
fi

cmake --preset fuzz >/dev/null
targets=(fuzz_lexer fuzz_instance fuzz_condition fuzz_console fuzz_search fuzz_search_equivalence fuzz_plan fuzz_pictures fuzz_quiet_run
  fuzz_exact_ticks fuzz_exact_probability fuzz_timed_search)
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]}"

# Longest input per target: the dialogue loads and simulates at every answer, so its
# inputs are kept short.
declare -A max_len=([fuzz_lexer]=4096 [fuzz_instance]=4096 [fuzz_condition]=1024 [fuzz_console]=512 [fuzz_search]=2048 [fuzz_search_equivalence]=4096 [fuzz_plan]=8192 [fuzz_pictures]=4096 [fuzz_quiet_run]=4096
  [fuzz_exact_ticks]=4096 [fuzz_exact_probability]=4096 [fuzz_timed_search]=4096)
declare -A corpus=([fuzz_lexer]=lexer [fuzz_instance]=instance [fuzz_condition]=condition [fuzz_console]=console [fuzz_search]=search [fuzz_search_equivalence]=search_equivalence [fuzz_plan]=plan [fuzz_pictures]=pictures [fuzz_quiet_run]=search_equivalence
  [fuzz_exact_ticks]=exact_ticks [fuzz_exact_probability]=exact_probability [fuzz_timed_search]=timed_search)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  artifacts="$root/build-fuzz/artifacts/$target"
  mkdir -p "$artifacts"
  cp "$root/fuzz/corpus/${corpus[$target]}/"* "$work/"
  log="$root/build-fuzz/$target.log"
  echo "== $target for ${seconds}s (log: build-fuzz/$target.log)"
  # The description words help the targets that parse text; the equivalence target reads
  # raw bytes.
  dict=(-dict="$root/fuzz/description.dict")
  [ "$target" = fuzz_search_equivalence ] || [ "$target" = fuzz_quiet_run ] && dict=()
  status=0
  "$root/build-fuzz/fuzz/$target" "$work" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
    -timeout=10 -rss_limit_mb=2048 "${dict[@]}" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  rm -rf "$work"
  if [ "$status" -ne 0 ] || grep -qE 'runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|ERROR: libFuzzer' "$log"; then
    echo "   FAILED (exit $status); the input is under build-fuzz/artifacts/$target/"
    grep -E 'runtime error:|ERROR:|SUMMARY:|Test unit written' "$log" | head -20 || true
    failed+=("$target")
  else
    grep -E '^stat::number_of_executed_units' "$log" | sed 's/^/   /' || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz/run.sh: every target ran ${seconds}s without a fault"
