#!/bin/sh
# Runs a Qt test program under wine and shows its report: a test program without a console of
# its own logs elsewhere than to the output it was given, so the report goes through a file.
#
# run_under_wine.sh WINE PROGRAM [ARGUMENT...]
wine=$1
program=$2
shift 2
report=$(mktemp)
"$wine" "$program" -o "$report,txt" "$@" </dev/null
status=$?
cat "$report"
rm -f "$report"
exit $status
