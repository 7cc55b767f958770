#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and the demo need, and the
# checks of `make test`: clang-format, clang-tidy 22 (it skips the checks of system headers such as
# Qt's, which 14 spent most of its time on), clang with libFuzzer (libclang-rt-dev) for fuzz/;
# and for the Debian package dpkg-shlibdeps (dpkg-dev) and the validators of its AppStream
# description and menu entry (appstream, desktop-file-utils); dbus-daemon (dbus) for the tests'
# private buses; the keyring for the password: qtkeychain, and libsecret, which it loads at run time
# to reach the Secret Service, with GNOME Keyring and secret-tool for the keyring tests. Does nothing
# when all of them are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin libgl-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-noto-cjk
  dbus
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring libsecret-tools
  git clang-format clang-tidy-22 clang libclang-rt-dev
  dpkg-dev appstream desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
