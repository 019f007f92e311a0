#!/usr/bin/env bash
# The libFuzzer targets of build/fuzz (make fuzz builds them).
#   fuzz.sh replay       every seed and regression case once, then a short fixed run of
#                        each target (as make test does)
#   fuzz.sh run SECONDS  each target in parallel for that long, one core each, growing a
#                        corpus of its own under build/fuzz/corpus; findings go to
#                        build/fuzz/findings
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/fuzz
seeds=tests/fuzz/corpus
targets=(json_read state_file reg_file connection)
# Each run is short; the connection's is slower per input.
declare -A shortRuns=([json_read]=20000 [state_file]=20000 [reg_file]=20000 [connection]=3000)
# Inputs past this size only make mutation slower; the regression cases are longer.
declare -A maxLen=([json_read]=4096 [state_file]=4096 [reg_file]=4096 [connection]=8192)

replay() {
  local t=$1 scratch
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  local cases=("$seeds/$t"/*)
  [ -d "tests/fuzz/regressions/$t" ] && cases+=("tests/fuzz/regressions/$t"/*)
  "$bin/${t}_fuzz" -runs=1 "${cases[@]}" >"$scratch/replay.log" 2>&1 || { cat "$scratch/replay.log"; return 1; }
  "$bin/${t}_fuzz" -runs="${shortRuns[$t]}" -seed=1 -max_len="${maxLen[$t]}" \
    "$scratch" "$seeds/$t" >"$scratch/run.log" 2>&1 || { cat "$scratch/run.log"; return 1; }
  echo "fuzz $t: ${#cases[@]} cases replayed, ${shortRuns[$t]} runs"
}

run() {
  local seconds=$1 pids=() t failed=0
  mkdir -p "$bin/findings"
  for t in "${targets[@]}"; do
    mkdir -p "$bin/corpus/$t"
    "$bin/${t}_fuzz" -max_total_time="$seconds" -max_len="${maxLen[$t]}" -print_final_stats=1 \
      -artifact_prefix="$bin/findings/$t-" "$bin/corpus/$t" "$seeds/$t" >"$bin/$t.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then result=ok; else result=FINDING; failed=1; fi
    echo "fuzz $t: $result, $(grep -o 'number_of_executed_units: [0-9]*' "$bin/$t.log" | grep -o '[0-9]*$') executions (log $bin/$t.log)"
  done
  return $failed
}

case "${1:-}" in
  replay)
    failed=0
    for t in "${targets[@]}"; do replay "$t" || { echo "fuzz $t: FAILED"; failed=1; }; done
    exit $failed ;;
  run) run "${2:?seconds}" ;;
  *) echo "usage: $0 replay | run SECONDS" >&2; exit 2 ;;
esac
