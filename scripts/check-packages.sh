#!/usr/bin/env bash
# Builds the Debian source and binary packages (scripts/package.sh) and
# checks them as a packager would: the licence in LICENSE is the one
# debian/copyright states and each package ships; lintian finds no error and
# no warning in the source package (debian/copyright in its machine-readable
# form among much else) nor in the binary ones; each package holds exactly
# its files; the editor's AppStream metainfo is valid, provides no program
# its package does not ship, and names debian/changelog's version and date
# as its newest release; halvorn-qrx pulls no graphical library (neither in
# its dependencies nor in what qrx is linked with); and the manual pages
# render without warnings. Run by CTest (the test named packages); exits 77,
# which CTest counts as skipped, where dpkg-buildpackage can't run.
#
#   scripts/check-packages.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
fail() { echo "check-packages: $*" >&2; exit 1; }
for tool in dpkg-buildpackage lintian appstreamcli; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "check-packages: skipped: dpkg-buildpackage, lintian and appstreamcli are needed" \
             "(Debian packages dpkg-dev, lintian, appstream)"
        exit 77
    fi
done

# The licence, before the long build: LICENSE is the MIT licence with the
# project's copyright line, and its permission text is, word for word, the
# Expat licence that debian/copyright gives for the project's own files.
license="$root/LICENSE"
[ -f "$license" ] || fail "there is no LICENSE"
[ "$(head -n 1 "$license")" = "MIT License" ] || fail "LICENSE does not start with \"MIT License\""
grep -qxF 'Copyright (c) 2026 The Halvorn Translation Editor developers' "$license" ||
    fail "LICENSE lacks the line \"Copyright (c) 2026 The Halvorn Translation Editor developers\""
for sentence in 'Permission is hereby granted, free of charge, to any person obtaining a copy' \
                'The above copyright notice and this permission notice shall be included in all' \
                'THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR'; do
    grep -qxF "$sentence" "$license" || fail "LICENSE is not the MIT licence: it lacks \"$sentence\""
done
copyright="$root/debian/copyright"
# The text of the stand-alone "License: Expat" paragraph, its " ." lines
# empty again.
expat_of_copyright() {
    awk 'BEGIN { RS = ""; FS = "\n" }
         $1 == "License: Expat" { for (i = 2; i <= NF; i++) { sub(/^ /, "", $i); print ($i == "." ? "" : $i) } }' "$1"
}
diff <(sed '1,/^Copyright (c)/d' "$license" | sed '/./,$!d') <(expat_of_copyright "$copyright") ||
    fail "debian/copyright's Expat licence is not the permission text of LICENSE"
grep -qxF 'License: Expat' <(sed -n '/^Files: \*$/,/^$/p' "$copyright") ||
    fail "debian/copyright does not give the Expat licence for the project's files (Files: *)"

out="$(mktemp -d)"
# Removed once the check passes; where it fails, kept, with the package
# build's log that the messages name.
trap 'if (($? == 0)); then rm -rf "$out"; else echo "check-packages: what it made is kept in $out" >&2; fi' EXIT
"$here/package.sh" "$out" >/dev/null
shopt -s nullglob
source_package=("$out"/halvorn-translation-editor_*.dsc)
editor=("$out"/halvorn-translation-editor_*.deb)
qrx=("$out"/halvorn-qrx_*.deb)
((${#source_package[@]} == 1 && ${#editor[@]} == 1 && ${#qrx[@]} == 1)) ||
    fail "the source package and the two binary packages were not built: $(ls "$out")"

# No error and no warning, in the source package or the binary ones;
# informational tags are shown.
status=0
report="$(lintian --display-info --fail-on error,warning "${source_package[0]}" "${editor[0]}" "${qrx[0]}" 2>&1)" || status=$?
if [ -n "$report" ]; then
    grep -v '^running with root' <<<"$report" || [ $? -eq 1 ]
fi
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

unpacked="$out/unpacked"
dpkg-deb -x "${editor[0]}" "$unpacked"
dpkg-deb -x "${qrx[0]}" "$unpacked"

# Each package ships debian/copyright as it is.
for package in halvorn-translation-editor halvorn-qrx; do
    cmp -s "$copyright" "$unpacked/usr/share/doc/$package/copyright" ||
        fail "$package does not ship debian/copyright as its copyright file"
done

# The editor's metainfo: valid; each program it provides is one its
# package ships; its newest release is debian/changelog's first entry,
# version (upstream part) and day as the entry's trailer writes it.
metainfo="$unpacked/usr/share/metainfo/com.halvorn.MobileTranslationEditor.metainfo.xml"
validation="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" ||
    fail "the packaged metainfo is not valid: $validation"
editor_files="$(files "${editor[0]}")"
mapfile -t provided < <(sed -n 's|.*<binary>\([^<]*\)</binary>.*|\1|p' "$metainfo")
((${#provided[@]})) || fail "the metainfo provides no program"
for program in "${provided[@]}"; do
    grep -qxF "usr/bin/$program" <<<"$editor_files" ||
        fail "the metainfo provides the program $program, which halvorn-translation-editor does not ship"
done
changelog="$root/debian/changelog"
changelog_version="$(dpkg-parsechangelog -l "$changelog" -S Version)"
changelog_version="${changelog_version#*:}"
changelog_version="${changelog_version%-*}"
# "Tue, 15 Dec 2026 12:00:00 +0000": the day, month and year as written.
changelog_date="$(LC_ALL=C date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date | awk '{ print $2, $3, $4 }')" +%F)"
release="$(grep -o '<release[[:space:]][^>]*>' "$metainfo" | head -n 1)"
[ "$release" = "<release version=\"$changelog_version\" date=\"$changelog_date\"/>" ] ||
    fail "the metainfo's newest release is $release, not version $changelog_version of $changelog_date as in debian/changelog"

# qrx needs no graphical library: not in its dependencies, not linked.
# (Qt Core itself brings GLib, which is none.)
depends="$(dpkg-deb -f "${qrx[0]}" Depends)"
gui_packages='libqt6gui|libqt6widgets|libx11-|libxcb|libgl1|libglx|libegl|libopengl|libwayland|libfontconfig|libfreetype'
if grep -Eq "$gui_packages" <<<"$depends"; then
    fail "halvorn-qrx depends on a graphical library: $depends"
fi
linked="$(ldd "$unpacked/usr/bin/qrx")"
gui_libraries='libQt6Gui|libQt6Widgets|libX11\.|libxcb|libGL\.|libGLX|libEGL|libOpenGL|libwayland|libfontconfig|libfreetype'
if grep -Eq "$gui_libraries" <<<"$linked"; then
    fail "qrx is linked with a graphical library: $linked"
fi

# The manual pages render without a warning.
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
done
echo "check-packages: $(basename "${editor[0]}") $(stat -c %s "${editor[0]}") bytes," \
     "$(basename "${qrx[0]}") $(stat -c %s "${qrx[0]}") bytes"
