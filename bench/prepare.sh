# Sourced by the benchmarks, from the source tree's top: builds the targets they name in $build
# (a Release build) and makes the corpus $file when it is missing (10 million lines, 998 MB), then
# reads it once, so that everything runs from the page cache.
#
#   prepare_corpus [CMAKE_OPTION...] -- TARGET...
prepare_corpus() {
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
  cmake --build "$build" --target make_corpus "$@" -j"$(nproc)" >/dev/null
  if [ ! -f "$file" ]; then
    mkdir -p "$(dirname "$file")"
    "$build/bench/make_corpus" "$file" 10000000
  fi
  cat "$file" >/dev/null
}
