#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the builds and tests need, when missing.
# Usage: scripts/install-deps.sh [demo|test]
set -euo pipefail
mode=${1:-test}
packages=(cmake make g++)
if [ "$mode" = test ]; then
  packages+=(g++-multilib googletest libgmp-dev libgmp-dev:i386 binutils pkg-config python3)
  packages+=(clang lld dpkg-dev file lintian)
fi
if [[ " ${packages[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y "${missing[@]}"
fi
