#!/usr/bin/env bash
# Takes docs/editor.png again: the editor on a virtual X server with a German
# translation under way, its Edit menu and the Spelling submenu open. Run
# from anywhere after a build; BUILD is the build folder (build/ by default):
#
#   docs/make-editor-screenshot.sh [BUILD]
#
# Needs xvfb, xdotool and imagemagick, and hunspell-de-de for the German
# dictionary the submenu shows chosen. The editor runs with a home folder of
# its own, so that no settings or recovery files of yours show.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/halvorn-screenshot.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A new German file with the first rows translated.
cat >"$work/de.csv" <<'CSV'
Entry,English,Translation
1,"""Vexadrill""",„Vexadrill“
2,1 hour,1 Stunde
3,"1 hr, 30 min","1 Std., 30 Min."
4,1 year ago,vor 1 Jahr
5,2 hours,2 Stunden
6,"2 hr, 30 min","2 Std., 30 Min."
7,2 years ago,vor 2 Jahren
8,3 hours,3 Stunden
9,3 years ago,vor 3 Jahren
10,6 months ago,vor 6 Monaten
11,A retailer by that name already exists.,Ein Händler mit diesem Namen existiert bereits.
12,A user by that name already exists.,Ein Benutzer mit diesem Namen existiert bereits.
13,About,Info
14,Accessories,Zubehör
15,Action,Action
16,Actions,Aktionen
17,Add,Hinzufügen
18,Add manually by title,Manuell nach Titel hinzufügen
19,Add profile manually...,Profil manuell hinzufügen …
20,Added to Owned,Zum Besitz hinzugefügt
21,Adult,Erwachsene
22,Adventure,Abenteuer
CSV
"$build/src/cli/qrx" new "$work/de.qrx" --language Deutsch --author "Anna Schmidt" --code-page CP1252
"$build/src/cli/qrx" import "$work/de.csv" -o "$work/de.qrx" --base "$work/de.qrx" --code-page CP1252

cat >"$work/shoot.sh" <<'SHOOT'
#!/usr/bin/env bash
# On the virtual display: the window fills the screen, the row of
# "Add manually by title" is chosen, Edit and then Spelling are opened.
set -euo pipefail
work="$1" editor="$2"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME QT_QPA_PLATFORM SESSION_MANAGER
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$editor" "$work/de.qrx" >"$work/editor.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid || true' EXIT
win="$(xdotool search --sync --onlyvisible --name 'Halvorn' | head -n 1)"
sleep 1
xdotool windowmove --sync "$win" 0 0 windowsize --sync "$win" 886 680
sleep 1
xdotool windowfocus --sync "$win"
xdotool mousemove --sync --window "$win" 200 355 click 1
sleep 0.5
xdotool mousemove --sync --window "$win" 51 8 click 1
sleep 0.5
xdotool key --clearmodifiers s
sleep 1
import -window root "$work/shot.png"
SHOOT
chmod +x "$work/shoot.sh"
xvfb-run -a -s "-screen 0 886x680x24 -noreset" "$work/shoot.sh" "$work" "$build/src/app/halvorn-translation-editor"
# Without the time stamps import writes, so that the same picture is the
# same file.
convert "$work/shot.png" -strip -define png:compression-level=9 -define png:compression-filter=5 "$here/editor.png"
echo "docs/editor.png: $(identify -format '%wx%h' "$here/editor.png"), $(stat -c %s "$here/editor.png") bytes"
