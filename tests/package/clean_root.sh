#!/usr/bin/env bash
# The Debian package on a clean Debian 12: installed, run, removed.
#
#   tests/package/clean_root.sh [DEB]     (default: the newest build-release/corvane_*.deb,
#                                          made by scripts/package.sh)
#
# A minimal Debian 12 root (mmdebstrap --variant=apt: the essential packages
# and apt) gets the package through apt, so that everything it needs comes
# from its declared dependencies and Debian's archive, nothing from this
# machine. Then, in the root, as a user of its own ("pilot", no root rights):
#   - `panelhost --version` names the package's version;
#   - `panelhost run` plays the scenario the package ships
#     (/usr/share/corvane/scenarios/sample_flight.scn) from the user's home;
#   - `panelhost serve --port 0` starts on the samples with no other option,
#     its run folder in ~/.local/share/corvane, and answers /api/state, the
#     CDU's font and /api/plans from this machine's side (the root shares its
#     network); a plan imported into the run folder's library is still listed
#     after the package is installed again over itself and serve restarts;
#   - the package is purged, and nothing of it is left but the user's data
#     (every file it listed gone, no file named after it anywhere else).
# The root runs in a mount namespace of its own (/proc mounted there only),
# as root: the script asks sudo for it when it is not. It fails, never skips,
# when anything of this cannot be done (no network for the archive, no
# mmdebstrap, ...). It ends with
#   clean root: corvane VERSION installed, run, served and removed in N s (...)
#
# Kept between runs in ${XDG_CACHE_HOME:-~/.cache}/corvane/clean-root/:
#   bookworm-apt.tar   the unpacked base root with its package lists, made
#                      again when absent or older than 7 days (the archive's
#                      updates come in then)
#   archives/          every .deb apt downloaded for it and for the package's
#                      dependencies
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../scripts/lib.sh"
SUITE=bookworm
MIRRORS=(
  "deb http://deb.debian.org/debian $SUITE main"
  "deb http://deb.debian.org/debian $SUITE-updates main"
  "deb http://deb.debian.org/debian-security $SUITE-security main"
)
PILOT=pilot
PILOT_ID=1000
SCENARIO=/usr/share/corvane/scenarios/sample_flight.scn

fail() {
  echo "clean root: FAILED: $*" >&2
  exit 1
}

