#!/usr/bin/env bash
# Prints how this machine runs 32-bit x86 programs: nothing when the kernel runs
# them itself, the path of qemu-i386 when it cannot (kernels built without
# 32-bit support, as in some virtual machines); exits 1 when neither works.
set -uo pipefail
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
printf 'int main() { return 0; }\n' > "$dir/probe.c"
gcc -m32 "$dir/probe.c" -o "$dir/probe" 2>/dev/null || exit 1
if "$dir/probe" 2>/dev/null; then
  exit 0
fi
if command -v qemu-i386 >/dev/null && qemu-i386 "$dir/probe" 2>/dev/null; then
  command -v qemu-i386
  exit 0
fi
exit 1
