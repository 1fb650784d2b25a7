#!/usr/bin/env bash
# Builds the system and runs the console program on the bundled example: the Rietveld
# refinement of PbSO4 from the constant-wavelength neutron round-robin pattern
# (examples/pbso4_cwn.pcr with its data file PBSO4.CWN), in a fresh scratch directory under
# build/: a job rewrites its control file in place, and the committed copy must stay as it is.
#
#   ./run.sh                 the example, in build/example_run/
#   ./run.sh job [data ...]  the console program with these arguments, in the current directory
#
# Only the console program is built (a few hundred objects, not the test programs: ./test.sh
# builds those).  The program's exit status is passed on: a job that stops with an error ends
# with a non-zero status.
set -euo pipefail
caller_dir=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)
bash tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target helvorin_console
program="$root/build/helvorin_console"
if [ $# -gt 0 ]; then
  cd "$caller_dir"
  exec "$program" "$@"
fi
scratch="$root/build/example_run"
rm -rf "$scratch"
mkdir -p "$scratch"
cp examples/pbso4_cwn.pcr examples/PBSO4.CWN "$scratch/"
cd "$scratch"
echo "Running: helvorin_console pbso4_cwn PBSO4.CWN   (in $scratch)"
status=0
"$program" pbso4_cwn PBSO4.CWN || status=$?
echo
echo "Listing:      $scratch/pbso4_cwn.out"
echo "Summary:      $scratch/pbso4_cwn.sum"
echo "Plot file:    $scratch/pbso4_cwn.prf"
echo "Control file: $scratch/pbso4_cwn.pcr (rewritten with the refined values)"
exit "$status"
