#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vandrelle developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Vandrelle needs that this machine does not have yet.
#   scripts/deps.sh          what building and running the program needs
#   scripts/deps.sh --test   that, plus what the tests, benchmarks and fuzzers need
#                            (the packaging checks among them)
#   scripts/deps.sh --package   what building the Debian package needs
# As root it runs apt-get itself; otherwise it uses sudo when there is one, and else
# prints the command for you to run as root and stops.
set -euo pipefail

# Building and running: the compiler, Qt, the fonts the windows draw in (Liberation;
# the tests' openbox themes name it for their title bars, and nothing else of the tests
# hangs on a font), the sound, the display clients the programs probe before Qt starts,
# the bus client for UDisks2, the disk image formats' libraries, the decompressors of
# qcow2's clusters and libmagic (only their headers are built against: they are loaded
# when needed).
packages=(
    cmake g++ make pkg-config
    qt6-base-dev fonts-liberation
    libfluidsynth-dev timgm6mb-soundfont
    libxcb1-dev libwayland-dev
    libsystemd-dev
    libvhdi-dev libvmdk-dev libbfio-dev libewf-dev libarchive-dev zlib1g-dev libzstd-dev
    libmagic-dev
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(
        libgtest-dev libbenchmark-dev python3 unicode-data
        # llvm: llvm-symbolizer, without which clang's sanitizers name no function, so
        # that no suppression (tests/images/lsan.supp) matches.
        clang libclang-rt-14-dev llvm
        xvfb xauth xdotool x11-utils imagemagick
        weston xwayland qt6-wayland openbox mutter
        dbus-daemon dbus-bin dbus-x11 python3-dbusmock udisks2 polkitd udev
        at-spi2-core python3-pyatspi
        desktop-file-utils appstream reuse libglib2.0-bin shared-mime-info
        qemu-utils ewf-tools libvhdi-utils gzip xz-utils zstd bzip2 dc3dd fdisk parted
        lz4 lzip lzop ncompress cpio p7zip-full zip unzip binutils bximage e2fsprogs
        dmidecode hyperfine
        # The installed package's checks in a Debian root of their own, and the
        # reproducibility check with what its variations use.
        debootstrap autopkgtest piuparts
        reprotest faketime disorderfs locales-all
    )
fi
# Building the Debian package and checking it, which CI does too.
if [[ "${1:-}" == "--test" || "${1:-}" == "--package" ]]; then
    packages+=(build-essential debhelper dpkg-dev lintian bash-completion)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

install=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${install[@]}"
elif command -v sudo >/dev/null 2>&1; then
    echo "Not root: installing with sudo: ${missing[*]}"
    sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    sudo env DEBIAN_FRONTEND=noninteractive "${install[@]}"
else
    echo "These packages are missing: ${missing[*]}" >&2
    echo "You are not root and there is no sudo. As root, run:" >&2
    echo "  apt-get update && ${install[*]}" >&2
    exit 1
fi
