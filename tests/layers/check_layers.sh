#!/usr/bin/env bash
# Checks the include graph against the layer order
#   util -> lexer -> instance -> simulation -> plan -> planner -> cli, console
# A source or header of a layer (LAYER/ or include/tempora/LAYER/) may include only public
# headers of its own layer or of a lower one, and private headers ("Name.h", no folder) only
# of its own folder. Prints every offending line and exits 1 when there is one.
set -euo pipefail
root=${1:?usage: check_layers.sh ROOT}
cd "$root"

declare -A rank=([util]=0 [lexer]=1 [instance]=2 [simulation]=3 [plan]=4 [planner]=5 [cli]=6 [console]=6)
bad=0
for layer in "${!rank[@]}"; do
  for dir in "$layer" "include/tempora/$layer"; do
    [ -d "$dir" ] || continue
    while IFS= read -r file; do
      while IFS= read -r hit; do
        line=${hit%%:*}
        target=$(sed -E 's/.*#include[[:space:]]*[<"]([^">]+)[">].*/\1/' <<<"${hit#*:}")
        case "$target" in
          tempora/Version.h|tempora/tempora.h) continue ;;
          tempora/*/*)
            used=${target#tempora/}; used=${used%%/*}
            if [ -z "${rank[$used]+x}" ]; then
              echo "$file:$line: includes $target of no known layer"; bad=1
            elif [ "${rank[$used]}" -gt "${rank[$layer]}" ] || { [ "${rank[$used]}" -eq "${rank[$layer]}" ] && [ "$used" != "$layer" ]; }; then
              echo "$file:$line: layer $layer includes $target of layer $used, which is not below it"; bad=1
            fi ;;
          */*)
            echo "$file:$line: includes $target by a source path; include public headers as tempora/LAYER/Name.h"; bad=1 ;;
        esac
      done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \))
  done
done
if [ "$bad" -ne 0 ]; then
  echo "the include graph breaks the layer order"
  exit 1
fi
echo "the include graph keeps the layer order"
