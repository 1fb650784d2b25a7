#!/usr/bin/env bash
# Builds the system and runs the console program on the bundled example (examples/nacl.pcr
# with its data file nacl.dat), in a fresh scratch directory under build/: a job rewrites its
# control file in place, and the committed copy must stay as it is.
#
#   ./run.sh                 the example, in build/example_run/
#   ./run.sh job [data ...]  the console program with these arguments, in the current directory
#
# The program's exit status is passed on: a job that stops with an error (or at a stage this
# build does not have yet) ends with a non-zero status.
set -euo pipefail
caller_dir=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)
bash tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
program="$root/build/helvorin_console"
if [ $# -gt 0 ]; then
  cd "$caller_dir"
  exec "$program" "$@"
fi
scratch="$root/build/example_run"
rm -rf "$scratch"
mkdir -p "$scratch"
cp examples/nacl.pcr examples/nacl.dat "$scratch/"
cd "$scratch"
echo "Running: helvorin_console nacl   (in $scratch)"
exec "$program" nacl
