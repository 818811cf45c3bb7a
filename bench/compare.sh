#!/usr/bin/env bash
# Measures narrowby's load and filter on a generated ~1 GB file against ripgrep and grep run on
# the same file in the same session, and prints the figures as Markdown.
#
#   bench/compare.sh [FILE]        (default bench/data/corpus.txt, generated when missing)
#
# grep stops at its first match when its output is /dev/null, so the tools write to a pipe.
# Needs: Google Benchmark, ripgrep, grep, hyperfine, GNU time (bench/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NARROWBY_BENCH_BUILD:-build-bench}
file=${1:-bench/data/corpus.txt}
runs=${NARROWBY_BENCH_RUNS:-5}

. bench/prepare.sh
prepare_corpus -DNARROWBY_UI=OFF -DNARROWBY_TESTS=OFF -- filter_bench reload_memory narrowby-filter
filter="$build/src/cli/narrowby-filter"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
stat_of() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
narrowby_runs() {   # KEYWORDS [OPTIONS...] -> "load_ms filter_ms" medians (no hit, exit 1, is no failure)
  local keywords=$1; shift
  local loads=() filters=()
  for _ in $(seq "$runs"); do
    line=$("$filter" --stats "$@" -- "$keywords" "$file" 2>&1 >/dev/null) || [ $? -eq 1 ]
    loads+=("$(echo "$line" | stat_of load_ms)")
    filters+=("$(echo "$line" | stat_of filter_ms)")
  done
  echo "$(printf '%s\n' "${loads[@]}" | median) $(printf '%s\n' "${filters[@]}" | median)"
}
tool_ms() {   # COMMAND... -> median wall milliseconds
  hyperfine --runs "$runs" --warmup 1 -N --output=pipe --export-json /tmp/narrowby-bench.json "$*" >/dev/null 2>&1 || true
  python3 -c 'import json;print(round(json.load(open("/tmp/narrowby-bench.json"))["results"][0]["median"]*1000,1))'
}

size=$(stat -c %s "$file")
lines=$(wc -l <"$file")
read -r load_ms rare_ms < <(narrowby_runs "zebrafish quokka")
read -r _ common_ms < <(narrowby_runs "error")
read -r _ fold_rare_ms < <(narrowby_runs "zebrafish quokka" --fold-width --fold-kana)
read -r _ fold_rare_or_ms < <(narrowby_runs "zebrafish quokka" --or --fold-width --fold-kana)
read -r _ fold_wide_ms < <(narrowby_runs "ｚｅｂｒａｆｉｓｈ ｑｕｏｋｋａ" --fold-width --fold-kana)
read -r _ fold_kana_ms < <(narrowby_runs "ぞうさん" --fold-width --fold-kana)
read -r _ fold_common_ms < <(narrowby_runs "でーたべーす" --fold-width --fold-kana)
# Dense queries without a limit: half of the lines, an OR of five single letters, an AND of two
# letters, and exclusions (a term with a common word left out; a letter left out alone).
unlimited=(--max 2147483647)
read -r _ dense_ms < <(narrowby_runs "request" "${unlimited[@]}")
read -r _ letters_ms < <(narrowby_runs "a e i o u" --or "${unlimited[@]}")
read -r _ dense_and_ms < <(narrowby_runs "e r" "${unlimited[@]}")
read -r _ exclude_ms < <(narrowby_runs "error -debug" --exclude "${unlimited[@]}")
read -r _ exclude_only_ms < <(narrowby_runs "-e" --exclude "${unlimited[@]}")
# The same dense queries with both folds: rg has no fold, so it is given the same terms unfolded.
folds=(--fold-width --fold-kana)
read -r _ fold_letters_ms < <(narrowby_runs "a e i o u" --or "${folds[@]}" "${unlimited[@]}")
read -r _ fold_dense_and_ms < <(narrowby_runs "e r" "${folds[@]}" "${unlimited[@]}")
read -r _ fold_exclude_ms < <(narrowby_runs "error -debug" --exclude "${folds[@]}" "${unlimited[@]}")
read -r _ fold_exclude_only_ms < <(narrowby_runs "-e" --exclude "${folds[@]}" "${unlimited[@]}")
# What the program holds after a load as the window makes it (the file copied or mapped by its
# size), and the command-line filter's peak resident memory (it maps every file: mostly the page
# cache's pages).
held=$("$build/bench/reload_memory" "$file" 0 | sed -n 's/.*, \(copied\|mapped\),.*held \([0-9]*\) MiB (\([0-9.]*\) x file).*/\2 MiB (\3 x file size), \1/p')
rss_kb=$( { /usr/bin/time -f '%M' "$filter" "zebrafish quokka" "$file" >/dev/null || true; } 2>&1 | tail -n 1)
rg_ms=$(tool_ms rg -F -i -c zebrafish "$file")
grep_ms=$(tool_ms grep -F -i -c zebrafish "$file")
rg_dense_ms=$(tool_ms rg -F -i -c request "$file")
grep_dense_ms=$(tool_ms grep -F -i -c request "$file")
rg_letters_ms=$(tool_ms rg -F -i -c -e a -e e -e i -e o -e u "$file")
rg_e_ms=$(tool_ms rg -F -i -c e "$file")
rg_error_ms=$(tool_ms rg -F -i -c error "$file")
rg_not_e_ms=$(tool_ms rg -F -i -c -v e "$file")
wc_ms=$(tool_ms wc -l "$file")
# Loads: cold ones take fresh memory; warm ones reuse the memory of the store they replace, as
# the window's reloads do (Google Benchmark, median of 3).
loads=$(NARROWBY_BENCH_FILE="$file" "$build/bench/filter_bench" --benchmark_filter='BM_Load' \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null)
cold_ms=$(echo "$loads" | awk '/BM_LoadCold.*_median/ {print $2}')
warm_ms=$(echo "$loads" | awk '/BM_LoadWarm.*_median/ {print $2}')
mapped_ms=$(echo "$loads" | awk '/BM_LoadMapped.*_median/ {print $2}')

