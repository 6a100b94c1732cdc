#!/bin/sh
# Builds the fuzz targets with libFuzzer (clang, ASan + UBSan) from the
# project's own libraries, through CMake (-DBRV_FUZZ=ON, target brv_fuzz),
# and runs each for a number of inputs, starting from the seeds that the
# fixture builders make (fuzz_seeds) and from what earlier runs kept.
#
#   tests/fuzz/run.sh [runs] [target ...]
#
# runs defaults to 1000000; the targets default to all of them, one for each
# tests/fuzz/fuzz_NAME.cpp. FUZZ_SECONDS, when set, also stops each target
# after that many seconds. The build, the corpus of each target (corpus_NAME,
# kept between runs), its log and the inputs of a crash (crash-*) go to
# $FUZZ_BUILD_DIR (default: build-fuzz in the checkout). CXX_FUZZ names the
# compiler (default clang++; when it is the default, tools/deps.sh fuzz
# installs it and libFuzzer first where they are missing); FUZZ_JOBS how many
# targets run at once (default: all). Each target reports its inputs, time
# and whether it crashed; the script fails when a target does not build or
# crashes.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-1000000}
[ $# -gt 0 ] && shift
all=""
for src in "$here"/fuzz_*.cpp; do
  all="$all $(basename "$src" .cpp)"
done
targets=${*:-$all}
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cxx=${CXX_FUZZ:-clang++}
jobs=${FUZZ_JOBS:-0}
mkdir -p "$out"
if [ -z "${CXX_FUZZ:-}" ]; then "$root/tools/deps.sh" fuzz; fi

for t in $targets; do
  [ -f "$here/$t.cpp" ] || { echo "no fuzz target $t (tests/fuzz/$t.cpp)" >&2; exit 2; }
done

launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S "$root" -B "$out/cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DBRV_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher >"$out/cmake.log" 2>&1 ||
  { cat "$out/cmake.log" >&2; echo "the fuzz build could not be configured" >&2; exit 1; }
# shellcheck disable=SC2086
cmake --build "$out/cmake" --target fuzz_seeds $targets >"$out/build.log" 2>&1 ||
  { tail -50 "$out/build.log" >&2; echo "the fuzz targets did not build (see $out/build.log)" >&2; exit 1; }
"$out/cmake/tests/fuzz/fuzz_seeds" "$out/seeds" >/dev/null

# Longest input of each target: a little more than its file; a target not
# named here takes the engine's own choice from its corpus.
max_len() {
  case $1 in
    fuzz_arrfile) echo "-max_len=10600" ;;
    fuzz_prgfile) echo "-max_len=30600" ;;
    fuzz_gblfile) echo "-max_len=600" ;;
    fuzz_styfile) echo "-max_len=80000" ;;
    fuzz_template) echo "-max_len=6000" ;;
    fuzz_dbarr) echo "-max_len=27300" ;;
    fuzz_settings) echo "-max_len=12000" ;;
    fuzz_shareddev) echo "-max_len=300" ;;
    fuzz_sharedinfo) echo "-max_len=1200" ;;
  esac
}

# The targets write their inputs as files in a folder of their own under
# $FUZZ_TMP (default: the build folder); a memory file system such as
# /dev/shm makes them faster.
tmp=$(mktemp -d "${FUZZ_TMP:-$out}/tmp.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
limit=""
[ -n "${FUZZ_SECONDS:-}" ] && limit="-max_total_time=$FUZZ_SECONDS"

run_one() {
  t=$1
  start=$(date +%s)
  mkdir -p "$out/corpus_$t" "$out/crashes_$t"
  # A small quarantine keeps the large strings of these targets from
  # faulting in fresh pages on every input. The toolkit's own allocations
  # live as long as the process: leak detection is off for the targets
  # that start it.
  leaks=1
  grep -q "fuzz_foundation.h" "$here/$t.cpp" && leaks=0
  # shellcheck disable=SC2046,SC2086
  if (cd "$out/crashes_$t" && TMPDIR=$tmp QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS=detect_leaks=$leaks:quarantine_size_mb=16 \
        UBSAN_OPTIONS=print_stacktrace=1 \
        "$out/cmake/tests/fuzz/$t" -runs="$runs" $limit $(max_len "$t") -print_final_stats=1 \
          "$out/corpus_$t" "$out/seeds/$t") \
      >"$out/$t.log" 2>&1; then
    echo ok >"$out/$t.status"
  else
    echo crash >"$out/$t.status"
  fi
  echo $(($(date +%s) - start)) >"$out/$t.time"
}

# Side by side, FUZZ_JOBS at a time (all at once by default).
running=0
for t in $targets; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$jobs" -gt 0 ] && [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

status=0
for t in $targets; do
  done_line=$(grep -E '^Done [0-9]+ runs' "$out/$t.log" | tail -1 || true)
  if [ "$(cat "$out/$t.status")" = ok ]; then
    result="0 crashes"
  else
    result="CRASH, see $out/$t.log and $out/crashes_$t"
    status=1
  fi
  echo "$t: ${done_line:-no summary} (wall $(cat "$out/$t.time") s); $result"
done
exit $status
