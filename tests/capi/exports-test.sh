#!/usr/bin/env bash
# The library exports exactly the functions its header declares, each under
# the ABI's version node, and names itself by its SONAME; its manual page
# shows every one of them.
#   exports-test.sh LIBRARY HEADER MANPAGE
set -o pipefail
library=$1 header=$2 manpage=$3
failures=0
fail() {
    echo "FAIL: $*"
    ((failures++))
}

exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort -u) || exit 1
declared=$(grep -oE '^[a-z].*\blpt_[a-z_]+\(' "$header" | grep -oE 'lpt_[a-z_]+\($' | tr -d '(' | sort -u)
[[ $declared ]] || fail "no functions found in $header"
while read -r symbol; do
    [[ $symbol == LPTTEST_1 || $symbol == lpt_*@@LPTTEST_1 ]] || fail "exported beyond lpt_: $symbol"
done <<<"$exported"
while read -r function; do
    grep -qx "$function@@LPTTEST_1" <<<"$exported" || fail "$function is declared but not exported"
done <<<"$declared"
while read -r symbol; do
    [[ $symbol == LPTTEST_1 ]] && continue
    grep -qx "${symbol%@@*}" <<<"$declared" || fail "$symbol is exported but not declared"
done <<<"$exported"
while read -r function; do
    grep -q "^\.BI\? \"[^\"]*\b$function(" "$manpage" || fail "$manpage lacks $function"
done <<<"$declared"
soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
[[ $soname == liblpttest.so.1 ]] || fail "SONAME is '$soname'"
((failures == 0)) && echo "exports: $(wc -l <<<"$declared") functions"
exit $((failures > 0))
