#!/usr/bin/env bash
# What narrowby-filter --help lists is what its manual pages (English and Japanese) and its bash
# completion offer: the same options, and the same values for --codepage and --color.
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
# The values as the usage line spells them: --codepage a|b|c.
values_of() { grep -o -- "$1 [a-z0-9|-]*" <<<"$help" | head -n 1 | cut -d' ' -f2 | tr '|' '\n' | sort -u; }
codepages=$(values_of --codepage)
colors=$(values_of --color)
if [ -z "$options" ] || [ -z "$codepages" ] || [ -z "$colors" ]; then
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
same "the completed --codepage values" "$codepages" "$(complete_words narrowby-filter --codepage '' | sort -u)"
same "the completed --color values" "$colors" "$(complete_words narrowby-filter --or --color '' | sort -u)"

[ "$failures" -eq 0 ] || exit 1
echo "--help, manual pages and completion agree"
