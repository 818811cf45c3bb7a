#!/usr/bin/env bash
# The filter's time (filter_ms of --stats, the file loaded) for every query of compare.sh, held to
# 1, 2, 4 and 8 cores with taskset and on every core the machine has, as a Markdown table: no
# query may be slower on more cores.
#
#   bench/cores.sh [FILE]        (default bench/data/corpus.txt, generated when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NARROWBY_BENCH_BUILD:-build-bench}
file=${1:-bench/data/corpus.txt}
runs=${NARROWBY_BENCH_RUNS:-9}

. bench/prepare.sh
prepare_corpus -DNARROWBY_UI=OFF -DNARROWBY_TESTS=OFF -- narrowby-filter
filter="$build/src/cli/narrowby-filter"
cores=$(nproc)

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
lists=(0 0-1 0-3 0-7 "0-$((cores - 1))")
row() {   # NAME ARGS...
  # The runs take turns across the core lists, so that a spell of a busy machine falls on all
  # of them alike.
  local name=$1; shift
  local -a times=()
  local k run last
  for run in $(seq "$runs"); do
    for k in "${!lists[@]}"; do
      last=${lists[k]#*-}
      if [ "$last" -ge "$cores" ]; then continue; fi
      # A query that lists nothing ends with status 1, as grep does.
      times[k]+="$({ taskset -c "${lists[k]}" "$filter" --stats "$@" "$file" 2>&1 >/dev/null ||
                    true; } | sed -n 's/.*filter_ms=\([0-9.]*\).*/\1/p') "
    done
  done
  local line="| $name |"
  for k in "${!lists[@]}"; do
    last=${lists[k]#*-}
    if [ "$last" -ge "$cores" ]; then line="$line |"; continue; fi
    line="$line $(printf '%s\n' ${times[k]} | median) ms |"
  done
  echo "$line"
}

unlimited=(--max 2147483647)
folds=(--fold-width --fold-kana)
echo "File: $file; $cores cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); filter_ms, medians of $runs"
echo
echo "| query | 1 core | 2 cores | 4 cores | 8 cores | all $cores cores |"
echo "|---|---|---|---|---|---|"
row 'rare AND "zebrafish quokka", full scan' -- "zebrafish quokka"
row 'common "error", MAXVIEW 500' -- error
row 'folded rare AND' --fold-width --fold-kana -- "zebrafish quokka"
row 'folded rare OR' --or "${folds[@]}" -- "zebrafish quokka"
row 'folded full-width rare AND' "${folds[@]}" -- "ｚｅｂｒａｆｉｓｈ ｑｕｏｋｋａ"
row 'folded kana found nowhere (ぞうさん)' "${folds[@]}" -- "ぞうさん"
row 'folded common kana (でーたべーす), MAXVIEW 500' "${folds[@]}" -- "でーたべーす"
row 'dense "request", no limit' "${unlimited[@]}" -- request
row 'OR of a e i o u, no limit' --or "${unlimited[@]}" -- "a e i o u"
row 'dense AND "e r", no limit' "${unlimited[@]}" -- "e r"
row '"error -debug" --exclude, no limit' --exclude "${unlimited[@]}" -- "error -debug"
row '"-e" --exclude, no limit' --exclude "${unlimited[@]}" -- "-e"
row 'folded OR of a e i o u, no limit' --or "${folds[@]}" "${unlimited[@]}" -- "a e i o u"
row 'folded dense AND "e r", no limit' "${folds[@]}" "${unlimited[@]}" -- "e r"
row 'folded "error -debug", no limit' --exclude "${folds[@]}" "${unlimited[@]}" -- "error -debug"
row 'folded "-e", no limit' --exclude "${folds[@]}" "${unlimited[@]}" -- "-e"
