#!/usr/bin/env bash
# Installs what the build needs on Debian 12, and nothing when it is all there.
# Runs as root (CI) or through sudo.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ g++-multilib lib32z1-dev pkg-config git
  libgtest-dev googletest libbenchmark-dev
  libfreetype-dev libfontconfig1-dev libpng-dev zlib1g-dev
  libcpp-httplib-dev nlohmann-json3-dev libpugixml-dev libcli11-dev
  fonts-ocr-a fonts-liberation
)

here="$(cd "$(dirname "$0")" && pwd)"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=""

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "setup: installing ${missing[*]}"
  if [ -z "$updated" ]; then
    $sudo apt-get update -q
    updated=1
  fi
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_missing "${PACKAGES[@]}"

# The Windows build: MinGW-w64 cross compilers (32-bit for the simulator's
# gauge files, 64-bit for playing the Windows build where only a 64-bit Wine
# runs) and Wine, whose 32-bit half needs the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture"
  $sudo dpkg --add-architecture i386
  updated=""
fi
install_missing g++-mingw-w64-i686 g++-mingw-w64-x86-64-win32 wine wine32:i386 wine64

# The 32-bit test build runs its programs through qemu-i386 on kernels that
# cannot run 32-bit programs themselves.
if ! "$here/x86-runner.sh" >/dev/null; then
  install_missing qemu-user
fi
