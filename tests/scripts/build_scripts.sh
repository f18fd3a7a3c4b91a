#!/usr/bin/env bash
# The two commands a newcomer runs, on a copy of the scripts with cmake, dpkg-query and the
# programs stood in for: ./run.sh builds only the programs it starts and then starts the album
# program; ./test.sh builds everything and runs the tests; both say what they are doing before
# each step (a silent configure reads as a hang).
#
#   build_scripts.sh <source folder>
set -euo pipefail
src=$(readlink -f "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/mnemora-scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/tree/scripts" "$work/tree/build" "$work/bin"
cp "$src/run.sh" "$src/test.sh" "$work/tree/"
cp "$src/scripts/setup.sh" "$work/tree/scripts/"
log="$work/calls.txt"
# Every package counts as installed; cmake and ctest write down how they were called.
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$work/bin/dpkg-query"
printf '#!/bin/sh\necho "cmake $*" >> "%s"\n' "$log" > "$work/bin/cmake"
printf '#!/bin/sh\necho "ctest $*" >> "%s"\n' "$log" > "$work/bin/ctest"
printf '#!/bin/sh\necho "album program started" >> "%s"\n' "$log" > "$work/tree/build/Mnemora82"
chmod +x "$work/bin/"* "$work/tree/build/Mnemora82"

# A fresh clone: nothing configured yet.
out=$(cd "$work/tree" && PATH="$work/bin:$PATH" ./run.sh 2>&1) || fail "run.sh failed: $out"
builds=$(grep '^cmake --build' "$log" || true)
[ "$(echo "$builds" | wc -l)" -eq 1 ] || fail "run.sh built more than once: $builds"
targets=$(echo "$builds" | sed -n 's/.*--target //p')
[ -n "$targets" ] || fail "run.sh built every target: $builds"
for program in Mnemora82 Quenby Quenby2 mnemora_screensaver Kindlist Tagmill; do
  echo " $targets " | grep -q " $program " || fail "run.sh does not build $program: $targets"
done
if echo "$targets" | grep -Eq '(^| )(tst_|bench_)'; then
  fail "run.sh builds tests or benchmarks: $targets"
fi
grep -q '^album program started$' "$log" || fail "run.sh did not start the album program"
grep -q 'ctest' "$log" && fail "run.sh ran tests"
for said in "Checking the Debian packages" "Configuring the build" "Building Mnemora82" "Starting the album program"; do
  echo "$out" | grep -q "$said" || fail "run.sh does not say \"$said\": $out"
done

# ./test.sh: the whole build, then the tests.
: > "$log"
touch "$work/tree/build/CMakeCache.txt"
out=$(cd "$work/tree" && PATH="$work/bin:$PATH" ./test.sh 2>&1) || fail "test.sh failed: $out"
builds=$(grep '^cmake --build' "$log" || true)
echo "$builds" | grep -q -- '--target' && fail "test.sh builds only some targets: $builds"
[ -n "$builds" ] || fail "test.sh built nothing"
grep -q '^ctest ' "$log" || fail "test.sh ran no test"
for said in "Checking the build configuration" "Building every program, test and benchmark" "Running every test"; do
  echo "$out" | grep -q "$said" || fail "test.sh does not say \"$said\": $out"
done
echo "PASS"