# --- Inside the mount namespace (the script calls itself) ------------------------
if [ "${1:-}" = --inside ]; then
  work="$2" deb="$3" version="$4"
  in_root() { chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
  # The pilot's command line, in the home folder: one process from chroot on
  # (each execs the next), so that a command started in the background is
  # the process $! names.
  pilot=(chroot --userspec=$PILOT_ID:$PILOT_ID "$work" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/$PILOT
         LANG=C.UTF-8 /bin/sh -c 'cd "$HOME" && exec "$@"' sh)
  as_pilot() { "${pilot[@]}" "$@"; }
  serve_pid=""
  stop_serve() {
    [ -n "$serve_pid" ] || return 0
    kill -TERM "$serve_pid" 2>/dev/null
    wait "$serve_pid"
    local status=$?
    serve_pid=""
    if [ $status -ne 0 ] || ! grep -q '^Cockpit stopped' "$work/tmp/serve.log"; then
      sed 's/^/    serve: /' "$work/tmp/serve.log" >&2
      echo "    serve: exit status $status" >&2
      return 1
    fi
  }
  trap 'stop_serve' EXIT
  mount -t proc proc "$work/proc" || fail "cannot mount /proc in the root"

  # Starts `panelhost serve` as the pilot; sets port once it serves.
  start_serve() {
    local log="$work/tmp/serve.log"
    "${pilot[@]}" panelhost serve --port 0 >"$log" 2>&1 &
    serve_pid=$!
    port=""
    for _ in $(seq 1 300); do
      port="$(sed -n 's|^Open http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$log")"
      [ -n "$port" ] && return 0
      kill -0 "$serve_pid" 2>/dev/null || break
      sleep 0.1
    done
    cat "$log" >&2
    fail "panelhost serve did not start"
  }
  get() {   # get PATH FILE: the answer's body into FILE, or fail
    curl -sf --max-time 10 -o "$2" "http://127.0.0.1:$port$1" || fail "GET $1 got no answer from panelhost serve"
  }

  # apt installs the package with its dependencies; the .debs it downloads
  # come from, and go back to, the cache.
  echo "--- apt-get install ./$(basename "$deb")"
  t=$SECONDS
  if ! in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >"$work/tmp/install.log" 2>&1; then
    # Package lists older than the archive: a dependency's version is gone.
    in_root apt-get update -q >>"$work/tmp/install.log" 2>&1
    in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >>"$work/tmp/install.log" 2>&1 ||
      { tail -n 30 "$work/tmp/install.log" >&2; fail "apt-get could not install the package"; }
  fi
  grep -E '^(Need to get|Setting up corvane)' "$work/tmp/install.log"
  echo "    installed in $((SECONDS - t)) s"
  in_root dpkg -L corvane >"$work/tmp/files.txt" || fail "dpkg does not list the package's files"

  echo "--- panelhost --version"
  said="$(as_pilot panelhost --version)" || fail "panelhost --version failed"
  echo "    $said"
  [ "$said" = "panelhost $version" ] || fail "panelhost --version says \"$said\", the package is $version"

  echo "--- panelhost run $SCENARIO"
  as_pilot panelhost run "$SCENARIO" >"$work/tmp/run.log" 2>&1
  status=$?
  sed 's/^/    /' "$work/tmp/run.log"
  [ $status -eq 0 ] || fail "the shipped scenario failed (exit status $status)"

  echo "--- panelhost serve --port 0"
  start_serve
  run_dir="/home/$PILOT/.local/share/corvane"
  get /api/state "$work/tmp/state.json"
  grep -q '"gauges":\[{' "$work/tmp/state.json" || fail "/api/state has no gauges"
  grep -q '"lat":47\.44' "$work/tmp/state.json" || fail "/api/state: the aircraft is not parked at KSEA"
  get /fonts/ocr-a.ttf "$work/tmp/ocr-a.ttf"
  [ "$(od -An -tx1 -N4 "$work/tmp/ocr-a.ttf" | tr -d ' ')" = 00010000 ] ||
    fail "/fonts/ocr-a.ttf is not a TrueType font (fonts-ocr-a)"
  for f in navdata.fmc airdata.fmc siddata.fmc stardata.fmc; do
    cmp -s "$work$run_dir/$f" "$work/usr/share/corvane/navdata/$f" ||
      fail "the run folder $run_dir has no copy of the sample $f"
  done
  echo "    /api/state, the CDU's font and the samples in $run_dir: as expected"
  stop_serve || fail "panelhost serve did not stop cleanly on SIGTERM"

  # The plan library: a plan imported into it outlives an installation over
  # the package, as the user's data it is.
  cat >"$work/home/$PILOT/route.gpx" <<'GPX'
<?xml version="1.0"?>
<gpx version="1.1" creator="clean_root.sh" xmlns="http://www.topografix.com/GPX/1/1">
  <rte>
    <rtept lat="47.4475" lon="-122.3129"><name>KSEA</name></rtept>
    <rtept lat="45.5883" lon="-122.5949"><name>KPDX</name></rtept>
  </rte>
