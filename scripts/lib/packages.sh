# The Debian packages that building, testing and the demo need, and their
# installation. Source it from bash.

# strace records the file system calls of a `set` for the power-loss test.
TALLOWCAST_PACKAGES=(build-essential cmake ninja-build pkg-config libjson-c-dev
                     libgtest-dev googletest lighttpd curl procps net-tools
                     util-linux passwd gettext-base valgrind nodejs strace)
# The settings page's browser test: headless Chromium driven through
# WebDriver from Debian's Python, and fonts to draw the page with (the
# Japanese one for the screenshots in Japanese).
BROWSER_TEST_PACKAGES=(chromium chromium-driver python3-selenium fonts-dejavu-core fonts-ipafont-gothic)
# The other web servers of deploy/, which the HTTP end-to-end test runs the
# program behind.
WEB_SERVER_PACKAGES=(apache2 nginx fcgiwrap)

# install_packages [PACKAGE...]: installs those of TALLOWCAST_PACKAGES and
# the given ones that are missing (apt-get update first); for a package
# named NAME:ARCH, dpkg first takes ARCH as a foreign architecture. Fails
# when some are missing and we are not root.
install_packages() {
  local missing=() p arch
  for p in "${TALLOWCAST_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  for p in "${missing[@]}"; do
    arch=${p#*:}
    [ "$arch" != "$p" ] || continue
    [ "$arch" = "$(dpkg --print-architecture)" ] ||
      dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
  done
  # A web server package would start its system service on port 80; the
  # tests run their own instances, so no service starts during the install.
  local policy=/usr/sbin/policy-rc.d made_policy= rc=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod 0755 "$policy" && made_policy=1
  fi
  # Another installer may hold dpkg's lock for a while: wait for it.
  apt-get -o DPkg::Lock::Timeout=600 update &&
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y \
      --no-install-recommends "${missing[@]}" || rc=$?
  [ -z "$made_policy" ] || rm -f "$policy"
  return $rc
}
