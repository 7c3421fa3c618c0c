#!/usr/bin/env bash
# Every command and option that a program's --help names is in its man page,
# and in its bash completion if it has one. With LPTPORT set, every signal
# name in the man page is one of the connector table's, as lptport prints
# it, and a name written beside "(pin N" is pin N's. With README set, every
# command is in the README's table of commands.
#   [LPTPORT=lptport] [README=README.md] docs-test.sh PROGRAM MANPAGE [COMPLETION]
set -o pipefail
program=$1 manpage=$2 completion=${3:-}
name=$(basename "$program")

# "command WORD" and "option WORD" for the first column of each entry under a
# heading that speaks of commands or options.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help) || {
    echo "FAIL: $name --help"
    exit 1
}
words=$(awk '
    /^[^ ].*:$/ { section = tolower($0); next }
    /^$/ { section = ""; next }
    section ~ /command/ && /^  [a-z]/ { print "command", $1 }
    section ~ /option/ && /^  -/ {
        sub(/^  /, ""); sub(/  .*/, "")
        n = split($0, names, ", ")
        for (i = 1; i <= n; i++) {
            split(names[i], w, " ")
            sub(/=[A-Z]+$/, "", w[1]) # "--timescale=UNIT": the option, not its value
            print "option", w[1]
        }
    }' <<<"$help")
[[ $words == *command* || $words == *option* ]] || {
    echo "FAIL: no commands or options found in $name --help"
    exit 1
}

if [[ $completion ]]; then
    . /usr/share/bash-completion/bash_completion
    . "$completion"
    # The completion asks the program, as a shell finds it.
    PATH=$(dirname "$(realpath "$program")"):$PATH
    offered() {
        COMP_WORDS=("$name" "$1") COMP_CWORD=1 COMP_LINE="$name $1" COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "_$name" "$name" "$1" "$name" 2>/dev/null
        printf ' %s ' "${COMPREPLY[@]}"
    }
    commands=$(offered "") options=$(offered "-")
fi

failures=0
miss() {
    echo "FAIL: $*"
    ((failures++))
}
while read -r kind word; do
    if [[ $kind == command ]]; then
        grep -Eq "^\.B[IR]? \"?$word([ \"]|$)" "$manpage" || miss "$manpage lacks command $word"
        [[ -z $completion || $commands == *" $word "* ]] || miss "completion lacks command $word"
    else
        roff=$(sed 's/-/\\\\-/g' <<<"$word")
        grep -Eq "(^|[ \"])$roff([ \",]|$)" "$manpage" || miss "$manpage lacks option $word"
        [[ -z $completion || $options == *" $word "* ]] || miss "completion lacks option $word"
    fi
done <<<"$words"

if [[ ${README:-} ]]; then
    # The table's rows start with the command in backquotes: "| `set` / `clr` / `not ADDR BIT` |".
    table=$(grep -E '^\| `' "$README" | cut -d'|' -f2)
    while read -r kind word; do
        [[ $kind == command ]] || continue
        grep -Eq "\`$word( [^\`]*)?\`" <<<"$table" || miss "$README's table of commands lacks $word"
    done <<<"$words"
fi

if [[ ${LPTPORT:-} ]]; then
    # Pin number and signal name of the 17 signal pins.
    signals=$("$LPTPORT" --virtual pins 0x378 | cut -f1,2) || miss "$LPTPORT --virtual pins"
    names=" $(cut -f2 <<<"$signals" | xargs) "
    text=$(man -l "$manpage" 2>/dev/null | col -b | tr -s ' \n' ' ')
    # Active-low names (nAck, nAutoFd, ...) wherever they stand.
    for word in $(grep -oE '\bn[A-Z][A-Za-z]*\b' <<<"$text" | sort -u); do
        [[ $names == *" $word "* ]] || miss "$manpage names signal $word, which no pin carries"
    done
    # "PError (pin 12)": the name of that pin.
    while read -r word pin; do
        [[ $names == *" $word "* ]] || miss "$manpage names signal $word, which no pin carries"
        grep -qx "$pin	$word" <<<"$signals" || miss "$manpage gives pin $pin the name $word"
    done < <(grep -oE '\b[A-Za-z][A-Za-z0-9]* \(pin [0-9]+' <<<"$text" | sed -E 's/ \(pin / /')
fi

((failures == 0)) && echo "$(wc -l <<<"$words") commands and options of $name documented"
exit $((failures > 0))
