#!/usr/bin/env bash
# Builds the emulated 32-bit PC that runs the 32-bit Windows build: a Debian 12
# i386 system with Wine, booted by qemu-system-i386 (tests/windows/vm/run.sh).
#
#   build.sh VM_DIR
#
# Everything comes from Debian packages, and no i386 program runs on this
# machine while building (its kernel may not run 32-bit code at all):
#   - the root is unpacked, not installed (mmdebstrap --variant=extract), and
#     what the skipped maintainer scripts would have done is done from here:
#     module index (depmod -b), library cache (ldconfig -r), users and groups,
#     the `wine` -> `wine-stable` command links, and Wine's zlib1.dll (Debian's
#     MinGW zlib, marked as a Wine builtin; without it every program fails to
#     start with c0000135);
#   - the kernel is the root's own (linux-image-686); the initial RAM disk is
#     ours: a static busybox (busybox-static:i386) and the modules for the
#     virtio disk, ext4 and the 9p share, with tests/windows/vm/init as /init;
#   - the root becomes an ext4 image (mkfs.ext4 -d), and one boot of the
#     machine then makes Wine's prefix in it (wineboot --init), so that jobs
#     start with a ready Windows folder tree.
# VM_DIR then holds vmlinuz, initrd.img (packed from initrd/), root.img and
# `stamp`: the versions of the packages named below and a digest of this
# script. When the stamp matches, only the RAM disk is packed again (with the
# current init); anything else rebuilds the machine from nothing.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 VM_DIR" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$1"
vm="$(cd "$1" && pwd)"

SUITE=bookworm
MIRRORS=(
  "deb http://deb.debian.org/debian $SUITE main"
  "deb http://deb.debian.org/debian $SUITE-updates main"
  "deb http://deb.debian.org/debian-security $SUITE-security main"
)
# The root: the kernel, Wine's 32-bit half, and what the guest's init and the
# jobs use (bash, coreutils, findutils, mount, kmod); apt brings the rest.
PACKAGES=(linux-image-686 wine wine32 libwine libc6 libc-bin base-files base-passwd
          dash bash coreutils findutils grep sed mount util-linux kmod procps)
# Modules of the initial RAM disk, loaded in this order with what they need:
# the checksum ext4's journal asks the crypto layer for, the PCI virtio
# transport and its disk, ext4, and the 9p file system over virtio.
MODULES=(crc32c_generic virtio_pci virtio_blk ext4 9pnet_virtio 9p)

say() { echo "vm: $*" >&2; }

# The stamp: what the packages resolve to now, and this script. Each package
# is an i386 one or one for every architecture (wine's command scripts); apt
# is asked once, as loading its cache takes a while.
stamp_now() {
  local queries=() p
  for p in "${PACKAGES[@]}" busybox-static; do queries+=("$p:i386" "$p:all"); done
  apt-cache policy "${queries[@]}" 2>/dev/null |
    awk -v wanted="${PACKAGES[*]} busybox-static" '
      /^[^ ].*:$/ { name = substr($0, 1, length($0) - 1) }
      /^  Candidate:/ && $2 != "(none)" { version[name] = $2 }
      END {
        n = split(wanted, p, " ")
        for (i = 1; i <= n; ++i) {
          # Asked for p:all, apt answers for the host'"'"'s own architecture
          # when the package is not an all-architecture one: i386 first.
          v = (p[i] ":i386") in version ? version[p[i] ":i386"] : version[p[i]]
          if (v == "") {
            print "vm: apt knows no i386 package " p[i] " (run scripts/setup.sh: it adds the i386 architecture)" > "/dev/stderr"
            exit 1
          }
          print p[i], v
        }
      }' || return 1
  echo "build.sh $(sha256sum < "$here/build.sh" | cut -d' ' -f1)"
}

# The initial RAM disk is packed afresh every time, with the current init.
pack_initrd() {
  cp "$here/init" "$vm/initrd/init"
  chmod 755 "$vm/initrd/init"
  (cd "$vm/initrd" && find . | LC_ALL=C sort | cpio --quiet -o -H newc -R 0:0) | gzip -1 > "$vm/initrd.img"
}

stamp="$(stamp_now)"
if [ -f "$vm/stamp" ] && [ "$(cat "$vm/stamp")" = "$stamp" ] &&
   [ -f "$vm/vmlinuz" ] && [ -f "$vm/initrd/bin/busybox" ] && [ -f "$vm/root.img" ]; then
  pack_initrd
  say "machine up to date in $vm"
  exit 0
fi

start=$SECONDS
rm -rf "$vm/root" "$vm/initrd" "$vm/busybox" "$vm/stamp" "$vm/vmlinuz" "$vm/initrd.img" "$vm/root.img"
root="$vm/root"
say "unpacking the i386 root (${#PACKAGES[@]} packages and what they need)"
mmdebstrap --quiet --variant=extract --arch=i386 --include="$(IFS=,; echo "${PACKAGES[*]}")" \
  "$SUITE" "$root" "${MIRRORS[@]}"

