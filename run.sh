#!/usr/bin/env bash
# Builds the system and runs the console program on the bundled example.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
if [ -x build/helvorin_console ]; then
  exec build/helvorin_console "$@"
else
  echo "Built the libraries; the console program helvorin_console is not part of the build yet."
fi
