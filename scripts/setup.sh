#!/usr/bin/env bash
# Installs what the build needs on Debian 12, and nothing when it is all there.
# Runs as root (CI) or through sudo.
set -euo pipefail

. "$(dirname "$0")/lib.sh"

install_missing "${BUILD_PACKAGES[@]}"

# The Windows build: the MinGW-w64 cross compiler for the simulator's 32-bit
# gauge files. Its scenarios run in an emulated 32-bit PC (tests/windows/vm)
# made from Debian's i386 packages: mmdebstrap unpacks them, apt-get downloads
# busybox-static:i386 (hence the i386 architecture), depmod (kmod), cpio and
# mkfs.ext4 (e2fsprogs) make its boot files, qemu-system-i386 runs it.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture"
  as_root dpkg --add-architecture i386
  apt_lists_changed
fi
install_missing g++-mingw-w64-i686 mmdebstrap qemu-system-x86 kmod cpio e2fsprogs
# (grep reads all of apt-cache's answer: stopping at the match, as -q does,
# would fail the pipeline and update the lists every time.)
if ! apt-cache policy busybox-static:i386 | grep 'Candidate: [0-9]' >/dev/null; then
  as_root apt-get update -q
fi

# The 32-bit test build runs its programs through qemu-i386 on kernels that
# cannot run 32-bit programs themselves.
if ! "$root/scripts/x86-runner.sh" >/dev/null; then
  install_missing qemu-user
fi
