#!/usr/bin/env bash
# Runs one job on the emulated 32-bit PC that tests/windows/vm/build.sh built.
#
#   run.sh [--keep] VM_DIR SHARE_DIR JOB [TIMEOUT_S]
#
# JOB is a bash script in SHARE_DIR; the machine sees SHARE_DIR as /share and
# runs the job there as root, with Wine's prefix in /root/.wine (Wine quiet:
# WINEDEBUG=-all). Whatever the job writes to the share is there when this
# returns; its output is printed here. The root image is left as it was
# (qemu's -snapshot) unless --keep is given (build.sh keeps Wine's prefix so).
#
# Exit status: the job's, or 125 when the machine failed: it did not boot, did
# not run the job, or did not finish within TIMEOUT_S (default 900 seconds).
# Then the end of its console output is shown; all of it is in
# SHARE_DIR/JOB.console.
#
# The PC: qemu-system-i386 in software emulation on all host cores (TCG, one
# thread per CPU), 2 CPUs, 2 GB, the root image as a virtio disk, the share
# over 9p. SMAP is off: qemu 7.2's emulation of it oopses the guest kernel on
# every Wine program.
set -uo pipefail
snapshot=on
if [ "${1:-}" = "--keep" ]; then snapshot=off; shift; fi
[ $# -ge 3 ] && [ $# -le 4 ] || { echo "usage: $0 [--keep] VM_DIR SHARE_DIR JOB [TIMEOUT_S]" >&2; exit 2; }
vm="$1" share="$(cd "$2" && pwd)" job="$3" limit="${4:-900}"
for f in vmlinuz initrd.img root.img; do
  [ -f "$vm/$f" ] || { echo "vm: no $vm/$f (build the machine with tests/windows/vm/build.sh)" >&2; exit 125; }
done
[ -f "$share/$job" ] || { echo "vm: no job $share/$job" >&2; exit 125; }
case "$job" in */* | *' '*) echo "vm: the job must be a plain file name in the share" >&2; exit 2 ;; esac
command -v qemu-system-i386 >/dev/null || { echo "vm: qemu-system-i386 is not installed" >&2; exit 125; }
rm -f "$share/$job.log" "$share/$job.status" "$share/$job.console"

start=$SECONDS
timeout -k 10 "$limit" qemu-system-i386 \
  -accel tcg,thread=multi -cpu max,-smap -m 2G -smp 2 \
  -nodefaults -display none -monitor none -no-reboot \
  -serial "file:$share/$job.console" \
  -kernel "$vm/vmlinuz" -initrd "$vm/initrd.img" \
  -append "console=ttyS0 quiet panic=-1 vm.job=$job" \
  -drive "file=$vm/root.img,format=raw,if=virtio,snapshot=$snapshot" \
  -virtfs "local,path=$share,mount_tag=share,security_model=none,id=share" \
  </dev/null
qemu_status=$?
seconds=$((SECONDS - start))

[ -f "$share/$job.log" ] && cat "$share/$job.log"
if [ -f "$share/$job.status" ]; then
  status="$(cat "$share/$job.status")"
  echo "vm: $job finished with status $status in $seconds s" >&2
  exit "$status"
fi
if [ "$qemu_status" -eq 124 ]; then
  echo "vm: FAILED: $job did not finish within $limit s" >&2
else
  echo "vm: FAILED: the machine stopped (qemu status $qemu_status) without finishing $job" >&2
fi
tail -n 20 "$share/$job.console" 2>/dev/null | sed 's/^/    /' >&2
exit 125
