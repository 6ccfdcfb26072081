#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer), replays every kept reproducer under fuzz/regressions/<target>/,
# then runs all targets side by side, each from a fresh seed corpus made by
# the project's own tools, for a bounded time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]
#                           default 60; 0 replays only. Naming targets fuzzes
#                           only those; every target's kept inputs are replayed.
# FUZZ_FORKS=N runs N fuzzing processes per target (libFuzzer's -fork), which
# also keeps fuzzing past a crash or a hang, keeping each as an artifact.
# OXM_WERROR=ON turns compiler warnings into errors (as CI does).
# FUZZ_TIMEOUT=S counts an input that runs longer than S seconds as a hang
# (default 2: every reader's work is bounded by its input and picture, so a
# slow input is a finding).
# OXM_FUZZ_STILL_FAMILY=ext[,ext...] fuzzes the still target on those
# formats alone, from their seeds alone (one reader family at a time):
#   OXM_FUZZ_STILL_FAMILY=pgm,ppm scripts/fuzz.sh 600 oxm_fuzz_still_load
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ $# -gt 0 ] && shift
only=" $* "
forks="${FUZZ_FORKS:-1}"
timeout="${FUZZ_TIMEOUT:-2}"
scripts/install-deps.sh
dir=build-fuzz
source scripts/lib/ccache.sh
cmake -S . -B "$dir" "${launcher[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOXM_SANITIZE=address,undefined \
  -DOXM_BUILD_FUZZ=ON -DOXM_BUILD_TESTS=OFF -DOXM_BUILD_BENCH=OFF -DOXM_WERROR="${OXM_WERROR:-OFF}" >/dev/null
# Only the fuzz targets and their seed makers: they link the static library,
# and a clang sanitizer build does not link the shared libraries.
fuzz_targets=$(cmake --build "$dir" --target help | sed -n 's/^\.\.\. \(oxm_\(fuzz\|make\)_[a-z_]*\).*/\1/p')
# shellcheck disable=SC2086
cmake --build "$dir" -j "$(nproc)" --target $fuzz_targets
work="$dir/fuzz-run"
mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

targets=$(find "$dir/fuzz" -maxdepth 1 -type f -name 'oxm_fuzz_*' -perm -u+x | sort)

# Every kept reproducer is replayed; one that still fails is reported and
# makes the script fail, but does not stop the fuzzing that follows.
replay_failed=0
for target in $targets; do
  name=$(basename "$target")
  kept="fuzz/regressions/$name"
  [ -d "$kept" ] || continue
  inputs=$(find "$kept" -type f ! -name '*.txt' | sort)
  [ -n "$inputs" ] || continue
  echo "== $name: replaying $(echo "$inputs" | wc -l) kept inputs"
  # shellcheck disable=SC2086
  if ! env -u OXM_FUZZ_STILL_FAMILY "$target" -runs=1 -timeout="$timeout" $inputs >"$work/$name-replay.log" 2>&1; then
    echo "!! $name fails a kept input; see $work/$name-replay.log"
    tail -n 30 "$work/$name-replay.log"
    replay_failed=1
  fi
done
[ "$seconds" != 0 ] || exit "$replay_failed"

pids=()
fuzzed=()
for target in $targets; do
  name=$(basename "$target")
  [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || continue
  fuzzed+=("$name")
  corpus="$work/$name-corpus"
  rm -rf "$corpus" "$work/$name-artifacts"; mkdir -p "$corpus" "$work/$name-artifacts"
  # Seeds come from the project's own tools; each target names its maker.
  case "$name" in
    oxm_fuzz_clip_open) "$dir/fuzz/oxm_make_clip_seeds" "$corpus" ;;
    *) maker="$dir/fuzz/oxm_make_${name#oxm_fuzz_}_seeds"; [ -x "$maker" ] && "$maker" "$corpus" ;;
  esac
  fork_flag=()
  [ "$forks" -gt 1 ] && fork_flag=(-fork="$forks" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  echo "== $name for ${seconds}s ($(ls "$corpus" | wc -l) seeds)"
  "$target" "${fork_flag[@]}" -max_total_time="$seconds" -max_len=65536 -timeout="$timeout" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/$name-artifacts/" "$corpus" >"$work/$name.log" 2>&1 &
  pids+=("$!")
done

status=$replay_failed
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for name in "${fuzzed[@]}"; do
  echo "== $name"
  grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)|^#[0-9]+: cov:' "$work/$name.log" | tail -n 1 || true
  grep -E 'stat::number_of_executed_units|ERROR:|SUMMARY:|runtime error' "$work/$name.log" | head -n 5 || true
  ls "$work/$name-artifacts" 2>/dev/null | sed 's/^/   artifact: /'
done
exit "$status"