echo "File: $file, $size bytes, $lines lines; $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo
echo "| measure | narrowby | rg -F -i -c | grep -F -i -c | narrowby / rg |"
echo "|---|---|---|---|---|"
echo "| two-term AND of rare terms, full scan of the loaded file | ${rare_ms} ms | ${rg_ms} ms | ${grep_ms} ms | $(python3 -c "print(round($rare_ms/$rg_ms,3))") |"
echo "| the same, folded (--fold-width --fold-kana) | ${fold_rare_ms} ms | | | $(python3 -c "print(round($fold_rare_ms/$rg_ms,3))") |"
echo "| the same as an OR, folded | ${fold_rare_or_ms} ms | | | $(python3 -c "print(round($fold_rare_or_ms/$rg_ms,3))") |"
echo "| the same typed full-width, folded | ${fold_wide_ms} ms | | | $(python3 -c "print(round($fold_wide_ms/$rg_ms,3))") |"
echo "| a kana term found nowhere (ぞうさん), folded, full scan | ${fold_kana_ms} ms | | | |"
echo "| dense: \"request\" (half of the lines), no limit | ${dense_ms} ms | ${rg_dense_ms} ms | ${grep_dense_ms} ms | $(python3 -c "print(round($dense_ms/$rg_dense_ms,3))") |"
echo "| many terms: OR of a e i o u, no limit | ${letters_ms} ms | ${rg_letters_ms} ms | | $(python3 -c "print(round($letters_ms/$rg_letters_ms,3))") |"
echo "| dense AND: \"e r\", no limit (rg: e alone) | ${dense_and_ms} ms | ${rg_e_ms} ms | | $(python3 -c "print(round($dense_and_ms/$rg_e_ms,3))") |"
echo "| exclusion: \"error -debug\" --exclude, no limit (rg: error) | ${exclude_ms} ms | ${rg_error_ms} ms | | $(python3 -c "print(round($exclude_ms/$rg_error_ms,3))") |"
echo "| exclusion alone: \"-e\" --exclude, no limit (rg: -v e) | ${exclude_only_ms} ms | ${rg_not_e_ms} ms | | $(python3 -c "print(round($exclude_only_ms/$rg_not_e_ms,3))") |"
echo "| folded OR of a e i o u, no limit | ${fold_letters_ms} ms | ${rg_letters_ms} ms | | $(python3 -c "print(round($fold_letters_ms/$rg_letters_ms,3))") |"
echo "| folded dense AND \"e r\", no limit (rg: e alone) | ${fold_dense_and_ms} ms | ${rg_e_ms} ms | | $(python3 -c "print(round($fold_dense_and_ms/$rg_e_ms,3))") |"
echo "| folded \"error -debug\" --exclude, no limit (rg: error) | ${fold_exclude_ms} ms | ${rg_error_ms} ms | | $(python3 -c "print(round($fold_exclude_ms/$rg_error_ms,3))") |"
echo "| folded \"-e\" --exclude, no limit (rg: -v e) | ${fold_exclude_only_ms} ms | ${rg_not_e_ms} ms | | $(python3 -c "print(round($fold_exclude_only_ms/$rg_not_e_ms,3))") |"
echo "| common term, MAXVIEW 500 | ${common_ms} ms | | | |"
echo "| common kana term typed in hiragana (でーたべーす), folded, MAXVIEW 500 | ${fold_common_ms} ms | | | |"
echo "| load (read and index), narrowby-filter | ${load_ms} ms | | | |"
echo "| load, warm (memory of the replaced store reused) | ${warm_ms} ms | wc -l: ${wc_ms} ms | | $(python3 -c "print(round($warm_ms/$wc_ms,2))") x wc -l |"
echo "| load, cold (fresh memory) | ${cold_ms} ms | | | $(python3 -c "print(round($cold_ms/$wc_ms,2))") x wc -l |"
echo "| load, mapped (the index alone made, in fresh memory) | ${mapped_ms} ms | | | $(python3 -c "print(round($mapped_ms/$wc_ms,2))") x wc -l |"
echo "| memory the window holds after the load (anonymous) | ${held} | | | |"
echo "| narrowby-filter's peak resident memory (file mapped) | $((rss_kb / 1024)) MiB ($(python3 -c "print(round($rss_kb*1024/$size,3))") x file size) | | | |"
echo
echo "Medians of $runs runs. Google Benchmark figures:"
echo
NARROWBY_BENCH_FILE="$file" "$build/bench/filter_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median' | sed 's/^/    /'
