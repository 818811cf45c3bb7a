#!/usr/bin/env bash
# The whole process, as a script runs it: `narrowby-filter --count` against `rg -c` and
# `grep -c` for every query of compare.sh, each command timed by hyperfine from start to exit
# over the same file in the page cache, as a Markdown table.
#
#   bench/whole_process.sh [FILE]       (default bench/data/corpus.txt, generated when missing)
#   NARROWBY_BENCH_CPUS=0-1 bench/whole_process.sh    (every command held to those cores)
#   NARROWBY_BENCH_LINES=1 bench/whole_process.sh     (the lines printed instead of counted:
#       narrowby-filter's first 500, its default limit, against `rg -m 500` and `grep -m 500`)
#
# rg and grep have no AND and no folds: they are given the query's rarest term, or its terms
# unfolded. The Shift-JIS term goes to grep as Shift-JIS bytes (LC_ALL=C), to rg with the file
# read as Shift-JIS. Needs: ripgrep,
# grep, hyperfine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NARROWBY_BENCH_BUILD:-build-bench}
file=${1:-bench/data/corpus.txt}
runs=${NARROWBY_BENCH_RUNS:-10}
cpus=${NARROWBY_BENCH_CPUS:-0-$(($(nproc) - 1))}
if [ -n "${NARROWBY_BENCH_LINES:-}" ]; then
  ours_report=() theirs_report=(-m 500) what="the first 500 lines"
else
  ours_report=(--count) theirs_report=(-c) what="--count"
fi

. bench/prepare.sh
prepare_corpus -DNARROWBY_UI=OFF -DNARROWBY_TESTS=OFF -- narrowby-filter
filter="$build/src/cli/narrowby-filter"

quoted() {   # WORDS... -> one command line, each word in single quotes
  local word
  for word in "$@"; do printf "'%s' " "${word//\'/\'\\\'\'}"; done
}
ms() {   # COMMAND... -> median wall milliseconds (a count of 0, status 1, is no failure)
  hyperfine --runs "$runs" --warmup 2 -N -i --output=pipe \
    --export-json /tmp/narrowby-whole.json "taskset -c $cpus $(quoted "$@")" >/dev/null 2>&1
  python3 -c 'import json;print(round(json.load(open("/tmp/narrowby-whole.json"))["results"][0]["median"]*1000,1))'
}
row() {   # NAME RG_ARGS... -- GREP_ARGS... -- NARROWBY_ARGS...
  local name=$1; shift
  local rg_args=() grep_args=()
  while [ "$1" != -- ]; do rg_args+=("$1"); shift; done
  shift
  while [ "$1" != -- ]; do grep_args+=("$1"); shift; done
  shift
  local ours rg grep best
  ours=$(ms "$filter" "${ours_report[@]}" "$@" "$file")
  rg=$(ms rg -F -i "${theirs_report[@]}" "${rg_args[@]}" "$file")
  grep=$(LC_ALL=C ms grep -F -i "${theirs_report[@]}" "${grep_args[@]}" "$file")
  best=$(python3 -c "print(min($rg, $grep))")
  echo "| $name | $ours ms | $rg ms | $grep ms | $(python3 -c "print(round($ours/$best,2))") |"
}
same() {   # NAME THEIR_ARGS... -- NARROWBY_ARGS...: rg and grep given the same arguments
  local name=$1; shift
  local theirs=()
  while [ "$1" != -- ]; do theirs+=("$1"); shift; done
  shift
  row "$name" "${theirs[@]}" -- "${theirs[@]}" -- "$@"
}

# The Shift-JIS term, as bytes that are no UTF-8, goes to rg and grep in a pattern file.
sjis=$(mktemp)
trap 'rm -f "$sjis"' EXIT
printf '表示装置\n' | iconv -f UTF-8 -t CP932 >"$sjis"
folds=(--fold-width --fold-kana)
echo "File: $file, $(stat -c %s "$file") bytes; cores $cpus of $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); $what; medians of $runs"
echo
echo "| query | narrowby-filter ${ours_report[*]} | rg ${theirs_report[*]} | grep ${theirs_report[*]} | narrowby / best |"
echo "|---|---|---|---|---|"
same 'rare AND "zebrafish quokka" (rg, grep: zebrafish)' zebrafish -- -- "zebrafish quokka"
same 'common "error"' error -- -- error
row 'Shift-JIS "表示装置" (rg: -E shift_jis)' -E shift_jis 表示装置 -- -f "$sjis" -- -- 表示装置
same 'dense "request"' request -- -- request
same 'OR of a e i o u' -e a -e e -e i -e o -e u -- --or "a e i o u"
same 'dense AND "e r" (rg, grep: e)' e -- -- "e r"
same '"error -debug" --exclude (rg, grep: error)' error -- --exclude -- "error -debug"
same '"-e" --exclude (rg, grep: -v e)' -v e -- --exclude -- "-e"
same 'folded rare AND (rg, grep: zebrafish)' zebrafish -- "${folds[@]}" -- "zebrafish quokka"
same 'folded OR of a e i o u' -e a -e e -e i -e o -e u -- "${folds[@]}" --or "a e i o u"
same 'folded dense AND "e r" (rg, grep: e)' e -- "${folds[@]}" -- "e r"
