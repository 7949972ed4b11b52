#!/usr/bin/env bash
# Checks the files of a 32-bit Windows build (cmake/mingw-i686.cmake) as the
# simulator will see them, without running them:
#   - each gauge file is a 32-bit PE DLL exporting exactly Linkage and
#     ImportTable, by those undecorated names;
#   - it and panelhost.exe import nothing but system DLLs (static runtime),
#     and leave resetting the x87 unit to the system's runtime;
#   - each gauge file carries its bitmaps as BITMAP resources with its ids;
#   - the install and generate routines return as stdcall functions do;
#   - the exported records hold the documented 32-bit layout: Linkage
#     {0x13, init, deinit, 0, 0, 0, gauge header, 0}, ImportTable {0x0F, 0},
#     {0, 0}, and a gauge header of version 610 with the gauge's name and size
#     value at byte 44.
#
#   check_modules.sh BUILD_DIR
#
# Ends with "check_modules: N passed, M failed"; exit 0 when none failed.
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build="$1"
objdump="${OBJDUMP:-i686-w64-mingw32-objdump}"
command -v "$objdump" >/dev/null || { echo "check_modules: no $objdump" >&2; exit 2; }

# DLLs every Windows installation has.
system_dlls=" KERNEL32.dll msvcrt.dll USER32.dll GDI32.dll ADVAPI32.dll "

passed=0
failed=0
check() {   # check WHAT CONDITION-STATUS [DETAIL]
  if [ "$2" -eq 0 ]; then
    echo "ok      $1"
    passed=$((passed + 1))
  else
    echo "FAILED  $1${3:+: $3}"
    failed=$((failed + 1))
  fi
}

