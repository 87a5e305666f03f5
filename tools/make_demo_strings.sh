#!/bin/sh
# Writes the demo's string table demo/quillmere/assets/strings.xml from demo/quillmere/strings.txt (run by
# hand; the result is committed):
#   make_demo_strings.sh
# strings.txt holds one text a line, its label, a tab and the text; blank lines and lines starting with
# "#" are skipped. "&", "<" and ">" are written as XML entities, so a text may hold the text layout's markup
# ("<br>", "<font color='rrggbb'>"). A line "@end NAME" after the messages of the conversation NAME
# completes it: a conversation looks for each message under the speakers' labels in turn, from the speaker
# of the message before, and ends when no speaker has the next one; every label it looks at in vain is
# written with the text "#####", which it takes as "no such message" without the string table reporting a
# missing label.
# The game looks up every layer of a scene by its label for the name of its object (the list shows the names
# of the objects to find): the layers of the scene tables in demo/quillmere/scenes/ that strings.txt does
# not name get their readable names, made as the game makes them of a label that is not there ("pick-old_key"
# gives "old key").
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
table=$root/demo/quillmere/strings.txt
out=$root/demo/quillmere/assets/strings.xml

awk -F '\t' '
function xml(text) {
    gsub(/&/, "\\&amp;", text)
    gsub(/</, "\\&lt;", text)
    gsub(/>/, "\\&gt;", text)
    return text
}
function readable(label,    rest, dash) {
    rest = index(label, "-") ? substr(label, index(label, "-") + 1) : label
    dash = index(rest, "-")
    if (dash > 1) rest = substr(rest, dash + 1)
    sub(/_/, " ", rest)
    sub(/_/, " ", rest)
    return rest
}
function layer(label) {
    if (!(label in seen)) row(label, readable(label))
}
function row(label, text) {
    if (label in seen) {
        printf "make_demo_strings.sh: label %s given twice\n", label > "/dev/stderr"
        failed = 1
    }
    seen[label] = 1
    printf "   <Row><Cell><Data ss:Type=\"String\">%s</Data></Cell><Cell><Data ss:Type=\"String\">%s</Data></Cell></Row>\n", xml(label), xml(text)
}
BEGIN {
    print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    print "<!-- The texts of the demo content, by label. Written by tools/make_demo_strings.sh from demo/quillmere/strings.txt. -->"
    print "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
    print " <Worksheet ss:Name=\"Strings\">"
    print "  <Table>"
}
/^#/ || /^[ \t]*$/ { next }
# A layer of a scene table: its label, and for a layer of one of the scenes ("night-scn-pick-candle") the label
# the game uses when the scene is played ("scn-pick-candle").
FILENAME != table {
    if ($1 == "canvas" || NF < 7) next
    layer($1)
    if ($1 ~ /scn/ && $1 ~ /-(pick|key|inv|pre|sub|req)/) layer(substr($1, index($1, "-") + 1))
    next
}
/^@end / {
    # Walk the conversation as its window does, from speaker 1 (a conversation starts on a new window):
    # each message is looked for from the speaker of the one before, in turn; the speakers passed over
    # get the "no such message" text, and so do all ten after the last message.
    split($0, words, " ")
    name = words[2]
    speaker = 1
    for (message = 1; ; ++message) {
        said = 0
        for (k = 0; k < 10; ++k) {
            s = (speaker + k - 1) % 10 + 1
            if ((name "c" s "m" message) in seen) { said = s; break }
        }
        if (!said) break
        for (s = speaker; s != said; s = s % 10 + 1) row(name "c" s "m" message, "#####")
        speaker = said
    }
    for (k = 0; k < 10; ++k) row(name "c" ((speaker + k - 1) % 10 + 1) "m" message, "#####")
    next
}
NF != 2 {
    printf "make_demo_strings.sh: line %d is not a label, a tab and a text\n", NR > "/dev/stderr"
    failed = 1
    next
}
{ row($1, $2) }
END {
    print "  </Table>"
    print " </Worksheet>"
    print "</Workbook>"
    if (failed) exit 1
}' table="$table" FS='\t' "$table" FS=' ' "$root"/demo/quillmere/scenes/*.txt >"$out.tmp"
mv "$out.tmp" "$out"
