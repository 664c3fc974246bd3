#!/usr/bin/env bash
# The translation memory against the fuzzy matching of gettext's msgmerge
# --compendium and translate-toolkit's pot2po --tm, in the same run, on the
# same data: the catalogue's 344 texts against a memory of 1,000,000
# English-German pairs holding 103 near-duplicates of them (made by
# make_compendium). Whole processes, with their elapsed time and peak
# resident memory.
#
#   bench/memory_peers.sh BUILD_DIR [PAIRS]
#
# For each tool: how many of the near-duplicates it finds (its best
# suggestion is the near-duplicate's translation; for this program with the
# catalogue text's numbers carried), how many it gets wrong (another
# translation), and how many other catalogue texts get a suggestion at all.
set -euo pipefail
build=$1
pairs=${2:-1000000}
qrx="$build/src/cli/qrx"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/make_compendium" "$work" "$pairs"

measure() {  # LABEL COMMAND...: its time and peak memory on one line
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" 2> "$work/err" || {
        echo "$label failed:"
        cat "$work/err"
        return 1
    }
    read -r seconds kb < "$work/time"
    printf '  %-52s %7.2f s %8.0f MB\n' "$label" "$seconds" "$((kb / 1024))"
}

tmx_mb=$(( $(stat -c %s compendium.tmx) / 1048576 ))
echo "== Adding $pairs pairs as TMX ($tmx_mb MB) to an empty memory, then the 344 texts filled"
measure "qrx memory add compendium.tmx" "$qrx" memory add compendium.tmx --memory "$work/m.db"
cat out
db_mb=$(( ( $(stat -c %s m.db) + $(stat -c %s m.db-wal 2>/dev/null || echo 0) ) / 1048576 ))
echo "  database: $db_mb MB"
"$qrx" new de.qrx --language German > /dev/null
for run in 1 2 3; do
    measure "qrx fill (run $run)" "$qrx" fill de.qrx -o filled.qrx --memory "$work/m.db"
done
cat out

echo "== The same texts matched by the other tools"
# msgmerge looks in the compendium for the messages that its first file lacks.
printf 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n' > empty.po
measure "msgmerge --compendium" msgmerge --quiet --compendium=compendium.po -o msgmerge.po empty.po catalogue.pot
if command -v pot2po > /dev/null; then
    measure "pot2po --tm" pot2po --progress=none --tm=compendium.po -t empty.po -i catalogue.pot -o pot2po.po
fi

# This program's best suggestion for each catalogue text, one process each,
# as a PO file for the same count.
/usr/bin/python3 - "$qrx" "$work/m.db" <<'PY'
import subprocess, sys
qrx, db = sys.argv[1], sys.argv[2]
def quote(t):
    return '"' + t.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n').replace('\t', '\\t').replace('\r', '\\r') + '"'
from translate.storage import factory
store = factory.getobject('catalogue.pot')
with open('qrx.po', 'w', encoding='utf-8') as out:
    for unit in store.units:
        if unit.isheader():
            continue
        r = subprocess.run([qrx, 'memory', 'suggest', unit.source, '--language', 'de', '--limit', '1',
                            '--memory', db], capture_output=True)
        line = r.stdout.decode('utf-8').rstrip('\n')
        if not line:
            continue
        translation = line.split('\t')[1]
        for a, b in (('\\t', '\t'), ('\\n', '\n'), ('\\r', '\r')):
            translation = translation.replace(a, b)
        translation = translation.replace('\\\\', '\\')
        out.write('\nmsgid %s\nmsgstr %s\n' % (quote(unit.source), quote(translation)))
PY

/usr/bin/python3 - <<'PY'
import os
from translate.storage import factory
expected = {}
for line in open('expected.tsv', encoding='utf-8'):
    text, wanted, stored = line.rstrip('\n').split('\t')
    expected[text] = (wanted, stored)
print('  %-24s %6s %6s %6s  %s' % ('', 'found', 'right', 'wrong', 'other texts with a suggestion'))
missed, wrongly = {}, {}
for name, path in (('this program', 'qrx.po'), ('msgmerge --compendium', 'msgmerge.po'), ('pot2po --tm', 'pot2po.po')):
    if not os.path.exists(path):
        continue
    found = right = wrong = others = 0
    found_texts, wrong_texts = set(), set()
    for unit in factory.getobject(path).units:
        if unit.isheader() or not unit.target:
            continue
        if unit.source in expected:
            wanted, stored = expected[unit.source]
            if unit.target in (wanted, stored):
                found += 1
                right += unit.target == wanted
                found_texts.add(unit.source)
            else:
                wrong += 1
                wrong_texts.add(unit.source)
        else:
            others += 1
    print('  %-24s %6d %6d %6d  %d' % (name, found, right, wrong, others))
    missed[name] = sorted(set(expected) - found_texts)
    wrongly[name] = sorted(wrong_texts)
print('  (of %d near-duplicates; "right" carries the catalogue text\'s numbers)' % len(expected))
for name in missed:
    print('  %s: not found %s; wrong %s' % (name, missed[name], wrongly[name]))
if 'this program' in missed and 'msgmerge --compendium' in missed:
    alone = sorted(set(missed['this program']) - set(missed['msgmerge --compendium']))
    print('  found by msgmerge, not by this program: %s' % alone)
PY
