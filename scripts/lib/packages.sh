# The Debian packages that building, testing and the demo need, in groups
# by what needs them, and their installation: each script installs the
# groups it uses. Source it from bash.

# Building the program (a build without its tests: scripts/package,
# scripts/fuzz).
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libjson-c-dev)
# Configuring a build with its tests, as build/ is (scripts/test, and
# scripts/demo and scripts/bench, which build there): GoogleTest, and Node
# for the check of the page's catalogues.
TEST_BUILD_PACKAGES=(libgtest-dev googletest nodejs)
# Running the unit tests (scripts/test --quick): valgrind (callgrind) for
# the growth tests, strace for the power-loss test, prlimit and unshare
# (util-linux), ps (procps) for the scanner probe.
UNIT_TEST_PACKAGES=(valgrind strace util-linux procps)
# The sample NAS behind a web server (scripts/demo, the HTTP, browser and
# prepare-nas tests, the benchmarks): lighttpd with its mod_deflate, which
# compresses the page, and curl; route (net-tools), which `set` asks for
# the interface; useradd (passwd) for prepare-nas; envsubst (gettext-base)
# for nginx's configuration; setpriv and flock (util-linux); ps (procps).
SANDBOX_PACKAGES=(lighttpd lighttpd-mod-deflate curl net-tools passwd gettext-base util-linux procps)
# The settings page's browser test: headless Chromium driven through
# WebDriver from Debian's Python, and fonts to draw the page with (the
# Japanese one for the screenshots in Japanese).
BROWSER_TEST_PACKAGES=(chromium chromium-driver python3-selenium fonts-dejavu-core fonts-ipafont-gothic)
# The other web servers of deploy/, which the HTTP end-to-end test runs the
# program behind.
WEB_SERVER_PACKAGES=(apache2 nginx fcgiwrap)

# install_packages PACKAGE...: installs those of the given packages that
# are missing (apt-get update first); for a package named NAME:ARCH, dpkg
# first takes ARCH as a foreign architecture. Fails when some are missing
# and we are not root.
install_packages() {
  local missing=() p arch
  for p in "$@"; do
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
