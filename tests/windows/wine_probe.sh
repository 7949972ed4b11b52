#!/usr/bin/env bash
# Can this machine run Windows programs of one word size under Wine?
#
#   wine_probe.sh TRIPLET WINE...
#
# Builds a tiny console program with TRIPLET-gcc (i686-w64-mingw32 or
# x86_64-w64-mingw32) and runs it with WINE... (e.g. `wine`). Exit 0 when it
# printed its line; otherwise exit 1 and say on stderr why not. A 32-bit Wine
# needs a kernel that runs 32-bit x86 Linux programs (wine32's loader and
# server are such programs), which some kernels are built without.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: $0 TRIPLET WINE..." >&2; exit 2; }
triplet="$1"
shift
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
if ! command -v "$1" >/dev/null; then
  echo "wine_probe: $1 is not installed" >&2
  exit 1
fi
printf '#include <stdio.h>\nint main(void) { puts("windows probe ran"); return 0; }\n' > "$dir/probe.c"
if ! "$triplet-gcc" -static "$dir/probe.c" -o "$dir/probe.exe" 2> "$dir/cc.log"; then
  echo "wine_probe: cannot build a $triplet program: $(head -n 1 "$dir/cc.log")" >&2
  exit 1
fi
out="$(timeout 300 "$@" "$dir/probe.exe" 2> "$dir/wine.log" | tr -d '\r')"
if [ "$out" != "windows probe ran" ]; then
  echo "wine_probe: $* cannot run a $triplet program: $(grep -v '^$' "$dir/wine.log" | tail -n 1)" >&2
  exit 1
fi
