#!/usr/bin/env bash
# "Add All FLV Files In Folder" on a generated tree of 50,000 files in 5,000 folders,
# against `find` listing the same tree. Runs each five times, interleaved, and compares
# the best runs. Also shows how long the window waited at most for its event loop while
# the list filled, and what Move Down, Delete and scrolling cost on the full list.
#
# bench/add_folder.sh --smoke goes once through all of it on a tree of 5,000 files, in a few
# seconds, and fails unless it printed every figure: scripts/test runs it so, and a change that
# breaks the bench fails there. Its figures mean nothing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

tops=50 rounds=5 tree_name=tree
case "${1:-}" in
"") ;;
--smoke) tops=5 rounds=1 tree_name=smoke-tree ;;
*) echo "usage: bench/add_folder.sh [--smoke]" >&2 && exit 2 ;;
esac
folders=$((tops * 100)) files=$((tops * 1000))

ensure_packages "${build_packages[@]}" findutils
cmake -S "$repo_root" -B "$repo_root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo_root/build" --parallel "$(nproc)" --target bench_add_folder >/dev/null

out=$repo_root/bench/out/add_folder
tree=$out/$tree_name
if [ ! -e "$tree.done" ]; then
    echo "Generating $tree ..."
    rm -rf "$tree"
    # Folders of 99 subfolders each, every folder holding 10 files.
    for top in $(seq 0 $((tops - 1))); do
        mkdir -p "$tree/d$top"
        (cd "$tree/d$top" && mkdir s{0..98} && touch part{0..9}.flv s{0..98}/part{0..9}.flv)
    done
    touch "$tree.done"
fi

# The driver stores the chosen extension and folder; keep them out of the user's settings.
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$out/config XDG_RUNTIME_DIR=$out/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

find "$tree" >/dev/null # both start from a warm cache

# The best of five runs each, interleaved: wall-clock time, and processor time (user and
# system), which a busy machine disturbs less.
TIMEFORMAT='%R %U %S'
best() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }
find_wall= find_cpu= add_wall= add_cpu= report=
for _ in $(seq "$rounds"); do
    read -r wall user system < <({ time find "$tree" -type f >/dev/null; } 2>&1)
    find_wall=$(best "$wall" "$find_wall")
    find_cpu=$(best "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" "$find_cpu")

    run=$("$repo_root/build/bench/bin/bench_add_folder" "$tree" flv)
    wall=$(awk '$1 == "add_seconds" { print $2 }' <<<"$run")
    [ "$(best "$wall" "$add_wall")" = "$wall" ] && report=$run
    add_wall=$(best "$wall" "$add_wall")
    add_cpu=$(best "$(awk '$1 == "add_cpu" { print $2 }' <<<"$run")" "$add_cpu")
done

rows=$(awk '$1 == "rows" { print $2 }' <<<"$report")
[ "$rows" -eq "$files" ] || { echo "expected $files rows, got $rows" >&2; exit 1; }
# Every figure is printed or the bench fails: a change that breaks its driver shows at once.
for key in longest_ms move_down_ms delete_ms scroll_ms; do
    grep -qE "^$key [0-9.]+$" <<<"$report" || { echo "the driver gave no $key" >&2; exit 1; }
done
echo "Add All FLV Files In Folder, $files files in $folders folders, against find -type f (limit 5):"
ratio() {
    awk -v what="$1" -v a="$2" -v b="$3" \
        'BEGIN { if (b <= 0) exit 1; printf "  %-22s %.2f\n", what " ratio:", a / b }' ||
        { echo "no $1 ratio: find took no measurable time" >&2; exit 1; }
}
ratio "wall-clock time" "$add_wall" "$find_wall"
ratio "processor time" "$add_cpu" "$find_cpu"
awk '$1 == "longest_ms"   { printf "Longest wait for the event loop while filling: %.0f ms\n", $2 }
     $1 == "move_down_ms" { printf "On the full list, Move Down: %.1f ms", $2 }
     $1 == "delete_ms"    { printf ", Delete: %.1f ms", $2 }
     $1 == "scroll_ms"    { printf ", a scroll: %.1f ms (each with its repaint)\n", $2 }' \
    <<<"$report"
