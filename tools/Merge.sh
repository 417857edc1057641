#!/bin/sh
# Joins 1.flv and 2.flv of the working folder into merge.flv and creates temp.flv to say so.
# The window runs this once per further input and feeds merge.flv back as the next 1.flv, so
# 1.flv is grown in place (tessellink-join --append): each pass costs the size of 2.flv, not of
# the whole result. On failure the joiner puts 1.flv back as it was, no temp.flv appears, the
# joiner's message is on stderr and the exit status is not zero.

# The joiner is the one the window names, else the one beside this script.
case $0 in
*/*) here=${0%/*} ;;
*) here=. ;;
esac
joiner=${TESSELLINK_JOINER:-$here/tessellink-join}

# The marker of the previous pass must not stand for this one.
rm -f temp.flv || exit 1
# mv would move 1.flv into a folder of that name and report success.
if [ -e merge.flv ] && [ ! -f merge.flv ]; then
    echo "Merge.sh: merge.flv exists and is not a regular file; 1.flv is left as it was" >&2
    exit 1
fi
"$joiner" --append 1.flv 2.flv || exit 1
mv -f 1.flv merge.flv || exit 1
: >temp.flv
