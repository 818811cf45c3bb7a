#!/usr/bin/env bash
# Takes the README's picture of the window: narrowby on the Shift-JIS sample with "ソフト" or
# "サービス" searched (each term marked in its colour, one row selected), on a private X server,
# saved as docs/screenshot.png.
#   scripts/screenshot.sh [OUTPUT.png]
# Installs what it needs when some of it is missing (scripts/deps/run.txt, test.txt and
# screenshot.txt) and builds the window first in build/ (or $NARROWBY_BUILD_DIR) when it is not
# built there. Everything it starts is stopped again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run test screenshot
output=$(realpath -m "${1:-docs/screenshot.png}")
build=${NARROWBY_BUILD_DIR:-build}
if [ ! -x "$build/src/ui/narrowby" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNARROWBY_BENCH=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target narrowby
fi
program=$(realpath "$build/src/ui/narrowby")
sample=$(realpath samples/sample-sjis.csv)

tests/e2e/run_isolated.sh /usr/bin/python3 - "$program" "$sample" "$output" <<'EOF'
import os
import sys

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "e2e"))
import window_driver as wd

program, sample, output = sys.argv[1:4]
keyword = "ソフト サービス"
wd.guard_run(60)
try:
    x = wd.XServer()
    x.map_characters(keyword)
    with open(sample, "rb") as f:
        data = f.read()
    window = wd.Narrowby(x, program, files={"sample-sjis.csv": data}, args=["sample-sjis.csv"])
    window.status()
    window.click_control("radio button", "OR")
    window.replace_keywords(keyword)
    wd.wait_for(lambda: window.status().startswith(" 検索数 ( 1 /") and len(window.items()) == 4,
                "the search result")
    # A selected row shows the marks on the selection colour.
    window.click_row(1)
    wd.wait_for(lambda: window.selected_rows() == [1], "the selected row")
    # The pointer rests outside the window, so no row is hovered and no tooltip shows.
    x.xdotool("mousemove", 0, 0)
    x.run("import", "-window", window.window_id(), "-strip", output)
    print(f"wrote {output}: {window.status()}")
finally:
    wd.stop_everything()
EOF
