#!/usr/bin/env bash
# Fails when a window text has no translation, or a translation file is out
# of step with the code:
#   - a text in tr() or the .ui file that a .ts file lacks (a new text);
#   - a text whose translation is unfinished or empty;
#   - a text the .ts file keeps but the code no longer has.
#
# Adding or changing a window text (Dutch, in tr(), QT_TRANSLATE_NOOP or the
# .ui file):
#   cmake --build build --target update_translations
# adds it to translations/lpttest_en.ts as <translation type="unfinished">;
# write the English there and drop type="unfinished". Texts that are not
# words (a value such as "$378") are marked notr="true" in the .ui file or
# kept out of tr(). A translated text that this test reports under a
# context without its namespace ("ConnectorWindow") is one where lupdate lost
# track of the namespace: qualify that tr() in full.
#   translations-test.sh LUPDATE SOURCE_DIR
set -euo pipefail
lupdate=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for ts in "$source"/translations/*.ts; do
    copy=$work/$(basename "$ts")
    cp "$ts" "$copy"
    # The same extraction as the update target; gone texts stay, marked.
    "$lupdate" -silent -locations none -no-ui-lines "$source/ui" -ts "$copy"
    report=$(awk '
        /<name>/ { context = $0; gsub(/.*<name>|<\/name>.*/, "", context) }
        /<message/ { message = ""; inMessage = 1 }
        inMessage { message = message $0 "\n" }
        /<\/message>/ {
            inMessage = 0
            text = message
            sub(/.*<source>/, "", text); sub(/<\/source>.*/, "", text); gsub(/\n/, "\\n", text)
            if (message ~ /type="(vanished|obsolete)"/)
                printf "no longer in the code: %s: \"%s\"\n", context, text
            else if (message ~ /type="unfinished"/)
                printf "no translation: %s: \"%s\"\n", context, text
            else if (message ~ /<translation><\/translation>/)
                printf "empty translation: %s: \"%s\"\n", context, text
        }' "$copy")
    if [ -n "$report" ]; then
        echo "$(basename "$ts") is out of step with the code:"
        echo "$report"
        status=1
    fi
done
if [ $status -ne 0 ]; then
    echo
    echo "Run 'cmake --build build --target update_translations', then translate every"
    echo "<translation type=\"unfinished\"> in translations/ and drop type=\"unfinished\"."
fi
exit $status
