#!/usr/bin/env bash
# Builds the Debian source package and the binary packages
# halvorn-translation-editor and halvorn-qrx with Debian's own tools, from a
# copy of the files git tracks, and leaves them in the folder given
# (packages/ by default): the .dsc with its .orig.tar.xz and .debian.tar.xz,
# the .deb files, the .buildinfo and the .changes.
#
#   scripts/package.sh [FOLDER]
#
# Installs what the package build needs first (build-essential, debhelper,
# the build dependencies that debian/control lists, lintian), quietly as
# ./run and ./test do. Runs in a git checkout only (a clone, or a worktree of
# one): what git tracks is the source, so that a file lying in the tree
# (a build folder, an editor's backup, a test's leftover) never gets into a
# package. Any failing step stops it with that step's message.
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

# A copy of what git tracks, as the working tree has it (edits not yet
# committed included, files deleted from the tree left out), so that neither
# the package build nor its files touch the working tree.
command -v git >/dev/null 2>&1 || { echo "package.sh: git is needed: the packages are built from what git tracks" >&2; exit 1; }
if ! git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "package.sh: $ROOT is not a git checkout: the packages are built from what git tracks, so build them" \
         "in a clone" >&2
    exit 1
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/halvorn-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
name="$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Source)"
version="$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)"
# The upstream version: no epoch, no Debian revision.
upstream="${version#*:}"
upstream="${upstream%-*}"
src="$work/$name"
mkdir "$src"
git -C "$ROOT" ls-files -z | sort -z >"$work/tracked"
git -C "$ROOT" ls-files -z --deleted | sort -z >"$work/deleted"
comm -z -23 "$work/tracked" "$work/deleted" | tar -C "$ROOT" --null --no-recursion -T - -cf - | tar -xf - -C "$src"
rm "$work/tracked" "$work/deleted"
# The upstream tarball of the source package: the same files without debian/.
tar --sort=name --owner=0 --group=0 --numeric-owner --anchored --exclude="$name/debian" \
    -C "$work" -cJf "$work/${name}_${upstream}.orig.tar.xz" "$name"

# The compiler cache, where there is one, serves the package build too.
if command -v ccache >/dev/null 2>&1; then
    export HALVORN_CMAKE_ARGS="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache" CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1
fi
log="$work/dpkg-buildpackage.log"
echo "Building the packages (log in $OUT/dpkg-buildpackage.log)"
# As many jobs as nproc says, as every other build here: left to itself,
# dpkg-buildpackage counts the machine's processors, including those this
# process may not use.
if ! (cd "$src" && dpkg-buildpackage -us -uc -j"$(nproc)") >"$log" 2>&1; then
    cp "$log" "$OUT/"
    tail -40 "$log" >&2
    echo "The package build failed; the whole log is in $OUT/dpkg-buildpackage.log" >&2
    exit 1
fi
cp "$log" "$OUT/"
find "$work" -maxdepth 1 -type f \( -name '*.dsc' -o -name '*.tar.*' -o -name '*.deb' -o -name '*.buildinfo' \
    -o -name '*.changes' \) -exec mv -t "$OUT" {} +
ls -1 "$OUT/${name}_${version#*:}.dsc" "$OUT"/*_"${version#*:}"_*.deb
