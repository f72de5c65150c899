#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and non-interactive:
# when everything is present it makes no apt call at all.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libsimdjson-dev libfmt-dev libspdlog-dev libgflags-dev
  libsdl2-dev libsodium-dev libcups2-dev cups-client libcpp-httplib-dev libre2-dev
  tinyproxy poppler-utils clang-format tzdata
  qt6-base-dev fonts-dejavu-core cups cups-daemon cups-client xvfb xauth openbox
  clang-16 libclang-rt-16-dev
  mold
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
