#!/usr/bin/env bash
# Runs a failure host (usage: RUNNER HOST) once with no allocation failing,
# to learn how many allocations its calls make, and then once with each of
# them failing in turn, alone and with every later one failing too (the heap
# exhausted). Every run must report success: each call returned one of its
# results and the process ended normally.
set -uo pipefail
runner=$1
host=$2

out=$("$runner" "$host" 0) || { echo "$out"; echo "FAILED: the run without failures"; exit 1; }
count=$(sed -n 's/^allocations: //p' <<<"$out")
if [[ -z $count || $count -lt 1 ]]; then
  echo "$out"
  echo "FAILED: no allocation counted"
  exit 1
fi
echo "allocations without failures: $count"
for mode in once exhausted; do
  for ((n = 1; n <= count; ++n)); do
    out=$("$runner" "$host" "$n" "$mode")
    status=$?
    if [[ $status -ne 0 ]] || ! grep -q '^\[  PASSED  \]' <<<"$out"; then
      echo "$out"
      echo "FAILED: allocation $n of $count failing ($mode): exit status $status"
      exit 1
    fi
  done
done
echo "each of $count allocations failed in turn, alone and with all after it: all calls returned"
