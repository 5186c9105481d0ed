#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, test and run.
# Idempotent; works as root or through sudo; stops at the first failure.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format git
  # Debian packages with CPack: dpkg-shlibdeps and dpkg-architecture, file for its ELF scan
  dpkg-dev file
  # Qt 5 with QtOpenGL and QtTest (Qt5Test ships in qtbase5-dev)
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev
  # GL: GLEW, Mesa's llvmpipe and GLX
  libglew-dev libx11-dev libgl1-mesa-dev libgl1-mesa-dri libglx-mesa0 libglu1-mesa-dev mesa-utils
  # graph files and layouts
  libigraph-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # a display for GL tests, screenshots
  xvfb xauth x11-utils imagemagick fonts-dejavu-core
  # man pages checked with groff; the desktop entry and MIME types checked as desktops read them
  groff-base desktop-file-utils shared-mime-info
)

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo" >&2; exit 1; }
  as_root=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "install-deps: done"
