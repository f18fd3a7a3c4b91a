#!/usr/bin/env bash
# Builds a second tree, build-san/, with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test program in it headless. Any sanitizer report fails the run: ASan stops the program
# at its first report, UBSan is built without recovery (-fno-sanitize-recover), and every report
# is written into build-san/reports/ as well, so a report from a child program (the installer,
# the screen saver in the end-to-end test) counts even when its parent passes.
#
#   scripts/sanitize.sh [ctest arguments...]     e.g. scripts/sanitize.sh -R tst_media
#   scripts/sanitize.sh --thread [ctest args...]  ThreadSanitizer in build-tsan/, the media tests
#                                                 unless other tests are named; TSAN_SUPPRESSIONS
#                                                 names another suppressions file
#
# Too slow for every run, so ./test.sh does not call it. JOBS sets the build's parallel jobs
# (4 by default: the machine may be shared); CTEST_JOBS the tests' (2 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh --packages

# run_tests <build folder> <what a report is called> [ctest arguments...]: runs the tests, then
# lists every report written into $reports, and every report printed on a test's output; any
# report fails the run. The second look is needed because with AddressSanitizer and UBSan in one
# program GCC's runtime prints UBSan's reports on the standard error whatever log_path says.
run_tests() {
  local tree=$1 what=$2 status=0 found f printed
  shift 2
  ctest --test-dir "$tree" --output-on-failure -j"${CTEST_JOBS:-2}" "$@" || status=$?
  found=$(find "$reports" -type f | sort)
  if [ -n "$found" ]; then
    for f in $found; do
      echo "==== $f"
      cat "$f"
    done
    echo "sanitize: $(echo "$found" | wc -l) $what, listed above" >&2
    status=1
  fi
  # Every test's whole output, as ctest kept it.
  printed=$(grep -n -E 'runtime error:|ERROR: AddressSanitizer|WARNING: ThreadSanitizer|SUMMARY: [A-Za-z]+Sanitizer' \
    "$tree/Testing/Temporary/LastTest.log" || true)
  if [ -n "$printed" ]; then
    echo "==== reports printed on the tests' output ($tree/Testing/Temporary/LastTest.log)"
    echo "$printed"
    echo "sanitize: $(echo "$printed" | wc -l) line(s) of $what on the tests' output, listed above" >&2
    status=1
  fi
  exit $status
}

if [ "${1:-}" = --thread ]; then
  shift
  [ $# -eq 0 ] && set -- -R '^tst_media$'
  tsan_flags="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    "-DCMAKE_CXX_FLAGS=$tsan_flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" >/dev/null
  cmake --build build-tsan -j"${JOBS:-4}" --target tst_media media_coldload
  reports=$root/build-tsan/reports
  rm -rf "$reports"
  mkdir -p "$reports"
  # Qt, GLib and GStreamer are not built with the sanitizer: it cannot see their futexes and
  # atomics. No race in them or in our code is suppressed (scripts/sanitize/tsan.supp holds one
  # GLib lock rule); instead the settings below keep the checker from their own memory, and our
  # closures posted through Qt's queue pass through a lock of their receiver's in this build (one
  # per player, as Qt's queue orders them, so posts of two pipelines stay unordered). The tests
  # start programs (the movie maker, GStreamer's plugin scanner), which run threads in the child
  # before it executes the program.
  # Its lock-order checker is off: GLib's type system holds more nested read locks than the
  # checker can count (64), and the checker then stops the program ("CHECK failed" in
  # sanitizer_deadlock_detector.h), in every program that starts GStreamer.
  # Memory the libraries copy or clear through the C library (memcpy, memset) is checked only
  # when our code makes the call, and GLib hands out memory through the C library, not from its
  # own slices: the checker cannot see the atomics and futexes that order those libraries' own
  # memory, and each reuse of a slice looked like a race.
  export G_SLICE=always-malloc
  export TSAN_OPTIONS="halt_on_error=0:die_after_fork=0:detect_deadlocks=0:ignore_noninstrumented_modules=1:log_path=$reports/report:suppressions=${TSAN_SUPPRESSIONS:-$root/scripts/sanitize/tsan.supp}"
  export QT_QPA_PLATFORM=offscreen
  export QTEST_FUNCTION_TIMEOUT=1800000
  run_tests build-tsan "ThreadSanitizer report(s)" "$@"
fi

san_flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  "-DCMAKE_CXX_FLAGS=$san_flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build build-san -j"${JOBS:-4}"

reports=$root/build-san/reports
rm -rf "$reports"
mkdir -p "$reports"
# Leak detection is off. At the exit of the media tests LeakSanitizer's own tracer dies ("Tracer
# caught signal 11") while the media backend's threads are still winding down, which fails a
# passing test with no report; and the leaks it lists are allocated inside GLib and PulseAudio,
# whose stacks end in those libraries (built without frame pointers), so a report names no cause.
common="halt_on_error=1:log_path=$reports/report"
export ASAN_OPTIONS="$common:check_initialization_order=1:strict_init_order=1:detect_leaks=0:suppressions=$root/scripts/sanitize/asan.supp"
export UBSAN_OPTIONS="$common:print_stacktrace=1:suppressions=$root/scripts/sanitize/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
# Instrumented code runs several times slower: a test function gets half an hour, not five minutes,
# and the limits tests set on the program's own processor time per frame grow tenfold (3.5 times
# theirs was seen on a busy machine): this run looks for faults, not for speed.
export QTEST_FUNCTION_TIMEOUT=1800000
export MNEMORA_CPU_SLACK=10

run_tests build-san "sanitizer report(s)" "$@"
