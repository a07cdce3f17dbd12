#!/usr/bin/env bash
# xvfb-run on a display no other X server holds, with xvfb-run's own options and command after.
# xvfb-run -a takes the first display without a lock file in this /tmp; machines that share this
# one's network namespace (Debian trees tested side by side with chroot) share the abstract X
# sockets too, so a display free here may be taken there, and a client then reaches the other
# machine's server, which refuses it. A display is taken here only where its lock file, its
# socket file and its abstract socket are all free, from a random start so two pickers rarely meet.
set -euo pipefail
in_use=$(cat /proc/net/unix 2>/dev/null || true)
for number in $(shuf -i 200-5000 -n 400); do
    [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]] && continue
    [[ $in_use == *"@/tmp/.X11-unix/X$number"* ]] && continue
    exec xvfb-run -n "$number" "$@"
done
echo "xvfb-run.sh: no free X display found" >&2
exit 1
