#!/usr/bin/env bash
# Builds the Debian packages halvorn-translation-editor and halvorn-qrx with
# Debian's own tools, from a copy of the source, and leaves the .deb files in
# the folder given (packages/ by default):
#
#   scripts/package.sh [FOLDER]
#
# Installs what the package build needs first (build-essential, debhelper,
# the build dependencies that debian/control lists, lintian), quietly as
# ./run and ./test do.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$(mkdir -p "${1:-$ROOT/packages}" && cd "${1:-$ROOT/packages}" && pwd)"

# The build dependencies are read from debian/control, so that the list has
# one place (debhelper-compat is provided by debhelper).
build_deps() {
    sed -n '/^Build-Depends:/,/^[A-Z]/p' "$ROOT/debian/control" | sed '1s/^Build-Depends://; $d' |
        tr ',' '\n' | sed 's/([^)]*)//; s/^[[:space:]]*//; s/[[:space:]]*$//; s/^debhelper-compat$/debhelper/' |
        grep -v '^$'
}
mapfile -t deps < <(build_deps)
# dpkg-buildpackage refuses to start without build-essential.
EXTRA_PACKAGES="${EXTRA_PACKAGES:-} dpkg-dev build-essential fakeroot lintian ${deps[*]}"
source "$ROOT/scripts/setup.sh"

# A copy of what git tracks (or of the tree, outside a clone), so that
# neither the package build nor its files touch the working tree. The
# packages of an earlier run, in packages/, are no source of this one.
work="$(mktemp -d "${TMPDIR:-/tmp}/halvorn-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
src="$work/halvorn-translation-editor"
mkdir -p "$src"
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard) | grep -zv '^packages/' |
        (cd "$ROOT" && xargs -0 cp --parents -t "$src" 2>/dev/null || true)
else
    (cd "$ROOT" && tar --exclude='./build*' --exclude=./packages -cf - .) | (cd "$src" && tar -xf -)
fi

# The compiler cache, where there is one, serves the package build too.
if command -v ccache >/dev/null 2>&1; then
    export HALVORN_CMAKE_ARGS="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache" CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1
fi
log="$work/dpkg-buildpackage.log"
echo "Building the packages (log in $OUT/dpkg-buildpackage.log)"
# As many jobs as nproc says, as every other build here: left to itself,
# dpkg-buildpackage counts the machine's processors, including those this
# process may not use.
if ! (cd "$src" && dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$log" 2>&1; then
    cp "$log" "$OUT/"
    tail -40 "$log" >&2
    echo "The package build failed; the whole log is in $OUT/dpkg-buildpackage.log" >&2
    exit 1
fi
cp "$log" "$OUT/"
find "$work" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.buildinfo' -o -name '*.changes' \) -exec mv -t "$OUT" {} +
ls -1 "$OUT"/*.deb
