#!/usr/bin/env bash
# Checks what scripts/install-deps.sh decides from the packages a list names and from who runs it,
# with apt-get and sudo replaced by stand-ins that record their calls:
#   install_deps_test.sh SCRIPTS_FOLDER
# The ordinary user is nobody (setpriv), with no groups or with Debian's group sudo, so the test
# runs as root; as anyone else it is skipped.
set -euo pipefail
script=$(realpath "$1")/install-deps.sh
[ "$(id -u)" -eq 0 ] || { echo "not root: nobody's runs cannot be started" >&2; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
missing=narrowby-test-missing-package
sudo_group=$(getent group sudo | cut -d: -f3)

# The stand-ins: apt-get records its arguments and, simulating, lists the one package it would
# install; $APT_STATUS makes its install fail as apt does. sudo records its own and runs the
# command; asked with -n, it answers as for a rule that needs no password.
mkdir "$scratch/apt" "$scratch/sudo"
cat >"$scratch/apt/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$CALLS"
case " $* " in
*" -s "*) echo "Inst $LAST (1 stand-in [all])" ;;
*" install "*)
    [ "$APT_STATUS" -eq 0 ] || { echo "E: Unable to locate package $LAST"; exit "$APT_STATUS"; } ;;
esac
EOF
cat >"$scratch/sudo/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$CALLS"
[ "$1" = -n ] && exit 0
exec "$@"
EOF
chmod 755 "$scratch/apt/apt-get" "$scratch/sudo/sudo"
printf '# a comment\ndpkg coreutils  # both installed\n' >"$scratch/installed.txt"
printf 'dpkg\n%s\n' "$missing" >"$scratch/one-missing.txt"
chmod 644 "$scratch"/*.txt

apt_prefix="apt-get -o DPkg::Lock::Timeout=600"
install_call="$apt_prefix install -y --no-install-recommends $missing"
calls_with_sudo="sudo -n true
sudo env DEBIAN_FRONTEND=noninteractive $apt_prefix update
$apt_prefix update
apt-get -s install --no-install-recommends $missing
sudo env DEBIAN_FRONTEND=noninteractive $install_call
$install_call"
calls_in_group_sudo=$(tail -n +2 <<<"$calls_with_sudo")
calls_as_root="$apt_prefix update
apt-get -s install --no-install-recommends $missing
$install_call"
set_up_lines="updating Debian's package lists…
installing 1 Debian package…"
refusal="missing Debian packages: $missing; root must install them:"
refusal+=" su -c '$script $scratch/one-missing.txt'"

failures=0
# check NAME USER(root|nobody|nobody+sudo) PATH_FRONT APT_STATUS LIST  STATUS STDOUT STDERR CALLS
check() {
    local name=$1 user=$2 front=$3 apt_status=$4 list=$5
    local want_status=$6 want_out=$7 want_err=$8 want_calls=$9
    local run=$scratch/run-$name
    mkdir -m 777 "$run"
    : >"$run/calls"
    chmod 666 "$run/calls"
    local as=()
    case $user in
    nobody) as=(setpriv --reuid=65534 --regid=65534 --clear-groups) ;;
    nobody+sudo) as=(setpriv --reuid=65534 --regid=65534 --groups="$sudo_group") ;;
    esac
    local status=0
    "${as[@]}" env PATH="$front:$scratch/apt:/usr/sbin:/usr/bin:/sbin:/bin" CALLS="$run/calls" \
        LAST="$missing" APT_STATUS="$apt_status" NARROWBY_LOG_DIR="$run/logs" \
        "$script" "$scratch/$list" >"$run/out" 2>"$run/err" </dev/null || status=$?
    local fault=""
    [ "$status" -eq "$want_status" ] || fault+=" exit status $status, not $want_status;"
    [ "$(cat "$run/out")" = "$want_out" ] || fault+=" stdout differs;"
    [ "$(cat "$run/err")" = "$want_err" ] || fault+=" stderr differs;"
    [ "$(cat "$run/calls")" = "$want_calls" ] || fault+=" apt and sudo were called otherwise;"
    if [ -n "$fault" ]; then
        echo "FAIL $name:$fault"
        for part in out err calls; do
            printf '  %s:\n%s\n' "$part" "$(sed 's/^/    /' "$run/$part")"
        done
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check all_installed     nobody ""             0   installed.txt   0 "" "" ""
check all_installed_root root   ""             0   installed.txt   0 "" "" ""
check nobody_no_sudo    nobody ""             0   one-missing.txt 1 "" "$refusal" ""
check nobody_sudo_rule  nobody "$scratch/sudo" 0   one-missing.txt 0 "$set_up_lines" "" \
    "$calls_with_sudo"
# Debian's group sudo may use sudo: it is not asked first.
check nobody_group_sudo nobody+sudo "$scratch/sudo" 0 one-missing.txt 0 "$set_up_lines" "" \
    "$calls_in_group_sudo"
check root              root   ""             0   one-missing.txt 0 "$set_up_lines" "" \
    "$calls_as_root"
# A failing install shows apt's own words and ends with apt's status.
apt_fails_log=$scratch/run-root_apt_fails/logs/apt-install.log
check root_apt_fails    root   ""             100 one-missing.txt 100 "$set_up_lines" \
    "failed (exit status 100): installing 1 Debian package; its log, $apt_fails_log:
E: Unable to locate package $missing" "$calls_as_root"
[ "$failures" -eq 0 ]
