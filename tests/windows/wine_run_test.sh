#!/usr/bin/env bash
# Checks scripts/wine-run against a stand-in for Wine: a run that died with
# 139 after its program passed is repeated once; a real failure never is;
# exit statuses pass through and CRs before line ends are dropped.
set -uo pipefail
runner=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

# The stand-in reads its script from FAKE_WINE: one "status;output" per run.
cat > "$fake/wine" <<'FAKE'
#!/usr/bin/env bash
count=$(( $(cat "$FAKE_DIR/runs" 2>/dev/null || echo 0) + 1 ))
echo "$count" > "$FAKE_DIR/runs"
IFS='|' read -r -a plan <<< "$FAKE_WINE"
step=${plan[$((count - 1))]:-${plan[-1]}}
printf '%b' "${step#*;}"
exit "${step%%;*}"
FAKE
printf '#!/usr/bin/env bash\nexit 0\n' > "$fake/wineboot"
printf '#!/usr/bin/env bash\nexit 2\n' > "$fake/wineserver"  # "already running"
chmod +x "$fake/wine" "$fake/wineboot" "$fake/wineserver"
mkdir -p "$fake/prefix" && touch "$fake/prefix/system.reg"

failures=0
check() {  # name, plan, expected status, expected runs, [expected output]
  rm -f "$fake/runs"
  local out status runs
  out=$(PATH="$fake:$PATH" FAKE_DIR=$fake FAKE_WINE=$2 WINEPREFIX=$fake/prefix \
        "$runner" prog.exe 2>/dev/null)
  status=$?
  runs=$(cat "$fake/runs")
  if [[ $status != "$3" || $runs != "$4" ]] || { [[ $# -ge 5 ]] && [[ $out != "$5" ]]; }; then
    echo "FAIL $1: status $status (want $3), runs $runs (want $4), output [$out]"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

check "passes" '0;[  PASSED  ] 1 test.\n' 0 1
check "real failure is not repeated" '1;[  FAILED  ] T.x\n' 1 1
check "139 after success is repeated once" '139;[  PASSED  ] 1 test.\n|0;[  PASSED  ] 1 test.\n' 0 2
check "139 twice stays 139" '139;[  PASSED  ] 1 test.\n' 139 2
check "139 with a failure is not repeated" '139;[  PASSED  ] 0 tests.\n[  FAILED  ] T.x\n' 139 1
check "139 without a report is not repeated" '139;Running main()\n' 139 1
check "access violation passes through" '5;' 5 1
check "CR before LF dropped" '0;a\r\nb\r\n' 0 1 $'a\nb'
exit $((failures > 0))
