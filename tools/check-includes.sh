#!/usr/bin/env bash
# Checks the include edges between the program's folders against tools/include-edges.txt:
# prints each include of another folder's header that the table does not allow, and each
# source file in a folder the table does not name, and fails when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
table=tools/include-edges.txt

declare -A allowed
while IFS= read -r line; do
  line=${line%%#*}
  [[ -z "${line//[[:space:]]/}" ]] && continue
  allowed[${line%%:*}]=" ${line#*:} "
done <"$table"

status=0
while IFS= read -r file; do
  [[ "$file" == */* ]] || continue
  folder=${file%%/*}
  if [[ -z "${allowed[$folder]+set}" ]]; then
    echo "$file: the folder $folder is not in $table"
    status=1
    continue
  fi
  [[ "${allowed[$folder]}" == *" * "* ]] && continue
  while IFS=: read -r number header; do
    target=${header%%/*}
    # Only the program's own folders count; the same folder is always allowed.
    [[ -z "${allowed[$target]+set}" || "$target" == "$folder" ]] && continue
    if [[ "${allowed[$folder]}" != *" $target "* ]]; then
      echo "$file:$number: $folder/ may not include $header (see $table)"
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/' || true)
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')

if [[ $status -eq 0 ]]; then
  echo "include edges: every include is allowed by $table"
fi
exit $status
