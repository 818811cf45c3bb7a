#!/usr/bin/env bash
# Installs the Debian 12 packages that some of narrowby's commands need, when any is missing:
#   scripts/install-deps.sh [SET...]      (default: run)
# A SET is a list in scripts/deps/ (run: build and run the programs; package: make the Debian
# package; test: the tests and the package check; bench; screenshot), or the path of such a list.
# With everything there it prints nothing and asks nothing of apt. Otherwise it prints a line
# per apt step and keeps apt's output in build/logs/apt-*.log (or $NARROWBY_LOG_DIR), shown in
# full when apt fails. Not root, it runs apt through sudo when the user may use sudo; else it
# names the missing packages, says how root installs them, and fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
source "$here/lib/steps.sh"

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(run)
packages=()
for set in "${sets[@]}"; do
    list=$set
    [[ $list == */* ]] || list=$here/deps/$set.txt
    [ -f "$list" ] || { echo "install-deps.sh: no package list $list" >&2; exit 2; }
    # One or more names a line; # starts a comment.
    read -r -a names <<<"$(sed 's/#.*//' "$list" | tr '\n' ' ')"
    packages+=("${names[@]}")
done

# Installed means dpkg's wanted state is install and its current state installed ("ii", "hi").
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
    awk 'substr($1, 2, 1) == "i" { print $2 }' || true)
missing=()
for p in "${packages[@]}"; do
    grep -qxF -- "$p" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    # Debian lets the group sudo use it; sudo -n answers for a rule that needs no password.
    if command -v sudo >/dev/null &&
        { id -nG | tr ' ' '\n' | grep -qx sudo || sudo -n true 2>/dev/null; }; then
        as_root=(sudo)
    else
        # The command to give root, quoted for a shell: this script by its full path, the same sets.
        command=$(printf '%q ' "$here/install-deps.sh" "$@")
        command=${command% }
        if [[ $command == *"'"* ]]; then
            command=$(printf '%q' "$command")
        else
            command="'$command'"
        fi
        echo "missing Debian packages: ${missing[*]}; root must install them: su -c $command" >&2
        exit 1
    fi
fi

logs=${NARROWBY_LOG_DIR:-$root/build/logs}
mkdir -p "$logs"
: >"$logs/apt-update.log"
: >"$logs/apt-install.log"
if [ "$(id -u)" -eq 0 ] && [ -z "${NARROWBY_LOG_DIR:-}" ]; then
    # Root installing for someone's checkout (su -c) leaves its build folder theirs to write.
    chown --reference="$root" "$root/build" "$logs" "$logs"/apt-*.log
fi
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
step "$logs/apt-update.log" "updating Debian's package lists…" "${apt_get[@]}" update
# What apt will install: the missing packages with what they depend on.
count=$(apt-get -s install --no-install-recommends "${missing[@]}" 2>/dev/null |
    grep -c '^Inst ') || count=${#missing[@]}
[ "$count" -eq 1 ] && noun=package || noun=packages
step "$logs/apt-install.log" "installing $count Debian $noun…" \
    "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
