#!/bin/sh
# Runs the merge script the way the window does, in an application folder whose name has a
# space and a quote in it, and checks its contract: each pass leaves a complete merge.flv and a
# temp.flv; a failing pass exits non-zero, leaves 1.flv as it was and no temp.flv or merge.flv.
#
# merge_script_test.sh APP_DIR INPUT...   (APP_DIR holds tessellink-join and Merge.sh)
set -eu

appdir=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app="$work/app folder 'quoted'"
mkdir "$app"
cp "$appdir/tessellink-join" "$appdir/Merge.sh" "$app/"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cd "$app"
first=$1
shift
cp "$first" 1.flv
for input in "$@"; do
    rm -f merge.flv
    cp "$input" 2.flv
    sh "$app/Merge.sh" || fail "pass with $input exited non-zero"
    [ -e temp.flv ] || fail "no temp.flv after $input"
    [ -e merge.flv ] || fail "no merge.flv after $input"
    rm -f 1.flv 2.flv
    mv merge.flv 1.flv
done

# The running result holds exactly what one join of all inputs holds.
./tessellink-join -q -o "$work/all.flv" "$first" "$@"
./tessellink-join -q -o "$work/again.flv" 1.flv
cmp -s "$work/all.flv" "$work/again.flv" || fail "the passes differ from one join"

# A pass that cannot succeed changes nothing, and the marker of the pass before (which the
# window does not delete) does not stand for it.
cp 1.flv "$work/before.flv"
printf 'not an FLV file' >2.flv
rm -f merge.flv
[ -e temp.flv ] || fail "the test expects the last pass's temp.flv"
if sh "$app/Merge.sh" 2>"$work/stderr"; then
    fail "a pass with a non-FLV 2.flv succeeded"
fi
grep -q "2.flv' is not an FLV file" "$work/stderr" || fail "no message: $(cat "$work/stderr")"
[ ! -e temp.flv ] || fail "temp.flv after a failed pass"
[ ! -e merge.flv ] || fail "merge.flv after a failed pass"
cmp -s 1.flv "$work/before.flv" || fail "1.flv changed by a failed pass"
# A folder named merge.flv: mv would move 1.flv into it. The pass fails and changes nothing.
cp "$work/before.flv" 2.flv
mkdir merge.flv
if sh "$app/Merge.sh" 2>"$work/stderr"; then
    fail "a pass onto a folder merge.flv succeeded"
fi
grep -q "merge.flv exists and is not a regular file" "$work/stderr" ||
    fail "no message: $(cat "$work/stderr")"
[ ! -e temp.flv ] || fail "temp.flv after a pass onto a folder"
cmp -s 1.flv "$work/before.flv" || fail "1.flv changed by a pass onto a folder"
[ -z "$(ls -A merge.flv)" ] || fail "something was put into the folder merge.flv"
echo "merge script: all checks passed"
