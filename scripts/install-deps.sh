#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the builds and tests need, when missing.
# Usage: scripts/install-deps.sh [demo|test]
set -euo pipefail
mode=${1:-test}
packages=(cmake make g++)
if [ "$mode" = test ]; then
  packages+=(g++-multilib googletest libgmp-dev libgmp-dev:i386 binutils pkg-config python3)
  packages+=(libbenchmark-dev:i386)   # bench/bench32: the benchmark of the 32-bit build
  packages+=(clang lld dpkg-dev file lintian)
fi
[ "$mode" != test ] || packages+=(mono-mcs mono-runtime libmono-system-numerics4.0-cil nunit-console libnunit-cil-dev) # C# binding
if [ "$mode" = test ]; then
  packages+=(fp-compiler fp-units-rtl)   # Free Pascal, for the Pascal binding's test
fi
if [ "$mode" = test ]; then   # the Python package: its tests and its offline pip install
  packages+=(python3-pytest python3-hypothesis python3-pip python3-setuptools)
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
# The i386 Free Pascal compiler and run-time units of the same version, for
# the Pascal binding's test in the 32-bit build: unpacked under /opt/fpc-i386,
# since installing them would replace the amd64 binutils with binutils:i386.
fpc_version=$(dpkg-query -W -f='${Depends}' fp-compiler 2>/dev/null | sed -n 's/^fp-compiler-\([0-9.]*\).*/\1/p')
if [ "$mode" = test ] && [ -n "$fpc_version" ] && [ ! -x "/opt/fpc-i386/usr/lib/i386-linux-gnu/fpc/$fpc_version/ppc386" ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  debs=$(mktemp -d)
  (cd "$debs" && apt-get download -o APT::Sandbox::User=root "fp-compiler-$fpc_version:i386" "fp-units-rtl-$fpc_version:i386")
  for deb in "$debs"/*.deb; do $sudo_cmd dpkg -x "$deb" /opt/fpc-i386; done
  rm -rf "$debs"
fi
