#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that KARVEL needs to build, run and be tested.
# Idempotent: only what is missing is installed. Run as root it installs;
# otherwise it names the packages and the command to install them.
set -euo pipefail

packages=(
  # toolchain (Qt 6's lrelease compiles the French plural forms)
  g++ cmake ninja-build pkg-config qt6-l10n-tools
  # the tree's style and static checks
  clang-format clang-tidy
  # libraries
  qt6-base-dev qt6-svg-dev libsqlite3-dev libsodium-dev libzip-dev libxcb1-dev libzxcvbn-dev
  # the one-time codes (RFC 6238)
  liboath-dev
  # keys typed into other programs' windows through the X server (XTest),
  # the keyboard's map read through XKB with libxkbcommon
  libxcb-xtest0-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev
  # KeePass databases: AES-KDF, Argon2d, and the ciphers libsodium lacks
  libgcrypt20-dev
  # their compressed content, inflated as it is read
  zlib1g-dev
  # KeePass 2 XML, of the exports and inside the databases, read as a stream
  libexpat1-dev
  # the free faces that stand in for the Windows ones the windows were drawn with
  fonts-liberation2
  # Qt's own texts in French
  qt6-translations-l10n
  # the desktop's opener of addresses, for Go
  xdg-utils
  # tests and benchmarks; an X server and a window manager for the window-order test
  libgtest-dev libgmock-dev libbenchmark-dev
  # the XML parser the imports do not use, timed beside the one they do
  libxml2-dev
  xvfb openbox x11-utils xdotool
  # the keys typed under other layouts (setxkbmap), and the keyboard's map
  # and Caps Lock read before and after (xkbcomp, xmodmap, xset)
  x11-xkb-utils x11-xserver-utils
  # a real desktop theme for the window tests: Qt's GTK platform theme
  qt6-gtk-platformtheme
  # to check that any unzip tool reads the backup archive
  unzip
  # to check that two other readers of KeePass databases open the ones KARVEL
  # writes (the test is skipped without them)
  keepassxc python3-pykeepass
  # for the tests alone, never a dependency of KARVEL: a real browser that
  # auto-type types into, on a login page a small Python server of the
  # test's own serves on 127.0.0.1 (the test is skipped without chromium)
  chromium python3
  # one register kept by two Syncthing machines on this host (curl for their
  # API, xclip to read what a window on either machine copies)
  syncthing curl xclip
  # to check the metadata a distribution ships; to build and check the Debian
  # package (scripts/package.sh: these and the packages above are all its
  # build dependencies)
  appstream desktop-file-utils dpkg-dev debhelper lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Paquets manquants : ${missing[*]}" >&2
  echo "Installez-les en tant que root (ou avec sudo) : apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
