#!/bin/sh
# Writes ../omegat-level2.tmx with OmegaT (Debian's omegat package): the
# translations of omegat/project_save.tmx for source/texts.txt, exported as
# OmegaT exports a project's memory when it compiles the project.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$here" "$work/proj"
mkdir -p "$work/proj/target" "$work/proj/tm" "$work/proj/glossary" "$work/proj/dictionary"
HOME="$work" omegat "$work/proj" --mode=console-translate > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
cp "$work/proj/proj-level2.tmx" "$here/../omegat-level2.tmx"
