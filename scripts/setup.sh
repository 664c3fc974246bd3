#!/usr/bin/env bash
# Installs what the build needs (Debian packages) and builds the project.
# Sourced by ./run and ./test; BUILD_DIR and EXTRA_PACKAGES may be set first.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

source "$ROOT/scripts/packages.sh"
BASE_PACKAGES="cmake ninja-build ccache g++ pkg-config qt6-base-dev libgl-dev fonts-dejavu-core fonts-liberation2
               libqt6gui6 qt6-qpa-plugins libhunspell-dev $BUILD_PACKAGES"
# shellcheck disable=SC2206
PACKAGES=($BASE_PACKAGES ${EXTRA_PACKAGES:-})

# The packages of the list that are not installed.
missing_of() {
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            echo "$p"
        fi
    done | sort -u
}

# Installs the packages of the list that are missing. Quietly: apt's output
# goes to a log that is shown only if the installation fails. Without root
# and without sudo, says what to run as root and stops: one line for
# everything that ./run and the whole ./test need, so that it is asked once.
install_missing() {
    local missing
    mapfile -t missing < <(missing_of "$@")
    ((${#missing[@]})) || return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            local all
            # shellcheck disable=SC2086
            mapfile -t all < <(missing_of "$@" $BASE_PACKAGES $RUN_PACKAGES $TEST_PACKAGES $SANITIZE_PACKAGES)
            echo "These Debian packages are missing: ${missing[*]}" >&2
            echo "Install them as root (for example after 'su -'), with what ./run and ./test need besides," >&2
            echo "then run this again:" >&2
            echo "    apt-get update && apt-get install -y --no-install-recommends ${all[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    local log
    log="$(mktemp "${TMPDIR:-/tmp}/halvorn-install.XXXXXX.log")"
    echo "Installing ${missing[*]} (log in $log)"
    if ! { "${sudo[@]}" apt-get update -q &&
           DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
         } >"$log" 2>&1; then
        cat "$log" >&2
        echo "Installing ${missing[*]} failed; the log above is in $log" >&2
        exit 1
    fi
    rm -f "$log"
}

install_missing "${PACKAGES[@]}"

# Every build goes through ccache, so that a build that has been made before
# on this machine (the same sources with the same options, from any clone
# of the project) takes its objects from the cache instead of compiling
# them again. Paths inside the clone are hashed relative to it.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
COMPILER_LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# configure DIR [CMAKE_ARGS...]: CMake's output goes to DIR/configure.log,
# whose end is shown where configuring fails: it names what was not found.
configure() {
    local dir="$1"; shift
    mkdir -p "$dir"
    local log="$dir/configure.log"
    if ! cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
               "${COMPILER_LAUNCHER[@]}" "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "Configuring $dir with CMake failed; above is the end of its output, all of which is in $log" >&2
        return 1
    fi
    if grep -q '^CMake Warning' "$log"; then
        echo "CMake warned while configuring $dir; its output is in $log" >&2
    fi
}

configure_and_build() {
    local dir="$1"; shift
    configure "$dir" "$@"
    # BUILD_TARGETS, when set, names the only targets to build.
    cmake --build "$dir" --parallel "$(nproc)" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
}

# Names the cases that the tests of CTest's last run in DIR skipped, each with
# the reason its test gave (QtTest's SKIP lines, from CTest's log of every
# test's output): a test that passes with some cases skipped says so here,
# where CTest only says Passed.
report_skipped_cases() {
    local log="$1/Testing/Temporary/LastTest.log" skipped
    [ -f "$log" ] || return 0
    skipped="$(awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
                    /^SKIP +: / { sub(/^SKIP +: /, ""); print "    " test ": " $0 }' "$log")"
    if [ -n "$skipped" ]; then
        echo "== Skipped cases ($(wc -l <<<"$skipped")), with their reasons:"
        echo "$skipped"
    fi
}