# --- What the maintainer scripts would have done ---------------------------
kernels=("$root"/lib/modules/*)
[ ${#kernels[@]} -eq 1 ] || { say "expected one kernel in the root, found ${#kernels[@]}"; exit 1; }
kver="$(basename "${kernels[0]}")"
depmod -b "$root" "$kver"
ldconfig -r "$root"
cp "$root/usr/share/base-passwd/passwd.master" "$root/etc/passwd"
cp "$root/usr/share/base-passwd/group.master" "$root/etc/group"
# Debian's wine package names its commands wine-stable, wineserver-stable...;
# the plain names are alternatives set up by its maintainer script.
for f in "$root"/usr/bin/*-stable; do
  ln -sf "$(basename "$f")" "${f%-stable}"
done
# libwine's own step: Wine's zlib1.dll is Debian's MinGW zlib
# (libz-mingw-w64) copied beside Wine's DLLs with the builtin mark, "Wine
# builtin DLL" and 16 NULs over the 32 bytes after the 64-byte DOS header (the
# DOS stub; the PE header, at e_lfanew, lies beyond).
zlib="$root/usr/i686-w64-mingw32/lib/zlib1.dll"
[ -f "$zlib" ] || { say "no $zlib in the root"; exit 1; }
pe="$(od -An -t u4 -j 60 -N 4 "$zlib" | tr -d ' ')"
[ "$pe" -ge 96 ] || { say "$zlib: PE header at $pe leaves no room for the builtin mark"; exit 1; }
{ head -c 64 "$zlib"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$zlib"; } \
  > "$root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
mkdir -p "$root"/{proc,sys,dev,tmp,run,share,root}
chmod 1777 "$root/tmp"
cp "$root/boot/vmlinuz-$kver" "$vm/vmlinuz"

# --- The initial RAM disk ----------------------------------------------------
say "initial RAM disk for kernel $kver"
mkdir -p "$vm/busybox" "$vm/initrd"/{bin,dev,proc,sys,newroot,modules}
(cd "$vm/busybox" && apt-get download -q=2 -o APT::Sandbox::User=root busybox-static:i386)
dpkg-deb -x "$vm"/busybox/busybox-static_*.deb "$vm/busybox/x"
cp "$vm/busybox/x/bin/busybox" "$vm/initrd/bin/busybox"
# Each module after the modules it needs (modules.dep lists them, the nearest
# first), each once.
moddir="$root/lib/modules/$kver"
declare -A listed=()
order=()
add_module() {   # add_module PATH-IN-MODDIR
  local path="$1" line dep
  [ -n "${listed[$path]:-}" ] && return 0
  listed[$path]=1
  line="$(grep -m1 "^$path:" "$moddir/modules.dep")" || { say "modules.dep lacks $path"; exit 1; }
  for dep in $(echo "${line#*:}" | tr ' ' '\n' | tac); do add_module "$dep"; done
  order+=("$path")
}
for m in "${MODULES[@]}"; do
  path="$(grep -m1 -E "(^|/)${m//_/[_-]}\\.ko(\\.[a-z]+)?:" "$moddir/modules.dep" | cut -d: -f1)" ||
    { say "the kernel has no module $m"; exit 1; }
  add_module "$path"
done
for path in "${order[@]}"; do
  case "$path" in *.ko) ;; *) say "compressed module $path: busybox insmod cannot load it"; exit 1 ;; esac
  cp "$moddir/$path" "$vm/initrd/modules/"
  basename "$path" >> "$vm/initrd/modules/order"
done
pack_initrd

# --- The root image ------------------------------------------------------------
# Room for Wine's prefix and the jobs' files beyond what the packages take.
size_mb=$(( $(du -sm "$root" | cut -f1) + 1024 ))
say "root image (${size_mb} MB, sparse)"
truncate -s "${size_mb}M" "$vm/root.img"
mkfs.ext4 -q -F -L root -d "$root" "$vm/root.img"
rm -rf "$root" "$vm/busybox"
say "unpacked and imaged in $((SECONDS - start)) s"

# --- Wine's prefix, made in the machine and kept in its image --------------------
share="$(mktemp -d)"
trap 'rm -rf "$share"' EXIT
cat > "$share/prefix.sh" <<'JOB'
set -u
wineboot --init
wineserver -w
if [ ! -f "$HOME/.wine/system.reg" ]; then
  echo "no Wine prefix: wineboot made no $HOME/.wine/system.reg" >&2
  exit 1
fi
echo "Wine prefix ready: $(du -sm "$HOME/.wine" | cut -f1) MB"
JOB
"$here/run.sh" --keep "$vm" "$share" prefix.sh 1200
echo "$stamp" > "$vm/stamp"
say "machine built in $((SECONDS - start)) s"
