#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the default run need.
# This is the only place that lists them. Quiet and quick when nothing is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake pkg-config git ca-certificates python3 clang libclang-rt-14-dev ccache
  # core libraries
  libsqlite3-dev libpq-dev libxml2-dev libsimdjson-dev libcurl4-openssl-dev libssh-dev
  libpcre2-dev libsimpleini-dev libssl-dev nettle-dev
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  # GUI
  qt6-base-dev libqscintilla2-qt6-dev libgl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev postgresql-15 postgresql-client-15
  serdi raptor2-utils openssh-server openssh-client locales xvfb xauth
  # packaging: the .deb (dpkg-shlibdeps) and its manual pages
  dpkg-dev man-db lintian
)

# One dpkg-query for the whole list (no apt, no lock): a package it does not know, or knows as
# not installed, is missing.
declare -A have=()
while read -r name status; do
  [ "$status" = installed ] && have[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "install-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Date tests read German month names from the system locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/; s/^# *\(en_US.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    $SUDO locale-gen >/dev/null 2>&1 || true
  fi
fi
