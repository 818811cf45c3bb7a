#!/usr/bin/env bash
# Runs an end-to-end command as an ordinary user, as the input method needs: Mozc refuses to run
# as root. As root, the end-to-end folder and the program named by NARROWBY are copied where user
# "nobody" can read them, with a home folder of its own, and the command runs as "nobody" on the
# copies; as anyone else it runs as it is.
#   as_ordinary_user.sh COMMAND [ARG...]
set -u
[ "$(id -u)" -eq 0 ] || exec "$@"
command -v setpriv >/dev/null || { echo "missing: setpriv"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/narrowby-user-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp -r "$here" "$scratch/e2e"
cp "${NARROWBY:?NARROWBY names the program}" "$scratch/narrowby"
mkdir "$scratch/home"
chmod -R a+rX "$scratch"
chown 65534:65534 "$scratch/home"
chmod 700 "$scratch/home"
arguments=()
for argument in "$@"; do
    arguments+=("${argument//$here/$scratch/e2e}")
done
setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
    NARROWBY="$scratch/narrowby" "${arguments[@]}"
