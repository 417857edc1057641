# Shared by scripts/run and scripts/test: package installation and the build.
# Sourced, not run.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The same on every machine, whatever the caller has set (a fresh machine sets nothing): wine
# converts file names through the locale, and the tests use names outside ASCII.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LANGUAGE

# Packages every build needs; dpkg-dev for dpkg-buildflags.
build_packages=(cmake g++ make ccache qt6-base-dev libgl-dev libgtest-dev libcli11-dev dpkg-dev)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "Need root to run: $*" >&2
        return 1
    fi
}

# Installs the named Debian packages that are not installed yet; does nothing when all are.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# configure BUILD_DIR BUILD_TYPE [extra cmake args...]
configure() {
    local dir=$1 type=$2
    shift 2
    local launcher=()
    # ccache, where installed, lets a second build folder or a fresh clone reuse earlier compiles.
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # A developer's build: warnings stop it, and the tests come with it.
    cmake -S "$repo_root" -B "$repo_root/$dir" -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" \
        -DTESSELLINK_DEVELOPER=ON -DBUILD_TESTING=ON "$@" >/dev/null
}

# The compiler and linker options of Debian's own packages, with all of Debian's hardening:
# the stack protector, _FORTIFY_SOURCE, and relocations that are bound at start and then made
# read-only. For the Release build in build/, which the tests run and the .deb ships. Their -g
# is left out: the package strips what it adds, and it slows every compile. Release's own -O3
# comes after their -O2, and wins.
#   mapfile -t flags < <(debian_flags); configure build Release "${flags[@]}"
debian_flags() {
    flag() {
        DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g \
            dpkg-buildflags --get "$1"
    }
    printf '%s\n' "-DCMAKE_CXX_FLAGS=$(flag CPPFLAGS) $(flag CXXFLAGS)" \
        "-DCMAKE_EXE_LINKER_FLAGS=$(flag LDFLAGS)"
}

# configure_and_build BUILD_DIR BUILD_TYPE [extra cmake args...]
configure_and_build() {
    configure "$@"
    cmake --build "$repo_root/$1" --parallel "$(nproc)"
}