# 32-bit words (little-endian) of a file's image from virtual address VA on.
words() {   # words FILE VA COUNT
  local stop=$(( $2 + 4 * $3 ))
  "$objdump" -s --start-address="$2" --stop-address="$stop" "$1" |
    awk '/^ [0-9a-f]+ / { for (i = 2; i <= 5 && $i ~ /^[0-9a-f]+$/; ++i) print $i }' |
    while read -r group; do
      # A group holds up to four bytes in file order.
      for ((k = 0; k < ${#group}; k += 8)); do
        w="${group:k:8}"
        printf '%d\n' "0x${w:6:2}${w:4:2}${w:2:2}${w:0:2}"
      done
    done | head -n "$3"
}

# NUL-terminated text at virtual address VA (at most 64 bytes).
text_at() {   # text_at FILE VA
  local hex
  hex="$("$objdump" -s --start-address="$2" --stop-address="$(( $2 + 64 ))" "$1" |
    awk '/^ [0-9a-f]+ / { for (i = 2; i <= 5 && $i ~ /^[0-9a-f]+$/; ++i) printf "%s", $i }')"
  local out="" byte
  for ((k = 0; k < ${#hex}; k += 2)); do
    byte="${hex:k:2}"
    [ "$byte" = "00" ] && break
    out+="$(printf "\\x$byte")"
  done
  printf '%s' "$out"
}

check_imports() {   # check_imports FILE
  local bad=""
  for dll in $("$objdump" -p "$1" | awk '/DLL Name:/ { print $3 }'); do
    case "$system_dlls" in *" $dll "*) ;; *) bad="$bad $dll" ;; esac
  done
  local name status
  name="$(basename "$1")"
  [ -z "$bad" ]
  status=$?
  check "$name: imports system DLLs only" "$status" "$bad"
}

# The runtime resets the x87 unit when a program starts and, in a DLL, when the
# loading process starts a thread. MinGW's own reset (fninit) sets 64-bit
# precision; the system's (msvcrt's _fpreset, which the build links) Windows'
# 53 bits, the precision the simulator runs at.
check_x87_reset() {   # check_x87_reset FILE
  local name status
  name="$(basename "$1")"
  [ "$("$objdump" -d "$1" | grep -c $'\tfninit')" -eq 0 ]
  status=$?
  check "$name: leaves x87 resets to the system (no fninit)" "$status"
}

check_gauge() {   # check_gauge FILE GAUGE-NAME SIZE-VALUE RESOURCE-IDS...
  local module="$1" file="$build/gauges/$1" name="$2" size="$3"
  shift 3
  local ids="$*" base exports va_linkage va_imports
  if [ ! -f "$file" ]; then
    check "$module: built" 1 "no such file"
    return
  fi
  local info
  info="$("$objdump" -p "$file")"
  grep -q "file format pei-i386" <<<"$info" && grep -q "^Magic.*PE32)" <<<"$info"
  check "$module: 32-bit PE" $?

  # Export names and their addresses: the name table gives each name's index
  # into the address table.
  exports="$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 }
                  on { gsub(/[\[\]]/, ""); print $1, $2 }' <<<"$info")"
  [ "$(awk '{ print $2 }' <<<"$exports" | sort | tr '\n' ' ')" = "ImportTable Linkage " ]
  check "$module: exports exactly Linkage and ImportTable" $? "$(awk '{ print $2 }' <<<"$exports" | tr '\n' ' ')"
  check_imports "$file"
  check_x87_reset "$file"

  # Resource directory as objdump prints it: type entries, below each the
  # name (id) entries, below each the language entries, each level indented
  # two more columns. Type 2 is BITMAP.
  local found
  found="$(awk '/Type Table/ { on = 1 }
                on && /Entry: ID:/ {
                  depth = index($0, "Entry"); id = $4; sub(/,$/, "", id)
                  if (!type_depth) type_depth = depth
                  if (depth == type_depth) type = id
                  else if (depth == type_depth + 2 && type == "0x000002") print id
                }' <<<"$info" | while read -r hex; do echo $((hex)); done | sort -n | tr '\n' ' ')"
  [ "$found" = "$(tr ' ' '\n' <<<"$ids" | sort -n | tr '\n' ' ')" ]
  check "$module: BITMAP resources $ids" $? "found: $found"

  base=$((0x$(awk '/^ImageBase/ { print $2 }' <<<"$info")))
  rva() {   # export address of a name
    local index
    index="$(awk -v n="$1" '$2 == n { print $1 }' <<<"$exports")"
    awk -v i="$index" '/^Export Address Table --/ { on = 1; next } on && NF == 0 { exit }
                       on { gsub(/[\[\]]/, " "); if ($1 == i) print $(NF - 2) }' <<<"$info"
  }
  va_linkage=$(( base + 0x$(rva Linkage) ))
  va_imports=$(( base + 0x$(rva ImportTable) ))
  local -a l i h
  mapfile -t l < <(words "$file" "$va_linkage" 8)
  mapfile -t i < <(words "$file" "$va_imports" 4)
  [ "${#l[@]}" -eq 8 ] && [ "${l[0]}" -eq 19 ] && [ "${l[3]}" -eq 0 ] && [ "${l[4]}" -eq 0 ] &&
    [ "${l[5]}" -eq 0 ] && [ "${l[7]}" -eq 0 ] && [ "${l[6]}" -ne 0 ]
  check "$module: Linkage {0x13, init, deinit, 0, 0, 0, header, 0}" $? "${l[*]}"
  [ "${i[*]}" = "15 0 0 0" ]
  check "$module: ImportTable {0x0F, 0}, {0, 0}" $? "${i[*]}"
  mapfile -t h < <(words "$file" "${l[6]:-0}" 22)
  [ "${#h[@]}" -eq 22 ] && [ "${h[0]}" -eq 610 ] && [ "${h[10]}" -eq 0 ] && [ "${h[11]}" -eq "$size" ] &&
    [ "$(text_at "$file" "${h[1]}")" = "$name" ]
  check "$module: gauge header version 610, name \"$name\", size value $size" $? "${h[*]:0:12}"

  # The host calls the routines with stdcall: a routine taking one argument
  # (install, generate) removes it from the stack as it returns.
  local routine ret
  for routine in install:4 generate:7; do
    ret="$("$objdump" -d --start-address="${h[${routine#*:}]:-0}" \
             --stop-address="$(( ${h[${routine#*:}]:-0} + 4096 ))" "$file" |
           awk '$0 ~ /\tret/ { sub(/.*\tret[l]? */, ""); print ($0 == "" ? "ret" : "ret " $0); exit }')"
    [ "$ret" = 'ret $0x4' ]
    check "$module: ${routine%:*} routine is stdcall (returns with ret \$0x4)" $? "$ret"
  done
}

check_gauge Corvane.gau  HOV.FMC  397 4096 8192 8195 12288 16384
check_gauge Pelorin.gau  Pelorin  100 4096 8192 12288 12291 16384 16387 16390 16393
check_gauge Pelorin2.gau Pelorin2 100 4096 8192 12288 12291 16384 16387 16390 16393
if [ -f "$build/bin/panelhost.exe" ]; then
  check_imports "$build/bin/panelhost.exe"
  check_x87_reset "$build/bin/panelhost.exe"
else
  check "panelhost.exe: built" 1 "no such file"
fi

echo "check_modules: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