</gpx>
GPX
  chown $PILOT_ID:$PILOT_ID "$work/home/$PILOT/route.gpx"
  as_pilot panelhost plan import route.gpx --library "$run_dir/FMSplans.fmc" --data "$run_dir" >/dev/null ||
    fail "panelhost plan import into the run folder's library failed"
  in_root apt-get install -y -q --reinstall "/tmp/$(basename "$deb")" >>"$work/tmp/install.log" 2>&1 ||
    fail "apt-get could not install the package again"
  start_serve
  get /api/plans "$work/tmp/plans.json"
  grep -q '"name":"KSEA\*KPDX"' "$work/tmp/plans.json" ||
    fail "the plan library lost its plan when the package was installed again"
  stop_serve || fail "panelhost serve did not stop cleanly on SIGTERM"
  echo "    a plan of the run folder's library is still served after the package was installed again"

  echo "--- apt-get purge corvane"
  in_root apt-get purge -y -q corvane >>"$work/tmp/install.log" 2>&1 || fail "apt-get could not remove the package"
  [ "$(in_root dpkg-query -W -f='${db:Status-Status}' corvane 2>/dev/null)" != installed ] ||
    fail "dpkg still has the package installed"
  left=()
  while IFS= read -r path; do
    [ -e "$work$path" ] || continue
    # Folders other packages own too (/usr/bin, /usr/share/doc, ...) stay.
    [ -d "$work$path" ] && in_root dpkg -S "$path" >/dev/null 2>&1 && continue
    left+=("$path")
  done <"$work/tmp/files.txt"
  while IFS= read -r path; do
    case "$path" in
      "$run_dir"|"$run_dir"/*|/tmp/*|/var/cache/apt/archives/*) ;;  # the user's data, the package file
      *) left+=("$path") ;;
    esac
  done < <(cd "$work" && find . -xdev -iname '*corvane*' | sed 's|^\.||')
  [ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
  [ -f "$work$run_dir/FMSplans.fmc" ] || fail "the removal took the user's plan library"
  echo "    nothing left but the user's data ($run_dir)"
  exit 0
fi

# --- Outside ----------------------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi
start=$SECONDS
deb="${1:-$(ls -t "$root"/build-release/corvane_*.deb 2>/dev/null | head -n 1)}"
[ -n "$deb" ] && [ -f "$deb" ] || fail "no package: make it with scripts/package.sh, or name it"
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
version="$(dpkg-deb -f "$deb" Version)" || fail "$deb is not a Debian package"
install_missing mmdebstrap curl || fail "could not install mmdebstrap and curl"

cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane/clean-root"
base="$cache/$SUITE-apt.tar"
mkdir -p "$cache/archives"
# One run at a time makes the base root (another may be checking meanwhile).
{ base_note="$(
  flock 9
  if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
    t=$SECONDS
    echo "--- the base root: mmdebstrap --variant=apt $SUITE" >&2
    rm -f "$base.new"
    # The .debs it downloads are kept in the cache and handed to it next time
    # (the essential ones too: they are not removed once installed).
    mmdebstrap --quiet --variant=apt --format=tar --skip=cleanup/apt/lists --skip=essential/unlink \
      --setup-hook='mkdir -p "$1"/var/cache/apt/archives/' \
      --setup-hook="sync-in '$cache/archives' /var/cache/apt/archives/" \
      --customize-hook="sync-out /var/cache/apt/archives '$cache/archives'" \
      "$SUITE" "$base.new" "${MIRRORS[@]}" >&2 || exit 1
    mv "$base.new" "$base"
    echo "made in $((SECONDS - t)) s"
  else
    echo "cached"
  fi
)" || fail "mmdebstrap could not make the base root"; } 9>"$cache/base.lock"

work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-clean-root.XXXXXX")"
trap 'rm -rf --one-file-system "$work"' EXIT
tar -C "$work" --numeric-owner -xf "$base" || fail "cannot unpack $base"
cp "$deb" "$work/tmp/"
cp -L /etc/resolv.conf "$work/etc/resolv.conf"
cp -n "$cache"/archives/*.deb "$work/var/cache/apt/archives/" 2>/dev/null
echo "$PILOT:x:$PILOT_ID:$PILOT_ID::/home/$PILOT:/bin/sh" >>"$work/etc/passwd"
echo "$PILOT:x:$PILOT_ID:" >>"$work/etc/group"
mkdir -p "$work/home/$PILOT"
chown $PILOT_ID:$PILOT_ID "$work/home/$PILOT"

unshare --mount --propagation private "$0" --inside "$work" "$deb" "$version"
status=$?
cp -n "$work"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null
rm -rf --one-file-system "$work"
[ $status -eq 0 ] || exit 1
echo "clean root: corvane $version installed, run, served and removed in $((SECONDS - start)) s (base root: $base_note)"
