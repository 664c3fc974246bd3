#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and checks them as a
# packager would: lintian finds no error and no warning, each package holds
# exactly its files, halvorn-qrx pulls no graphical library (neither in its
# dependencies nor in what qrx is linked with), and the manual pages render
# without warnings. Run by CTest (the test named packages); exits 77, which
# CTest counts as skipped, where dpkg-buildpackage can't run.
#
#   scripts/check-packages.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "check-packages: $*" >&2; exit 1; }
if ! command -v dpkg-buildpackage >/dev/null 2>&1 || ! command -v lintian >/dev/null 2>&1; then
    echo "check-packages: skipped: dpkg-buildpackage and lintian are needed (Debian packages dpkg-dev, lintian)"
    exit 77
fi
out="$(mktemp -d)"
# Removed once the check passes; where it fails, kept, with the package
# build's log that the messages name.
trap 'if (($? == 0)); then rm -rf "$out"; else echo "check-packages: what it made is kept in $out" >&2; fi' EXIT
"$here/package.sh" "$out" >/dev/null
shopt -s nullglob
editor=("$out"/halvorn-translation-editor_*.deb)
qrx=("$out"/halvorn-qrx_*.deb)
((${#editor[@]} == 1 && ${#qrx[@]} == 1)) || fail "the two packages were not built: $(ls "$out")"

# No error and no warning; informational tags are shown.
status=0
report="$(lintian --info --fail-on error,warning "${editor[0]}" "${qrx[0]}" 2>&1)" || status=$?
grep -v '^running with root' <<<"$report" || true
((status == 0)) || fail "lintian reports errors or warnings (status $status)"

# Exactly these files in each (folders aside).
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort; }
# What the install puts in each package, its manual page compressed, with
# the files Debian's tools add.
source "$here/installed-files.sh"
packaged() {
    sed 's|^usr/share/man/.*|&.gz|'
    printf '%s\n' "usr/share/doc/$1/changelog.Debian.gz" "usr/share/doc/$1/copyright" "usr/share/lintian/overrides/$1"
}
expected_editor="$(editor_files | packaged halvorn-translation-editor)"
expected_qrx="$(qrx_files | packaged halvorn-qrx)"
diff <(sort <<<"$expected_editor") <(files "${editor[0]}") || fail "halvorn-translation-editor holds other files"
diff <(sort <<<"$expected_qrx") <(files "${qrx[0]}") || fail "halvorn-qrx holds other files"

# qrx needs no graphical library: not in its dependencies, not linked.
# (Qt Core itself brings GLib, which is none.)
depends="$(dpkg-deb -f "${qrx[0]}" Depends)"
gui_packages='libqt6gui|libqt6widgets|libx11-|libxcb|libgl1|libglx|libegl|libopengl|libwayland|libfontconfig|libfreetype'
if grep -Eq "$gui_packages" <<<"$depends"; then
    fail "halvorn-qrx depends on a graphical library: $depends"
fi
unpacked="$out/unpacked"
dpkg-deb -x "${qrx[0]}" "$unpacked"
linked="$(ldd "$unpacked/usr/bin/qrx")"
gui_libraries='libQt6Gui|libQt6Widgets|libX11\.|libxcb|libGL\.|libGLX|libEGL|libOpenGL|libwayland|libfontconfig|libfreetype'
if grep -Eq "$gui_libraries" <<<"$linked"; then
    fail "qrx is linked with a graphical library: $linked"
fi

# The manual pages render without a warning.
dpkg-deb -x "${editor[0]}" "$unpacked"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
done
echo "check-packages: $(basename "${editor[0]}") $(stat -c %s "${editor[0]}") bytes," \
     "$(basename "${qrx[0]}") $(stat -c %s "${qrx[0]}") bytes"
