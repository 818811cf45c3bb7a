#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs to find and start
# narrowby: both programs, the desktop entry (valid, naming the installed program and icon) and
# the icon in the hicolor theme, scalable and 48 pixels; and what makes it documented and
# discoverable: the manual pages in English and Japanese where man looks, the AppStream data
# (valid, naming the desktop entry), the bash completion and the package's copyright file.
#   install_layout_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for program in bin/narrowby bin/narrowby-filter; do
    [ -x "$prefix/$program" ] || fail "$program is not installed as a program"
done
entry=$prefix/share/applications/narrowby.desktop
svg=$prefix/share/icons/hicolor/scalable/apps/narrowby.svg
png=$prefix/share/icons/hicolor/48x48/apps/narrowby.png
for file in "$entry" "$svg" "$png"; do
    [ -s "$file" ] || fail "${file#"$prefix"/} is missing"
done

if [ -s "$entry" ]; then
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "the desktop entry does not validate"
    else
        echo "desktop-file-validate not found; the entry's syntax is not checked" >&2
    fi
    value() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
    exec_program=$(value Exec | cut -d' ' -f1)
    [ -x "$prefix/bin/$exec_program" ] ||
        fail "Exec names '$exec_program', not an installed program"
    [ "$(value Icon)" = narrowby ] || fail "Icon is '$(value Icon)', not the installed icon's name"
    case "$(value MimeType)" in
        *text/plain\;*) ;;
        *) fail "the entry does not offer to open plain text" ;;
    esac
fi

for page in narrowby narrowby-filter; do
    for folder in man1 ja/man1; do
        [ -s "$prefix/share/man/$folder/$page.1.gz" ] ||
            fail "share/man/$folder/$page.1.gz is missing"
    done
done
completion=$prefix/share/bash-completion/completions/narrowby-filter
metainfo=$prefix/share/metainfo/io.github.narrowby.narrowby.metainfo.xml
for file in "$completion" "$metainfo" "$prefix/share/doc/narrowby/copyright"; do
    [ -s "$file" ] || fail "${file#"$prefix"/} is missing"
done
if [ -s "$metainfo" ]; then
    if command -v appstreamcli >/dev/null; then
        # Offline: the home page and the screenshot are addresses on the web.
        if ! report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
            echo "$report" >&2
            fail "the AppStream data does not validate"
        fi
    else
        echo "appstreamcli not found; the AppStream data is not checked" >&2
    fi
    grep -q '<launchable type="desktop-id">narrowby.desktop</launchable>' "$metainfo" ||
        fail "the AppStream data does not name the desktop entry"
fi

if [ -s "$png" ]; then
    # The PNG header: signature, then the IHDR chunk with width and height as 32-bit numbers.
    size=$(od -An -tu1 -j16 --read-bytes=8 "$png" |
        awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
    [ "$size" = 48x48 ] || fail "the 48-pixel icon is $size"
fi
if [ -s "$svg" ]; then
    grep -q '<svg' "$svg" || fail "the scalable icon is not an SVG"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed layout ok"
