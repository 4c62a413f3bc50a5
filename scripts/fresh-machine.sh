#!/usr/bin/env bash
# Tries the current commit as a new machine would: a minimal Debian 12 root made with debootstrap,
# the commit cloned into it, and .ci/run inside as root with CI=true and nothing on standard input.
#   scripts/fresh-machine.sh [--keep] [--log FILE] [--timeout MINUTES]
# The log stays outside the root (out/fresh-machine.log by default); the summary and the wall time
# are printed at the end. Every mount and process made for the root goes when the script ends,
# also when it is interrupted. Needs root or sudo; only committed work is tried.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

keep=false
log=$checkout/out/fresh-machine.log
limit_minutes=90
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=true ;;
    --log) log=$(realpath -m "$2"); shift ;;
    --timeout) limit_minutes=$2; shift ;;
    *) echo "fresh-machine.sh: unknown option '$1' (--keep, --log FILE, --timeout MINUTES)" >&2
       exit 2 ;;
  esac
  shift
done

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "fresh-machine.sh: needs root or sudo" >&2; exit 1; }
  exec sudo "$0" "$@"
fi

scripts/install-deps.sh fresh-machine
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "fresh-machine.sh: uncommitted changes are not tried; trying commit $commit"
fi

# The same archive this machine installs from, so the root sees the packages a new machine would.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p; s/^deb \(\[[^]]*\] \)\{0,1\}\(http[^ ]*\) .*/\2/p' \
           /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d /var/tmp/glimmerwick-fresh.XXXXXX)
root=$work/root
mkdir -p "$(dirname "$log")"

# Kills whatever still runs inside the root, undoes every mount below it and removes it.
child=
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  [ -n "$child" ] && kill -TERM "$child" 2>/dev/null || true
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ]; then
      kill -KILL "${proc#/proc/}" 2>/dev/null || true
    fi
  done
  # Normally there is none here (they were made in the run's own mount namespace).
  { grep -F " $root" /proc/self/mountinfo || true; } | awk '{ print $5 }' | sort -r |
    while read -r mountpoint; do umount -l "$mountpoint" 2>/dev/null || true; done
  if $keep; then
    echo "The root is kept in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start=$SECONDS
echo "Making a minimal Debian 12 root in $root from $mirror"
debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror" \
  > "$work/debootstrap.log" 2>&1 || { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }
# Debian's own entries only (updates and security too, as a new machine has them), not the source
# entries our other scripts add here.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
fi
cp /etc/resolv.conf /etc/hosts "$root/etc/"
# The certificate authorities this machine adds for its own network (a proxy that re-signs HTTPS,
# as for the npm registry here) belong to the machine, not to the project: a new machine of the
# same kind has them too, so the root gets them.
certificate_authorities=(/usr/local/share/ca-certificates/*.crt)
if [ -e "${certificate_authorities[0]}" ]; then
  cp "${certificate_authorities[@]}" "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates > /dev/null
fi

git clone -q --no-hardlinks "$checkout" "$root/root/glimmerwick"
git -C "$root/root/glimmerwick" checkout -q --detach "$commit"

# X servers inside the root share the abstract socket namespace (and so the display numbers) with
# this machine's own, but not its /tmp, where xvfb-run and Xvfb look for the numbers in use. Mark
# every number up to past the highest one in use here as taken inside the root, by process 1,
# which is always alive there; the root's servers then take numbers that nothing here uses.
highest=$(grep -o '@/tmp/.X11-unix/X[0-9]*' /proc/net/unix | grep -o '[0-9]*$' | sort -n |
          tail -n 1 || true)
first_free=$(( ${highest:-0} > 999 ? ${highest:-0} + 100 : 1000 ))
for ((n = 0; n < first_free; n++)); do
  printf '%10d\n' 1 > "$root/tmp/.X$n-lock"
done

echo "Running .ci/run of $commit inside it; the log is $log"
status=0
# A mount namespace of its own, so the mounts vanish with it, and a process namespace of its own,
# so that every process it started dies with it.
timeout --kill-after=30 "${limit_minutes}m" \
  unshare --mount --pid --fork --kill-child --propagation private -- \
  /bin/bash -c '
    set -e
    root=$1
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs tmpfs "$root/dev/shm"
    exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI=true \
      NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/bash -c "cd /root/glimmerwick && bash .ci/run"
  ' fresh-machine "$root" < /dev/null > "$log" 2>&1 &
# Waiting in the background keeps the script answering INT and TERM at once.
child=$!
wait "$child" || status=$?
child=
elapsed=$((SECONDS - start))

echo "----- summary"
grep -E 'tests passed|tests failed|^[0-9]+% tests|Total Test time|^test.sh:|Sanitizer reports' "$log" || true
if [ "$status" -eq 124 ]; then
  echo "Timed out after $limit_minutes minutes"
fi
echo ".ci/run exited with status $status; wall time $((elapsed / 60)) min $((elapsed % 60)) s" \
     "(making the root included)"
exit "$status"
