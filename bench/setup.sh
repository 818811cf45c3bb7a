#!/usr/bin/env bash
# Installs what bench/compare.sh and bench/romaji.sh need beside the build tools.
set -euo pipefail
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ripgrep hyperfine time grep python3 cmigemo >/dev/null
