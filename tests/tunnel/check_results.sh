#!/bin/sh
# Reads the cases' results the guest wrote (one line each: NAME<TAB>pass|fail<TAB>DETAIL) and
# compares them with the list of cases that are expected to fail until the client is fixed.
# Exit 1 when a case fails that the list does not name, or a named case passes, or no case ran.
#
#   check_results.sh CASES EXPECTED_FAILURES RESULTS_DIR
set -eu
cases=$1 expected=$2 logs=$3

listed() {
    sed -e 's/#.*//' "$expected" | awk -v name="$1" '$1 == name {found = 1} END {exit !found}'
}

[ -s "$cases" ] || { echo "FAIL: no case ran" >&2; exit 1; }
bad=0 passed=0 failed=0 known=0
tab=$(printf '\t')
while IFS="$tab" read -r name result detail; do
    if [ "$result" = pass ]; then
        passed=$((passed + 1))
        if listed "$name"; then
            echo "UNEXPECTED PASS $name: it works now; take it off $(basename "$expected")"
            bad=1
        else
            echo "pass  $name"
        fi
    else
        failed=$((failed + 1))
        if listed "$name"; then
            known=$((known + 1))
            echo "xfail $name: $detail"
        else
            echo "FAIL  $name: $detail"
            [ -f "$logs/$name.log" ] && sed 's/^/      | /' "$logs/$name.log" | tail -n 40
            bad=1
        fi
    fi
done <"$cases"
echo "tunnel lab: $passed passed, $failed failed ($known of them expected to fail until fixed)"
exit $bad
