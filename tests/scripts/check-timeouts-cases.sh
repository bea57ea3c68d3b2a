#!/usr/bin/env bash
# scripts/check-timeouts on small build folders of its own, listed by the
# real CTest: what it says of each test, and whether it fails.
#   check-timeouts-cases.sh SOURCE_DIR [CTEST]
set -uo pipefail
source_dir=${1:?usage: check-timeouts-cases.sh SOURCE_DIR [CTEST]}
ctest=${2:-ctest}
check=$source_dir/scripts/check-timeouts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each case: a name, the exit status expected (0 or 1), the lines its output
# must hold and must not hold ("|"-separated), and the tests of the folder
# as a CTestTestfile.cmake writes them. A program that a partial build left
# out is written as the test discovery leaves it.
limited='add_test(a /bin/true)
set_tests_properties(a PROPERTIES TIMEOUT 60)'
unbuilt='add_test(test_x_NOT_BUILT test_x_NOT_BUILT)'
cases=(
  "limited|0|1 tests, each with a time limit within 3600 s|no TIMEOUT|$limited"
  "no limit|1|b: no TIMEOUT|each with a time limit|$limited
add_test(b /bin/true)"
  "above an hour|1|b: TIMEOUT 3601|each with a time limit|$limited
add_test(b /bin/true)
set_tests_properties(b PROPERTIES TIMEOUT 3601)"
  "not built|0|test_x: not built|no TIMEOUT|$limited
$unbuilt"
  "not built, twice discovered|0|1 test program not built|test_x_NOT_BUILT|$limited
$unbuilt
$unbuilt"
  "not built beside no limit|1|test_x: not built|test_x_NOT_BUILT: no TIMEOUT|$limited
$unbuilt
add_test(b /bin/true)"
  "a real test of that name|1|y_NOT_BUILT: no TIMEOUT|y: not built|$limited
add_test(y_NOT_BUILT /bin/true)"
  "nothing built|1|no built tests in|each with a time limit|$unbuilt"
)

failures=0
for entry in "${cases[@]}"; do
  IFS="|" read -r name status present absent _ <<<"${entry%%$'\n'*}"
  # The tests are what follows the fifth field, lines and all.
  tests=${entry#*|*|*|*|}
  dir=$work/${name// /-}
  mkdir -p "$dir"
  printf '%s\n' "$tests" >"$dir/CTestTestfile.cmake"
  output=$("$check" "$dir" "$ctest" 2>&1)
  got=$?
  problem=""
  [ "$got" -eq "$status" ] || problem="exit status $got, expected $status"
  grep -qF -- "$present" <<<"$output" || problem="${problem:+$problem; }no \"$present\""
  ! grep -qF -- "$absent" <<<"$output" || problem="${problem:+$problem; }\"$absent\" said"
  if [ -n "$problem" ]; then
    echo "FAIL $name: $problem; it said:"
    sed 's/^/    /' <<<"$output"
    failures=$((failures + 1))
  fi
done
echo "$(( ${#cases[@]} - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]
