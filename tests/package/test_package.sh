#!/usr/bin/env bash
# Builds the .deb of a build tree, has lintian check it, installs it into a fresh root with
# dpkg, checks what it holds, and then uses the installation as an unprivileged user would: the
# desktop entry's command starts the window with the samples, tessellink-join answers on the
# PATH, and the window's join runs from the read-only installed application folder through its
# merge script and leaves no full-size file behind. The same join by a user who may write into
# the application folder (root, or whoever made this root) does not write there either, and a
# purge leaves nothing of the package.
#
#   test_package.sh BUILD_DIR WINDOW_JOIN_DRIVER
set -euo pipefail

build=$1
driver=$2
# man and python read the pages and names as UTF-8, whatever the caller's locale.
export LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/tessellink-package.XXXXXX")
window_pid=
cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The user: root's rights would let every write succeed. Each step below runs as
# "${as_user[@]}" env ..., a plain command, so a background one's $! is the program itself.
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)

# --- The package ---------------------------------------------------------------------------

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null
debs=("$work"/pkg/tessellink_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no tessellink_*.deb"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
# The package names alone, one a line.
depended=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -Fqx "$library" <<<"$depended" || fail "Depends lacks $library: $depends"
done

# Lintian, as Debian checks its own packages: no error, no warning, and no note but the one the
# README explains (lintian reads the pieces in which the compiler stores the letters of
# " names" as words of their own, and takes " nam" for a misspelt "name").
accepted='^I: tessellink: spelling-error-in-binary nam name \[usr/lib/tessellink/tessellink-join\]$'
mkdir -m 777 "$work/lintian"
report=$("${as_user[@]}" env TMPDIR="$work/lintian" lintian --display-info \
    --fail-on error,warning "$deb" 2>&1) || fail "lintian: $report"
unexplained=$(grep -Ev "$accepted" <<<"$report" || true)
[ -z "$unexplained" ] || fail "lintian: $unexplained"

# A fresh root with an empty package database; the libraries it depends on are this
# machine's, so only that check is waived.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" \
    >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
dpkg --root="$root" -s tessellink | grep -q '^Status: install ok installed' ||
    fail "dpkg does not list tessellink as installed"

app=$root/usr/lib/tessellink
share=$root/usr/share
id=org.marrowind.tessellink
man=$share/man/man1
doc=$share/doc/tessellink
for file in "$app/tessellink" "$app/tessellink-join" "$app/Merge.sh" "$app/HAND-M.CUR" \
    "$app/drag.ico" "$app/x/o.cjs" "$app/installed" "$man/tessellink.1.gz" \
    "$man/tessellink-join.1.gz" "$share/applications/$id.desktop" \
    "$share/metainfo/$id.metainfo.xml" "$share/icons/hicolor/scalable/apps/tessellink.svg" \
    "$doc/copyright" "$doc/changelog.gz"; do
    [ -f "$file" ] || fail "not installed: ${file#"$root"}"
done
# The programs load their libraries from the system's folders only.
for program in "$app/tessellink" "$app/tessellink-join"; do
    ! readelf -d "$program" | grep -Eq 'R(UN)?PATH' || fail "${program#"$root"} has a search path"
done
changes=$(zcat "$doc/changelog.gz" | head -n 1)
[[ $changes == "tessellink ($(dpkg-deb -f "$deb" Version))"* ]] ||
    fail "the changelog's latest entry is not this version: $changes"
[ -x "$app/Merge.sh" ] || fail "Merge.sh is not runnable"
for command in tessellink tessellink-join; do
    [ "$(readlink -f "$root/usr/bin/$command")" = "$app/$command" ] ||
        fail "/usr/bin/$command does not lead to the application folder"
done
samples=("$app"/Samples/*.flv)
[ ${#samples[@]} -eq 3 ] || fail "expected 3 samples, found ${#samples[@]}"
strays=$(find "$root/usr" \( -name 'tst_*' -o -name 'bench_*' -o -name '*_tests' \
    -o -name 'Merge.bat' \) -print)
[ -z "$strays" ] || fail "installed but not for users: $strays"

# Each PNG has the size its folder names.
for size in 16 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x$size/apps/tessellink.png
    [ -f "$png" ] || fail "no ${size}x$size icon"
    read -r width height < <(python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n"
print(*struct.unpack(">II", data[16:24]))' "$png")
    [ "$width $height" = "$size $size" ] || fail "$png is $width x $height"
done

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry is not valid"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "appstreamcli rejects the metainfo"
grep -qx 'MimeType=video/x-flv;' "$share/applications/$id.desktop" || fail "no FLV MIME type"
# Each man page reads without complaint and shows what it is for.
for page in "tessellink-join.1.gz --check IN" "tessellink.1.gz ~/.local/share/Tessellink/"; do
    read -r name shown <<<"$page"
    grep -qF -- "$shown" <<<"$(man -l "$man/$name" 2>/dev/null)" ||
        fail "$name does not show $shown"
    complaints=$(man --warnings -l "$man/$name" 2>&1 >/dev/null)
    [ -z "$complaints" ] || fail "$name: $complaints"
done

# --- As a user ---------------------------------------------------------------------------

home=$work/home
output=$work/output
mkdir -p "$home" "$output"
chmod 777 "$home" "$output"
user_env=(env PATH="$root/usr/bin:$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config"
    XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=offscreen)
# Every file of the installed application folder with its size and time, to see it unchanged.
listing() { find "$app" -printf '%p %s %T@\n' | sort; }
before=$(listing)
# A join ran in the user's own folder, and only the merge script's small sign stays there.
only_sign_in() { # FOLDER WHOSE
    local left
    left=$(ls -A "$1" 2>/dev/null | tr '\n' ' ')
    [ "$left" = "temp.flv " ] || fail "$2 working folder holds: ${left:-nothing}"
}

version=$("${as_user[@]}" "${user_env[@]}" tessellink-join --version | head -n 1)
[ "$version" = "tessellink-join $(dpkg-deb -f "$deb" Version)" ] ||
    fail "tessellink-join on the PATH says: $version"

# The desktop entry's command with the samples, as "Open with" gives them. Its first start
# records the samples and stores the output folder: the home folder, as it has no Desktop.
exec_line=$(sed -n 's/^Exec=//p' "$share/applications/$id.desktop")
[ "${exec_line% %F}" != "$exec_line" ] || fail "Exec takes no files: $exec_line"
read -ra command <<<"${exec_line% %F}"
"${as_user[@]}" "${user_env[@]}" "${command[@]}" "${samples[@]}" >"$work/window.log" 2>&1 &
window_pid=$!
settings=$home/.config/Marrowind/Tessellink.conf
for _ in $(seq 100); do
    grep -q '^Text1=' "$settings" 2>/dev/null && break
    kill -0 "$window_pid" 2>/dev/null || fail "the window ended: $(cat "$work/window.log")"
    sleep 0.2
done
kill -0 "$window_pid" 2>/dev/null || fail "the window ended: $(cat "$work/window.log")"
kill "$window_pid"
wait "$window_pid" || true
window_pid=
grep -qx "Text1=$home/" "$settings" || fail "output folder is not the home folder: $(cat "$settings")"
grep -Eq '^Snapshot=.+' "$settings" || fail "the installed samples were not recorded"

# The window's join in the installed application folder, which the user cannot write.
"${as_user[@]}" "${user_env[@]}" "$driver" "$app" "$output" "${samples[@]}" >"$work/join.log" 2>&1 ||
    fail "the window's join did not end in \"Done.\": $(cat "$work/join.log")"
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
expected=0
for sample in "${samples[@]}"; do
    expected=$(python3 -c "print($expected + $(duration "$sample"))")
done
joined=$(duration "$output/joined.flv")
python3 -c "import sys; sys.exit(abs($joined - $expected) >= 0.2)" ||
    fail "joined.flv lasts $joined s, its inputs $expected s"
[ "$(listing)" = "$before" ] || fail "the installed application folder changed"
only_sign_in "$home/.local/share/Tessellink" "the user's"

# The same join by whoever runs this test, who may write into the installed folder as root may
# into /usr/lib: the folder is marked as an installation, so the join runs in their own folder
# as well.
owner_data=$work/owner-data
mkdir "$owner_data"
rm "$output/joined.flv"
"${user_env[@]}" XDG_DATA_HOME="$owner_data" "$driver" "$app" "$output" "${samples[@]}" \
    >"$work/join.log" 2>&1 ||
    fail "the owner's join did not end in \"Done.\": $(cat "$work/join.log")"
[ -f "$output/joined.flv" ] || fail "the owner's join wrote no joined.flv"
[ "$(listing)" = "$before" ] || fail "the owner's join changed the installed application folder"
only_sign_in "$owner_data/Tessellink" "the owner's"

# A purge leaves nothing of the package behind: no folder it cannot remove.
dpkg --root="$root" --force-script-chrootless --log=/dev/null --purge tessellink \
    >"$work/dpkg.log" 2>&1 || fail "dpkg --purge: $(cat "$work/dpkg.log")"
! grep -q 'not empty' "$work/dpkg.log" || fail "dpkg --purge: $(cat "$work/dpkg.log")"
[ ! -e "$app" ] || fail "the purge left ${app#"$root"}: $(ls -A "$app")"
echo "package $(basename "$deb"): lintian-clean, installed, started, joined and purged"
