#!/usr/bin/env bash
# Measures romaji search against ripgrep given the romaji dictionary's own pattern for the same
# word (what `cmigemo -q` prints), case-insensitive, on a generated corpus in UTF-8 and in
# Shift-JIS, and prints the figures as Markdown.
#
#   bench/romaji.sh [LINES]        (default 3,000,000 lines, about 300 MB)
#
# narrowby's figure is the filter's own time (--stats filter_ms: the word's readings expanded,
# converted and compiled, then the scan of the loaded lines, without a limit); the dictionary is
# read once before it, as the window reads it once. ripgrep's is the whole run from the page
# cache. Both count the lines that match; the counts are printed beside the times.
# Needs: ripgrep, hyperfine, cmigemo (bench/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NARROWBY_BENCH_BUILD:-build-bench}
lines=${1:-3000000}
runs=${NARROWBY_BENCH_RUNS:-5}
dictionary=/usr/share/cmigemo/utf-8/migemo-dict
sjis=bench/data/romaji-sjis-$lines.txt
utf8=bench/data/romaji-utf8-$lines.txt

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNARROWBY_UI=OFF -DNARROWBY_TESTS=OFF >/dev/null
cmake --build "$build" --target make_corpus narrowby-filter -j"$(nproc)" >/dev/null
filter="$build/src/cli/narrowby-filter"
mkdir -p bench/data
[ -f "$sjis" ] || "$build/bench/make_corpus" "$sjis" "$lines"
[ -f "$utf8" ] || iconv -f CP932 -t UTF-8 "$sjis" >"$utf8"
cat "$sjis" "$utf8" >/dev/null   # everything runs from the page cache

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# WORD FILE [OPTIONS...] -> "filter_ms listed", the median of the runs
narrowby_ms() {
  local word=$1 file=$2; shift 2
  local times=() line
  for _ in $(seq "$runs"); do
    line=$("$filter" --romaji --stats --max 2147483647 "$@" -- "$word" "$file" 2>&1 >/dev/null) ||
      [ $? -eq 1 ]   # no hit
    times+=("$(sed -n 's/.*filter_ms=\([0-9.]*\).*/\1/p' <<<"$line")")
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $(sed -n 's/.*listed=\([0-9]*\).*/\1/p' <<<"$line")"
}
rg_ms() {   # COMMAND... -> median wall milliseconds (no hit, exit 1, is no failure); no word may hold a single quote
  hyperfine --runs "$runs" --warmup 1 -N -i --output=pipe --export-json /tmp/narrowby-romaji.json \
    "$(printf "'%s' " "$@")" >/dev/null
  python3 -c 'import json;print(round(json.load(open("/tmp/narrowby-romaji.json"))["results"][0]["median"]*1000,1))'
}

echo "Files: $utf8 ($(stat -c %s "$utf8") bytes), $sjis ($(stat -c %s "$sjis") bytes), $lines lines;"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo
echo "| word | pattern length | narrowby UTF-8 | rg -c -i UTF-8 | ratio | narrowby Shift-JIS | rg -c -i -E shift_jis | ratio | lines (narrowby / rg) |"
echo "|---|---|---|---|---|---|---|---|---|"
for word in kensaku toukyou kaisha ke; do
  pattern=$(cmigemo -q -w "$word" -d "$dictionary")
  read -r n_utf8 listed_utf8 < <(narrowby_ms "$word" "$utf8")
  read -r n_sjis listed_sjis < <(narrowby_ms "$word" "$sjis")
  r_utf8=$(rg_ms rg -c -i "$pattern" "$utf8")
  r_sjis=$(rg_ms rg -c -i -E shift_jis "$pattern" "$sjis")
  count=$(rg -c -i "$pattern" "$utf8" || true)
  echo "| $word | ${#pattern} characters | $n_utf8 ms | $r_utf8 ms | $(python3 -c "print(round($n_utf8/$r_utf8,3))") | $n_sjis ms | $r_sjis ms | $(python3 -c "print(round($n_sjis/$r_sjis,3))") | $listed_utf8 / ${count:-0} |"
done
echo
# A keystroke's cost where it is largest: a two-letter prefix's readings on a one-line file.
printf 'x\n' >/tmp/narrowby-romaji-tiny.txt
for word in ke ka sh; do
  read -r ms _ < <(narrowby_ms "$word" /tmp/narrowby-romaji-tiny.txt)
  echo "Readings of \"$word\" expanded, converted and compiled: $ms ms (median of $runs)."
done
