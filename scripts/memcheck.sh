#!/usr/bin/env bash
# Runs the tests that drive a run, a lost server connection and the teardown
# of the data components under valgrind's memcheck; any invalid access or use
# of undefined memory fails. Expects a build in build/ (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
TESTS=(tst_run tst_lostconnection tst_dataedges tst_datalayer tst_statement)
status=0
for t in "${TESTS[@]}"; do
  echo "memcheck: $t"
  if ! QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 valgrind -q --error-exitcode=99 \
      --suppressions=scripts/valgrind.supp "build/tests/$t" >"build/memcheck-$t.log" 2>&1; then
    echo "memcheck: $t failed; its output:"
    cat "build/memcheck-$t.log"
    status=1
  fi
done
exit $status
