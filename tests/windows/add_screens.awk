# Copies a scenario script and adds a `screen` dump after every command that
# can change what the gauge shows (load, gauge, press, type, click, frames,
# seconds), so that comparing two builds' output covers every screen the
# script passes through (tests/windows/compare_screens.sh,
# tests/web/compare_screens.sh).
#
#   awk -v gauge=0|1 -f add_screens.awk < SCRIPT > COPY
#
# gauge=1 for an included file (.inc), which is taken to run with a gauge
# loaded. Here-documents are copied untouched.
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
}
