#!/usr/bin/env bash
# Collects every user-visible text of the reader and the update library into
# reader/resources/lang_zh_CN.ts. The texts in the code are Chinese already,
# so a new entry is translated by itself; existing translations are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ts="$root/reader/resources/lang_zh_CN.ts"
lupdate=$(command -v lupdate || echo /usr/lib/qt5/bin/lupdate)
"$lupdate" -no-obsolete -locations none -target-language zh_CN \
    "$root/reader" "$root/upgrade" -ts "$ts"
python3 "$root/tools/fill-translations.py" "$ts"
