#!/usr/bin/env bash
# Plays every scenario script (tests/scenarios/**/*.scn and tests/windows/*.scn)
# on a Linux build and on a Windows build of the panel host and the gauges, and
# requires both to pass and to print the same thing, line for line.
#
#   compare_screens.sh LINUX_BUILD WINDOWS_BUILD [RUNNER...]
#
# LINUX_BUILD holds bin/panelhost and gauges/*.so, WINDOWS_BUILD bin/panelhost.exe
# and gauges/*.gau; RUNNER starts a Windows program here (e.g. wine). So that
# the comparison covers every screen a script passes through, each script is
# played from a copy with a `screen` dump after every command that can change
# what the gauge shows (load, gauge, press, type, click, frames, seconds).
# The bitmaps each module carries (`panelhost bitmaps`) are compared as well.
# Windows console output ends lines with CR LF; the CRs are dropped first.
# Only standard output is compared (Wine may add notes on standard error);
# both error outputs are shown when a run fails.
#
# Ends with "compare_screens: N passed, M failed"; exit 0 when none failed.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 LINUX_BUILD WINDOWS_BUILD [RUNNER...]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
linux="$(cd "$1" && pwd)"
windows="$(cd "$2" && pwd)"
shift 2
runner=("$@")
for f in "$linux/bin/panelhost" "$windows/bin/panelhost.exe"; do
  [ -f "$f" ] || { echo "compare_screens: no $f" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scenarios/windows"
cp -r "$root/tests/scenarios/." "$work/scenarios/"
cp "$root"/tests/windows/*.scn "$work/scenarios/windows/" 2>/dev/null

# Adds the screen dumps. Here-documents are copied untouched; an included
# file (.inc) is taken to run with a gauge loaded.
add_screens() {
  local with_gauge="$1"
  awk -v gauge="$with_gauge" '
    { print }
    marker != "" { if ($0 == marker) marker = ""; next }
    {
      line = $0
      sub(/^[ \t]+/, "", line)
      if (line == "" || substr(line, 1, 1) == "#") next
      n = split(line, w, /[ \t]+/)
      if (w[n] ~ /^<<./) { marker = substr(w[n], 3); next }
      c = w[1]
      if (c == "load" || c == "gauge") gauge = 1
      else if (c == "unload") gauge = 0
      if (gauge && (c == "load" || c == "gauge" || c == "press" || c == "type" || c == "click" ||
                    c == "frames" || c == "seconds"))
        print "screen"
    }'
}
while IFS= read -r -d '' f; do
  case "$f" in *.inc) g=1 ;; *) g=0 ;; esac
  add_screens "$g" < "$f" > "$f.new" && mv "$f.new" "$f"
done < <(find "$work/scenarios" \( -name '*.scn' -o -name '*.inc' \) -print0)

passed=0
failed=0
compare() {   # compare NAME LINUX_OUT LINUX_STATUS WINDOWS_OUT WINDOWS_STATUS
  local name="$1" lout="$2" lrc="$3" wout="$4" wrc="$5"
  tr -d '\r' < "$wout" > "$wout.lf"
  if [ "$lrc" -ne 0 ] || [ "$wrc" -ne 0 ]; then
    echo "FAILED    $name (exit status Linux $lrc, Windows $wrc)"
    tail -n 5 "$lout" "$work/linux.err" "$wout.lf" "$work/windows.err" | sed 's/^/    /'
    failed=$((failed + 1))
  elif ! cmp -s "$lout" "$wout.lf"; then
    echo "DIFFERENT $name"
    diff "$lout" "$wout.lf" | head -n 20 | sed 's/^/    /'
    failed=$((failed + 1))
  else
    echo "same      $name ($(wc -l < "$lout") lines)"
    passed=$((passed + 1))
  fi
}

cd "$work/scenarios"
while IFS= read -r script; do
  "$linux/bin/panelhost" run "$script" --gauges "$linux/gauges" > "$work/linux.out" 2> "$work/linux.err"
  lrc=$?
  timeout 600 "${runner[@]}" "$windows/bin/panelhost.exe" run "$script" --gauges "$windows/gauges" \
    > "$work/windows.out" 2> "$work/windows.err"
  wrc=$?
  compare "$script" "$work/linux.out" "$lrc" "$work/windows.out" "$wrc"
done < <(find . -name '*.scn' | sed 's|^\./||' | sort)

modules=(Corvane Pelorin Pelorin2)
"$linux/bin/panelhost" bitmaps --gauges "$linux/gauges" "${modules[@]}" > "$work/linux.out" 2> "$work/linux.err"
lrc=$?
timeout 600 "${runner[@]}" "$windows/bin/panelhost.exe" bitmaps --gauges "$windows/gauges" "${modules[@]}" \
  > "$work/windows.out" 2> "$work/windows.err"
wrc=$?
compare "bitmaps ${modules[*]}" "$work/linux.out" "$lrc" "$work/windows.out" "$wrc"

echo "compare_screens: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
