#!/usr/bin/env bash
# What narrowby-filter --help lists is what its manual pages (English and Japanese) and its bash
# completion offer: the same options, long and one-letter, and the same values for --codepage and
# --color. And every manual page the build made (both programs', both languages) renders clean:
# left-aligned, without troff's warnings, and without a space where a Japanese sentence only
# goes on to the next source line.
#   filter_help_agreement_test.sh PROGRAM MAN_DIR COMPLETION
# MAN_DIR holds narrowby-filter.1.gz and ja/narrowby-filter.1.gz as the build made them.
set -uo pipefail
program=$1
man_dir=$2
completion=$3

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Compares two sorted lists, one word a line, and names what only one side holds.
same() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        fail "$what differ from --help:"
        diff <(echo "$expected") <(echo "$actual") | sed -n 's/^[<>]/  &/p' >&2
    fi
}
words() { tr ' ' '\n' | sed '/^$/d' | sort -u; }

help=$("$program" --help) || fail "--help ends in failure"
options=$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
# One-letter options as the option lines name them: "  -m N, --max N", "  -i, -F".
letters=$(grep -E '^  -' <<<"$help" | grep -oE '(^  |, )-[a-zA-Z]\b' | sed 's/^[ ,]*//' | sort -u)
# The values as the usage line spells them: --codepage a|b|c.
values_of() { grep -o -- "$1 [a-z0-9|-]*" <<<"$help" | head -n 1 | cut -d' ' -f2 | tr '|' '\n' | sort -u; }
codepages=$(values_of --codepage)
colors=$(values_of --color)
if [ -z "$options" ] || [ -z "$letters" ] || [ -z "$codepages" ] || [ -z "$colors" ]; then
    fail "--help names no options or no values"
fi

# A page as plain text: font changes and the escapes of "-" and "." dropped.
page_text() { zcat "$1" | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g'; }
for page in "$man_dir/narrowby-filter.1.gz" "$man_dir/ja/narrowby-filter.1.gz"; do
    if [ ! -s "$page" ]; then
        fail "${page#"$man_dir"/} is missing"
        continue
    fi
    text=$(page_text "$page")
    same "the options of ${page#"$man_dir"/}" "$options" \
        "$(grep -o -- '--[a-z][a-z-]*' <<<"$text" | sort -u)"
    # The one-letter options that have an entry: the bold ones on a tagged paragraph's tag line.
    same "the one-letter options of ${page#"$man_dir"/}" "$letters" \
        "$(zcat "$page" | awk 'previous == ".TP" { print } { previous = $0 }' |
            grep -oE '\\fB-[a-zA-Z]\\fP' | sed 's/\\f[BP]//g' | sort -u)"
    # Each option's entry is a tagged paragraph (".TP", the tag line, the text up to an empty
    # line): the values are its bold words.
    entry_values() {
        zcat "$page" | tag="\\fB$1\\fP" awk '
            previous == ".TP" && index($0, ENVIRON["tag"]) == 1 { inside = 1 }
            $0 == "" { inside = 0 }
            inside { print }
            { previous = $0 }' |
            grep -o '\\fB[a-z0-9-]*\\fP' | sed 's/\\f[BP]//g' | grep -v '^--' | sort -u
    }
    same "the --codepage values of ${page#"$man_dir"/}" "$codepages" "$(entry_values --codepage)"
    same "the --color values of ${page#"$man_dir"/}" "$colors" "$(entry_values --color)"
done

# The completion, asked as bash asks it while a word is typed.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
             _narrowby_filter; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
same "the completed options" "$options" "$(complete_words narrowby-filter -- | grep -v '^--$' | sort -u)"
same "the completed one-letter options" "$letters" \
    "$(complete_words narrowby-filter - | grep -E '^-[a-zA-Z]$' | sort -u)"
same "the completed --codepage values" "$codepages" "$(complete_words narrowby-filter --codepage '' | sort -u)"
same "the completed --color values" "$colors" "$(complete_words narrowby-filter --or --color '' | sort -u)"

# Every page as man shows it, from a tree laid out as an installed one: man-db gives a page under
# man/ja/ the Japanese macros (ja.tmac: where a line may break between Japanese characters), as
# it does in /usr/share/man/ja.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/man/man1" "$tree/man/ja/man1"
pages=()
for page in "$man_dir"/*.1.gz "$man_dir"/ja/*.1.gz; do
    [ -e "$page" ] || continue
    case $page in
        "$man_dir"/ja/*) installed=$tree/man/ja/man1/${page##*/} ;;
        *) installed=$tree/man/man1/${page##*/} ;;
    esac
    cp "$page" "$installed"
    pages+=("$installed")
done
[ ${#pages[@]} -ge 2 ] || fail "no manual pages in $man_dir"
for page in "${pages[@]}"; do
    name=${page#"$tree"/man/}
    zcat "$page" | awk '/^\.TH / { title = NR } NR == title + 1 { left = $0 == ".ad l" }
                        END { exit !(title && left) }' ||
        fail "$name is not left-aligned (.ad l after .TH)"
    for width in 80 64; do
        warnings=$(LANGUAGE='' LC_ALL=C.UTF-8 MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man --warnings on $name, $width columns:"$'\n'"$warnings"
    done
done
# A source line that ends in a Japanese character and a next one that starts with one (or a line
# that ends in "、" or "。") join with a space that the sentence does not have; in no-fill blocks
# (.nf to .fi) and on a tagged paragraph's tag line the break is the page's own.
for page in "$tree"/man/ja/man1/*.1.gz; do
    stray=$(zcat "$page" | LC_ALL=C awk '
        /^\.nf/ { nofill = 1 }
        /^\.fi/ { nofill = 0 }
        {
            text = !nofill && !tag && $0 != "" && $0 !~ /^[.\047]/
            tag = $0 == ".TP"
            line = $0
            gsub(/\\f[BIRP]/, "", line)
            if (text && previousText && \
                ((previous ~ /[\200-\377]$/ && line ~ /^[\200-\377]/) || previous ~ /(\343\200\201|\343\200\202)$/))
                print FNR ": " previous " / " line
            previous = line
            previousText = text
        }')
    [ -z "$stray" ] || fail "${page#"$tree"/man/} breaks Japanese sentences into spaces:"$'\n'"$stray"
done

[ "$failures" -eq 0 ] || exit 1
echo "--help, manual pages and completion agree, and the pages render clean"
