#!/usr/bin/env bash
# Plays every scenario script (tests/scenarios/**/*.scn, tests/windows/*.scn,
# and data/scenarios/*.scn, which the releases carry, with the sample
# databases beside them as in the releases) on a Linux build and on a Windows build of the panel host and the gauges, and
# requires both to pass and to print the same thing, line for line.
#
#   compare_screens.sh LINUX_BUILD WINDOWS_BUILD --machine VM_DIR
#   compare_screens.sh LINUX_BUILD WINDOWS_BUILD RUNNER...
#
# LINUX_BUILD holds bin/panelhost and gauges/*.so, WINDOWS_BUILD bin/panelhost.exe
# and gauges/*.gau. The Windows build is played either in the emulated 32-bit
# PC of VM_DIR (tests/windows/vm: all scripts in one boot, one Wine server kept
# running for them all), or here with RUNNER (e.g. wine, where Wine can run
# 32-bit programs). tests/windows/play_scenarios.sh plays them on both sides.
# So that the comparison covers every screen a script passes through, each
# script is played from a copy with a `screen` dump after every command that
# can change what the gauge shows (load, gauge, press, type, click, frames,
# seconds). The bitmaps each module carries (`panelhost bitmaps`) are compared
# as well. Windows console output ends lines with CR LF; the CRs are dropped
# first. Only standard output is compared (Wine may add notes on standard
# error); both error outputs are shown when a run fails. A machine that fails
# (no boot, no result, out of time) leaves every Windows run without a result,
# and each counts as failed. WINDOWS_VM_TIMEOUT is the time the machine may
# take for all of it, in seconds (default 1200).
#
# Ends with "compare_screens: N passed, M failed"; exit 0 when none failed.
set -uo pipefail
usage() {
  echo "usage: $0 LINUX_BUILD WINDOWS_BUILD (--machine VM_DIR | RUNNER...)" >&2
  exit 2
}
[ $# -ge 3 ] || usage
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
linux="$(cd "$1" && pwd)"
windows="$(cd "$2" && pwd)"
shift 2
machine=""
if [ "$1" = "--machine" ]; then
  [ $# -eq 2 ] || usage
  machine="$(cd "$2" && pwd)"
  shift 2
fi
runner=("$@")
for f in "$linux/bin/panelhost" "$windows/bin/panelhost.exe"; do
  [ -f "$f" ] || { echo "compare_screens: no $f" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scenarios/windows"
cp -r "$root/tests/scenarios/." "$work/scenarios/"
cp "$root"/tests/windows/*.scn "$work/scenarios/windows/" 2>/dev/null
mkdir -p "$work/scenarios/data"
cp -r "$root/data/scenarios" "$root/data/navdata" "$work/scenarios/data/"

# Adds the screen dumps (add_screens.awk); an included file (.inc) is taken
# to run with a gauge loaded.
add_screens() {
  awk -v gauge="$1" -f "$here/add_screens.awk"
}
while IFS= read -r -d '' f; do
  case "$f" in *.inc) g=1 ;; *) g=0 ;; esac
  add_screens "$g" < "$f" > "$f.new" && mv "$f.new" "$f"
done < <(find "$work/scenarios" \( -name '*.scn' -o -name '*.inc' \) -print0)

"$here/play_scenarios.sh" "$linux/bin/panelhost" "$linux/gauges" "$work/scenarios" "$work/linux"
if [ -n "$machine" ]; then
  # The machine sees $work as /share: the scripts, the Windows build, the
  # player, and the job that plays them under Wine.
  mkdir -p "$work/build/bin" "$work/build/gauges"
  cp "$windows/bin/panelhost.exe" "$work/build/bin/"
  cp "$windows"/gauges/*.gau "$work/build/gauges/"
  cp "$here/play_scenarios.sh" "$work/"
  cat > "$work/play.sh" <<'JOB'
wineserver -p
bash /share/play_scenarios.sh /share/build/bin/panelhost.exe /share/build/gauges /share/scenarios /share/windows wine
status=$?
wineserver -k
exit $status
JOB
  "$here/vm/run.sh" "$machine" "$work" play.sh "${WINDOWS_VM_TIMEOUT:-1200}" ||
    echo "compare_screens: the Windows machine did not finish its runs" >&2
else
  "$here/play_scenarios.sh" "$windows/bin/panelhost.exe" "$windows/gauges" "$work/scenarios" "$work/windows" \
    "${runner[@]}"
fi

passed=0
failed=0
compare() {   # compare NAME: the runs of NAME in $work/linux and $work/windows
  local name="$1" l="$work/linux/$1" w="$work/windows/$1"
  local lrc wrc
  lrc="$(cat "$l.status" 2>/dev/null || echo none)"
  wrc="$(cat "$w.status" 2>/dev/null || echo none)"
  [ -f "$w.out" ] && tr -d '\r' < "$w.out" > "$w.lf"
  if [ "$lrc" != 0 ] || [ "$wrc" != 0 ]; then
    echo "FAILED    $name (exit status Linux $lrc, Windows $wrc)"
    tail -n 5 "$l.out" "$l.err" "$w.lf" "$w.err" 2>/dev/null | sed 's/^/    /'
    failed=$((failed + 1))
  elif ! cmp -s "$l.out" "$w.lf"; then
    echo "DIFFERENT $name"
    diff "$l.out" "$w.lf" | head -n 20 | sed 's/^/    /'
    failed=$((failed + 1))
  else
    echo "same      $name ($(wc -l < "$l.out") lines)"
    passed=$((passed + 1))
  fi
}

while IFS= read -r script; do
  compare "$script"
done < <(cd "$work/scenarios" && find . -name '*.scn' | sed 's|^\./||' | LC_ALL=C sort)
compare bitmaps

echo "compare_screens: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
