#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache python3
    juce-modules-source fst-dev
    libflac-dev libvorbis-dev libogg-dev zlib1g-dev
    libarchive-dev
    libgtest-dev
    xvfb xauth fonts-dejavu-core imagemagick xdotool
    # The fuzz build: clang, and its runtimes for -fsanitize=fuzzer,address,undefined.
    clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
