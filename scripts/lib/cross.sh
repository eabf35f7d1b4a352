# The ARM CPUs of NAS units: building for them with Debian's cross
# compilers, and running their programs here under qemu-user through the
# kernel's binfmt_misc. Source it from bash.

CROSS_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CROSS_TOP_DIR=$(dirname "$(dirname "$CROSS_LIB_DIR")")
CROSS_ARCHES=(aarch64 armhf)
# Each CPU's GNU triplet (the compilers' prefix, as in cmake/toolchain-*)
# and its qemu-user entry in binfmt_misc.
declare -A CROSS_TRIPLET=([aarch64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf)
declare -A CROSS_QEMU=([aarch64]=qemu-aarch64 [armhf]=qemu-arm)

# The compilers, the target's libraries for the static programs and the
# tests, and the run-time libraries that the sanitized test program loads.
CROSS_PACKAGES=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static)
for _arch in arm64 armhf; do
  CROSS_PACKAGES+=(libjson-c-dev:$_arch libgtest-dev:$_arch pkgconf:$_arch
                   libstdc++6:$_arch libasan8:$_arch libubsan1:$_arch)
done
unset _arch

BINFMT_DIR=/proc/sys/fs/binfmt_misc
BINFMT_ENTRIES=/usr/lib/binfmt.d
# The registration is the machine's, and several runs (of other worktrees)
# may use it at once: each holds BINFMT_USERS_LOCK shared while it does,
# and what any of them set up (the mount, the entries; listed in
# BINFMT_MADE) is undone by the last to finish. BINFMT_CHANGE_LOCK keeps
# one run's set-up apart from another's undoing.
BINFMT_USERS_LOCK=/run/tallowcast-binfmt-users.lock
BINFMT_CHANGE_LOCK=/run/tallowcast-binfmt-change.lock
BINFMT_MADE=/run/tallowcast-binfmt.made
CROSS_BINFMT_FD=

# configure_cross ARCH DIR [CMAKE_ARGS...]: configures a build of ARCH in DIR.
configure_cross() {
  local arch=$1 dir=$2
  shift 2
  cmake -S "$CROSS_TOP_DIR" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$CROSS_TOP_DIR/cmake/toolchain-$arch.cmake" "$@"
}

# register_binfmt: lets the kernel start the ARM programs through
# qemu-user, mounting binfmt_misc and registering Debian's qemu entries
# where they are missing. unregister_binfmt undoes it once no other run
# uses them.
register_binfmt() {
  local change rc=0
  exec {change}>>"$BINFMT_CHANGE_LOCK"
  flock -x "$change"
  add_binfmt_entries || rc=1
  exec {CROSS_BINFMT_FD}>>"$BINFMT_USERS_LOCK"
  flock -s "$CROSS_BINFMT_FD"
  exec {change}>&-
  return $rc
}

add_binfmt_entries() {
  local arch name
  if [ ! -e "$BINFMT_DIR/register" ]; then
    mount -t binfmt_misc binfmt_misc "$BINFMT_DIR" || return 1
    echo mount >> "$BINFMT_MADE"
  fi
  for arch in "${CROSS_ARCHES[@]}"; do
    name=${CROSS_QEMU[$arch]}
    if [ -e "$BINFMT_DIR/$name" ]; then
      if ! grep -qx enabled "$BINFMT_DIR/$name"; then
        echo "binfmt_misc entry $name is disabled; ARM programs cannot run" >&2
        return 1
      fi
      continue
    fi
    grep -v '^#' "$BINFMT_ENTRIES/$name.conf" > "$BINFMT_DIR/register" || return 1
    echo "$name" >> "$BINFMT_MADE"
  done
}

unregister_binfmt() {
  local change last made
  [ -n "$CROSS_BINFMT_FD" ] || return 0
  exec {change}>>"$BINFMT_CHANGE_LOCK"
  flock -x "$change"
  exec {CROSS_BINFMT_FD}>&-
  CROSS_BINFMT_FD=
  exec {last}>>"$BINFMT_USERS_LOCK"
  if flock -x -n "$last" && [ -f "$BINFMT_MADE" ]; then
    while read -r made; do
      [ "$made" = mount ] || echo -1 > "$BINFMT_DIR/$made" || true
    done < "$BINFMT_MADE"
    if grep -qx mount "$BINFMT_MADE"; then
      umount "$BINFMT_DIR" || true
    fi
    rm -f -- "$BINFMT_MADE"
  fi
  exec {last}>&- {change}>&-
}
