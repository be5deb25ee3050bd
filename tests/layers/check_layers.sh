#!/usr/bin/env bash
# Checks the include graph and the link lines against the layer order
#   util -> lexer -> instance -> simulation, exact -> plan -> planner -> report -> cli, console, python
# (simulation and exact stand side by side: neither may use the other; nor may the front ends,
# so that the Python package's module stands on the library's layers, never on tempora-cli.)
#
# Includes, in either form ("tempora/LAYER/Name.h" or <tempora/LAYER/Name.h>):
# - a source or header of a layer (LAYER/ or include/tempora/LAYER/) includes public headers
#   of its own layer or of a lower one, and private headers ("Name.h", no folder) only from
#   its own folder; a public header includes public headers only;
# - a unit test of a layer (tests/LAYER/) includes what its layer may include, its layer's
#   private headers, and the test helpers (tests/support/, tests/reference/) whose own
#   includes need no higher layer.
# Link lines (target_link_libraries, and tempora_add_unit_tests for the tests):
# - a layer's CMakeLists.txt links only layers below it (its program links its own layer);
# - a layer's tests link their own layer's target alone (it brings the layers below), and
#   test helpers of no higher layer.
# A layer of the table that has no folder yet is checked as the next layer up, which still
# holds its code. Prints every offending line as FILE:LINE: what, and exits 1 when there is one.
set -euo pipefail
root=${1:?usage: check_layers.sh ROOT}
cd "$root"

layers=(util lexer instance simulation exact plan planner report cli console python)
declare -A rank=([util]=0 [lexer]=1 [instance]=2 [simulation]=3 [exact]=3 [plan]=4 [planner]=5 [report]=6 [cli]=7
  [console]=7 [python]=7)
# A layer that may include another layer's private headers, and that layer: the report layer
# writes its documents with the plan layer's JSON writer, which no public header may include
# (it brings nlohmann/json, a build-time dependency).
declare -A privateOf=([report]=plan)
# What only tests link, with the layer each needs; tempora_lib is every layer of the core.
declare -A helperTarget=([tempora_test_support]=util [tempora_reference_search]=planner [tempora_reference_property]=instance
  [tempora_lib]=report)
helperDirs=(tests/support tests/reference)

# The layer that holds a layer's code: itself once it has a folder, else the next one up.
declare -A home
for ((i = 0; i < ${#layers[@]}; ++i)); do
  for ((j = i; j < ${#layers[@]}; ++j)); do
    if [ -d "${layers[j]}" ]; then
      home[${layers[i]}]=${layers[j]}
      break
    fi
  done
  [ -n "${home[${layers[i]}]+x}" ] || home[${layers[i]}]=${layers[i]}
done

bad=0
complain() {
  echo "$1"
  bad=1
}

# Whether layer $2 may use what layer $1 gives: $1 lower than $2, or the same layer.
mayUse() {
  local used=${home[$1]} user=${home[$2]}
  [ "${rank[$used]}" -lt "${rank[$user]}" ] || [ "$used" = "$user" ]
}

# Every include of a file as LINE<tab>FORM<tab>TARGET, FORM q (quoted) or a (angle brackets).
includesOf() {
  awk '
    match($0, /^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"/) {
      t = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", t); sub(/"$/, "", t); print NR "\tq\t" t; next
    }
    match($0, /^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+>/) {
      t = substr($0, RSTART, RLENGTH); sub(/^[^<]*</, "", t); sub(/>$/, "", t); print NR "\ta\t" t
    }' "$1"
}

# The layer a test helper needs: the highest layer any of its includes names, through the
# helpers it includes; util when it names none.
declare -A helperLayer
layerOfHelper() {
  local file=$1
  if [ -n "${helperLayer[$file]+x}" ]; then
    echo "${helperLayer[$file]}"
    return
  fi
  helperLayer[$file]=util  # a cycle of helpers adds nothing
  local needed=util line form target used dir
  while IFS=$'\t' read -r line form target; do
    used=
    case "$target" in
      tempora/Version.h) used=util ;;
      tempora/tempora.h) used=report ;;
      tempora/*/*) used=${target#tempora/}; used=${used%%/*} ;;
      */*) ;;
      *.h)
        for dir in "${helperDirs[@]}"; do
          if [ -f "$dir/$target" ]; then
            used=$(layerOfHelper "$dir/$target")
            break
          fi
        done ;;
    esac
    if [ -n "$used" ] && [ -n "${rank[$used]+x}" ] && [ "${rank[${home[$used]}]}" -gt "${rank[${home[$needed]}]}" ]; then
      needed=$used
    fi
  done < <(includesOf "$file")
  helperLayer[$file]=$needed
  echo "$needed"
}

# The includes of one file of layer $2; $3 is "source", "public" or "test".
checkIncludes() {
  local file=$1 layer=$2 kind=$3 line form target used dir found helper
  while IFS=$'\t' read -r line form target; do
    case "$target" in
      tempora/Version.h) continue ;;
      tempora/tempora.h | tempora/*/*)
        # The umbrella header includes every layer of the core.
        used=report
        [ "$target" = tempora/tempora.h ] || { used=${target#tempora/}; used=${used%%/*}; }
        if [ -z "${rank[$used]+x}" ]; then
          complain "$file:$line: includes $target of no known layer"
        elif ! mayUse "$used" "$layer"; then
          complain "$file:$line: layer $layer includes $target of layer $used, which is not below it"
        fi ;;
      */*)
        [ "$form" = a ] && continue  # a library outside the project (gtest/gtest.h, nlohmann/json.hpp)
        complain "$file:$line: includes $target by a source path; include public headers as tempora/LAYER/Name.h" ;;
      *)
        [ "$form" = a ] && continue  # the standard library
        case "$kind" in
          public) complain "$file:$line: the public header includes the private header $target, which is not installed" ;;
          source)
            # A private header of the layer's own folder tree (cli/ and cli/commands/ are one layer).
            [ -f "$(dirname "$file")/$target" ] ||
              [ -n "$(find "${home[$layer]}" -type f -path "*/$target" -print -quit)" ] ||
              { [ -n "${privateOf[$layer]+x}" ] && [ -d "${privateOf[$layer]}" ] &&
                [ -n "$(find "${privateOf[$layer]}" -type f -path "*/$target" -print -quit)" ]; } ||
              complain "$file:$line: includes $target, which is no private header of its own layer" ;;
          test)
            found=
            for dir in "$(dirname "$file")" "${home[$layer]}"; do
              [ -f "$dir/$target" ] && found=own && break
            done
            if [ -z "$found" ]; then
              for dir in "${helperDirs[@]}"; do
                if [ -f "$dir/$target" ]; then
                  found=helper
                  helper=$(layerOfHelper "$dir/$target")
                  mayUse "$helper" "$layer" ||
                    complain "$file:$line: the tests of layer $layer include $dir/$target, which needs layer $helper"
                  break
                fi
              done
            fi
            [ -n "$found" ] ||
              complain "$file:$line: includes $target, found neither beside it, among layer $layer's private headers nor among the test helpers" ;;
        esac ;;
    esac
  done < <(includesOf "$file")
}

