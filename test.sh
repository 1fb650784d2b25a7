#!/usr/bin/env bash
# Builds everything (incrementally, into build/), runs the malformed-input test under the
# sanitizers (below), then every test: the run ends with the summary of the whole suite.
#
# The tests labelled "display" get one Xvfb server of this run's own (the server picks a free
# display number itself, no TCP), through HELVORIN_TEST_DISPLAY; every other test runs with
# no DISPLAY at all.  The server is stopped by its process id when the tests end, pass or fail.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
# A new build folder is made for Ninja, which starts a layer's sources as soon as the headers
# they include are there (Make waits for every library the layer links); a folder made before
# keeps the generator it was made with.
generator() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null; then echo "-GNinja"; fi
}
cmake -S . -B build $(generator build) -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"

# First the malformed-input test with AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-san/: only the console program and the end-to-end test program are built there (the
# whole project under the sanitizers takes as long again as the plain build), at -O1 without
# debug information, which builds a third faster than -O2 -g and still names the function of
# every fault.  HELVORIN_SANITIZE_CHECK=0 leaves the stage out.
if [ "${HELVORIN_SANITIZE_CHECK:-1}" != 0 ]; then
  cmake -S . -B build-san $(generator build-san) -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
    -DHELVORIN_SANITIZE=ON >/dev/null
  cmake --build build-san -j "$jobs" --target hv_end_to_end_tests
  (cd build-san && env -u DISPLAY ctest --output-on-failure -j "$jobs" -R '^MalformedInputs[./]')
else
  echo "The malformed-input test under the sanitizers is left out (HELVORIN_SANITIZE_CHECK=0)."
fi

xvfb_pid=""
display_file=$(mktemp)
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -f "$display_file"
}
trap stop_xvfb EXIT
# The server resets between clients (no -noreset): each display test, run alone, then starts
# from a fresh server state; with the state kept, keyboard focus left by one test's synthetic
# input made the typed lines of later tests go astray.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
# The server writes its display number once it is ready to take clients.
for _ in $(seq 1 300); do
  if [ -s "$display_file" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
display_number=$(tr -d '[:space:]' <"$display_file")
if [ -z "$display_number" ]; then
  echo "Xvfb did not start: the display tests will fail" >&2
  display_number="none"
fi

(cd build && env -u DISPLAY HELVORIN_TEST_DISPLAY=":$display_number" ctest --output-on-failure -j "$jobs" "$@")
