#!/usr/bin/env bash
# Runs the dense and folded queries of compare.sh with two builds of narrowby-filter and with
# ripgrep in turn, query by query, and prints the medians as Markdown: a change is measured
# against the program before it in the same minutes, on a host whose speed moves.
#
#   bench/before_after.sh BEFORE_FILTER AFTER_FILTER [FILE]   (default bench/data/corpus.txt)
#
# narrowby's figure is filter_ms of --stats (the file loaded); ripgrep's is its wall time with
# -F -i -c, its output going to a pipe. Needs: ripgrep.
set -euo pipefail
cd "$(dirname "$0")/.."
before=$1
after=$2
file=${3:-bench/data/corpus.txt}
runs=${NARROWBY_BENCH_RUNS:-5}
unlimited=(--max 2147483647)
folds=(--fold-width --fold-kana)

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
filter_ms() {   # FILTER ARGS... -> filter_ms of one run (no hit, exit 1, is no failure)
  local filter=$1; shift
  { "$filter" --stats "$@" "$file" 2>&1 >/dev/null || [ $? -eq 1 ]; } |
    sed -n 's/.*filter_ms=\([0-9.]*\).*/\1/p'
}
rg_ms() {   # RG_ARGS... -> wall milliseconds of one run
  local start; start=$(date +%s%N)
  rg "$@" "$file" | cat >/dev/null
  echo $((($(date +%s%N) - start) / 1000000))
}
row() {   # NAME RG_ARGS... -- NARROWBY_ARGS...
  local name=$1; shift
  local rg_args=()
  while [ "$1" != -- ]; do rg_args+=("$1"); shift; done
  shift
  local b="" a="" r=""
  for _ in $(seq "$runs"); do
    b="$b $(filter_ms "$before" "$@")"
    a="$a $(filter_ms "$after" "$@")"
    r="$r $(rg_ms "${rg_args[@]}")"
  done
  b=$(echo "$b" | median); a=$(echo "$a" | median); r=$(echo "$r" | median)
  echo "| $name | $b ms | $a ms | $r ms | $(python3 -c "print(round($b/$r,2))") | $(python3 -c "print(round($a/$r,2))") |"
}

cat "$file" >/dev/null   # everything runs from the page cache
echo "| query | before | after | rg | before / rg | after / rg |"
echo "|---|---|---|---|---|---|"
row 'dense AND "e r" (rg: e)' -F -i -c e -- "${unlimited[@]}" "e r"
row 'OR of a e i o u' -F -i -c -e a -e e -e i -e o -e u -- "${unlimited[@]}" --or "a e i o u"
row '"-e" --exclude (rg: -v e)' -F -i -c -v e -- "${unlimited[@]}" --exclude -- "-e"
row '"error -debug" --exclude (rg: error)' -F -i -c error -- "${unlimited[@]}" --exclude "error -debug"
row '"request"' -F -i -c request -- "${unlimited[@]}" request
row 'folded dense AND "e r" (rg: e)' -F -i -c e -- "${unlimited[@]}" "${folds[@]}" "e r"
row 'folded OR of a e i o u' -F -i -c -e a -e e -e i -e o -e u -- "${unlimited[@]}" "${folds[@]}" --or "a e i o u"
row 'folded "-e" --exclude (rg: -v e)' -F -i -c -v e -- "${unlimited[@]}" "${folds[@]}" --exclude -- "-e"
row 'folded "error -debug" --exclude (rg: error)' -F -i -c error -- "${unlimited[@]}" "${folds[@]}" --exclude "error -debug"
row 'folded rare OR "zebrafish quokka" (rg: zebrafish)' -F -i -c zebrafish -- "${unlimited[@]}" "${folds[@]}" --or "zebrafish quokka"