# Every call of target_link_libraries or tempora_add_unit_tests in a CMake file, as
# LINE<tab>NAME<tab>ARGUMENTS, comments left out and a call over several lines joined.
linkCalls() {
  awk '
    { sub(/#.*/, "") }
    depth == 0 && match($0, /(target_link_libraries|tempora_add_unit_tests)[[:space:]]*\(/) {
      start = NR; name = substr($0, RSTART, RLENGTH); sub(/[[:space:]]*\($/, "", name)
      text = substr($0, RSTART + RLENGTH); depth = 1; $0 = text; text = ""
    }
    depth > 0 {
      for (i = 1; i <= length($0) && depth > 0; ++i) {
        c = substr($0, i, 1)
        if (c == "(") ++depth
        if (c == ")") --depth
        if (depth > 0) text = text c
      }
      if (depth == 0) { gsub(/[[:space:]]+/, " ", text); print start "\t" name "\t" text } else text = text " "
    }' "$1"
}

# The link lines of a layer's CMakeLists.txt ($3 "layer") or of its tests' ($3 "test").
checkLinks() {
  local file=$1 layer=$2 kind=$3 line name arguments words word used
  while IFS=$'\t' read -r line name arguments; do
    read -r -a words <<<"$arguments"
    if [ "$name" = target_link_libraries ]; then
      words=("${words[@]:1}")  # the target that links
    fi
    for word in "${words[@]}"; do
      case "$word" in
        *'${'*) complain "$file:$line: links $word, a variable this check cannot read; name the targets" ;;
      esac
      for used in $(grep -oE 'tempora(_|::)[A-Za-z0-9_]+' <<<"$word" || true); do
        used=${used#tempora_}; used=${used#tempora::}
        if [ -n "${helperTarget[tempora_$used]+x}" ] && [ "$kind" = test ]; then
          mayUse "${helperTarget[tempora_$used]}" "$layer" ||
            complain "$file:$line: the tests of layer $layer link tempora_$used, which needs layer ${helperTarget[tempora_$used]}"
        elif [ -z "${rank[$used]+x}" ]; then
          complain "$file:$line: links tempora_$used of no known layer"
        elif [ "$kind" = test ]; then
          [ "${home[$used]}" = "$used" ] && [ "$used" = "${home[$layer]}" ] ||
            complain "$file:$line: the tests of layer $layer link tempora_$used; they link tempora_${home[$layer]} alone"
        elif ! { [ "${rank[$used]}" -lt "${rank[$layer]}" ] || [ "$used" = "$layer" ]; }; then
          complain "$file:$line: layer $layer links tempora_$used of layer $used, which is not below it"
        fi
      done
    done
  done < <(linkCalls "$file")
}

for layer in "${layers[@]}"; do
  for dir in "$layer" "include/tempora/$layer" "tests/$layer"; do
    [ -d "$dir" ] || continue
    case "$dir" in
      tests/*) kind=test ;;
      include/*) kind=public ;;
      *) kind=source ;;
    esac
    while IFS= read -r file; do
      checkIncludes "$file" "$layer" "$kind"
    done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
    if [ -f "$dir/CMakeLists.txt" ]; then
      checkLinks "$dir/CMakeLists.txt" "$layer" "$([ "$kind" = test ] && echo test || echo layer)"
    fi
  done
done
for dir in "${helperDirs[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r file; do
    while IFS=$'\t' read -r line form target; do
      case "$target" in
        tempora/*) ;;
        */*) [ "$form" = q ] && complain "$file:$line: a test helper includes $target by a source path" ;;
      esac
    done < <(includesOf "$file")
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done
for file in tests/test_*.cpp; do
  [ -f "$file" ] && complain "$file:1: a unit test lives in the folder of the layer it tests, tests/LAYER/"
done

if [ "$bad" -ne 0 ]; then
  echo "the include graph or the link lines break the layer order"
  exit 1
fi
echo "the include graph and the link lines keep the layer order"
