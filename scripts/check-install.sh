#!/usr/bin/env bash
# Installs a build into a staging folder and checks what a Linux desktop and a
# software centre read from it: the list of files, the desktop entry, the
# AppStream metadata and the catalogue entry composed from it, the file type,
# and that man finds the manual pages and bash-completion qrx's completion.
# Run by CTest (the test named install); needs desktop-file-utils, appstream,
# appstream-compose, shared-mime-info, man-db and bash-completion.
#
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
source "$here/installed-files.sh"
fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$stage/usr" >/dev/null

# Exactly these files, nothing more, nothing less.
expected="$(editor_files; qrx_files)"
actual="$(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\./||')"
diff <(sort <<<"$expected") <(sort <<<"$actual") || fail "the installed files differ from the list (< expected, > installed)"

desktop-file-validate "$stage/usr/share/applications/$id.desktop" || fail "desktop entry"
grep -qx 'MimeType=application/x-halvorn-qrx;' "$stage/usr/share/applications/$id.desktop" || fail "no MimeType"
grep -qx 'Exec=halvorn-translation-editor %f' "$stage/usr/share/applications/$id.desktop" || fail "Exec takes no file"

# Pedantic notes are allowed; warnings and errors are not.
appstreamcli validate --pedantic --no-net "$stage/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo"

# man finds the pages where they were installed.
for page in halvorn-translation-editor qrx; do
    [ "$(MANPATH="$stage/usr/share/man" man -w "$page")" = "$stage/usr/share/man/man1/$page.1" ] ||
        fail "man does not find $page(1) under the prefix"
done

# bash-completion loads qrx's completion from the prefix on first use, and
# not some other copy: the function comes from the staged file.
helpers="$(pkg-config --variable=datadir bash-completion 2>/dev/null || echo /usr/share)/bash-completion/bash_completion"
loaded="$(XDG_DATA_DIRS="$stage/usr/share" BASH_COMPLETION_USER_DIR="$stage/none" bash -c '
    source "$1" && __load_completion qrx && complete -p qrx || exit 1
    shopt -s extdebug
    declare -F _qrx' _ "$helpers" </dev/null)" || fail "bash-completion does not load a completion for qrx"
[[ "$loaded" == "complete -F _qrx qrx"$'\n'"_qrx "[0-9]*" $stage/usr/share/bash-completion/completions/qrx" ]] ||
    fail "bash-completion does not load qrx's completion from the prefix: $loaded"

# The file type: a .qrx file, in any case, is a Halvorn translation file.
update-mime-database "$stage/usr/share/mime" >/dev/null 2>&1
grep -q '^application/x-halvorn-qrx:\*\.qrx$' "$stage/usr/share/mime/globs" || fail "no *.qrx glob"
grep -q 'Halvorn Mobile Translation File' "$stage/usr/share/mime/application/x-halvorn-qrx.xml" || fail "no comment"

# What a software centre shows: a catalogue entry with an icon of 64 px.
out="$stage/catalogue"
log="$(appstreamcli compose --no-net --origin=halvorn --result-root="$out" --prefix=/usr "$stage/usr/.." 2>&1)" ||
    { echo "$log" >&2; fail "compose failed"; }
grep -qiE 'error|icon-not-found' <<<"$log" && { echo "$log" >&2; fail "compose reported a problem"; }
catalogue="$(zcat "$out/usr/share/swcatalog/xml/halvorn.xml.gz")"
grep -q "<id>$id</id>" <<<"$catalogue" || fail "no catalogue entry"
grep -q '<icon type="cached" width="64" height="64">' <<<"$catalogue" || fail "no 64 px icon in the catalogue"
[ -f "$out/usr/share/swcatalog/icons/halvorn/64x64/$id.png" ] || fail "no cached icon"
echo "check-install: $(wc -l <<<"$actual") files installed as expected; desktop entry, metainfo, file type and catalogue entry valid; manual pages and completion found"
