#!/usr/bin/env bash
# Installs the build tools and libraries the project needs, on a Debian machine, when missing.
set -euo pipefail
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# ninja-build: the build tool ./test.sh makes a new build folder for; libfltk1.3-dev and
# libpng-dev: the window layer; xvfb and xdotool: its tests (an X server of
# their own, and synthetic pointer and key input); gemmi, python3-gemmi, python3-pycifrw and
# python3-cctbx: independent CIF readers that the tests run on the files the program writes.
for p in g++ cmake make ninja-build libgtest-dev libbenchmark-dev libfltk1.3-dev libpng-dev xvfb xdotool gemmi \
         python3 python3-gemmi python3-pycifrw python3-cctbx; do
  have_pkg "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${need[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi
