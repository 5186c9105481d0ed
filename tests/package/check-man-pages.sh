#!/usr/bin/env bash
# check-man-pages.sh MAN_DIR PROGRAM...: each PROGRAM's page MAN_DIR/NAME.1, made by the build
# from its --help, is roff that groff reads without a warning, has the help's entries (options,
# formats, exit statuses) as its tagged paragraphs in the same order, and shows every word of
# the help: a line that the conversion drops or takes for a roff request is missed here.
set -euo pipefail
man_dir=$1
shift
status=0
fail() {
    echo "$name: $*"
    status=1
}
# Words in lower case, without the colons that headings lose and ending dots.
words() { tr -s ' \t' '\n\n' | sed 's/[:.]*$//' | tr 'A-Z' 'a-z' | grep -v '^$' | sort -u; }

for program in "$@"; do
    name=$(basename "$program")
    page="$man_dir/$name.1"
    [ -f "$page" ] || {
        fail "no page $page"
        continue
    }
    [ -f "$page.gz" ] && cmp -s <(gzip -dc "$page.gz") "$page" || fail "$page.gz is not $page"
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff: $warnings"

    help=$("$program" --help)
    help_tags=$(printf '%s\n' "$help" | sed -n 's/^  \([^ ].*\)$/\1/p' | sed 's/   *.*$//')
    # The line after each .TP, without its fonts and escapes.
    page_tags=$(sed -n '/^\.TP$/{n;p}' "$page" |
        sed -e 's/\\f[BIR]//g' -e 's/\\-/-/g' -e 's/\\ / /g' -e 's/\\&//g')
    [ "$help_tags" = "$page_tags" ] ||
        fail "tagged paragraphs differ from the help's entries:" \
            "$(diff <(echo "$help_tags") <(echo "$page_tags") || true)"

    shown=$(groff -man -Tascii -P-cbou -rLL=200n "$page" 2>/dev/null | words)
    # The synopsis stands for the help's first word.
    missing=$(comm -23 <(printf '%s\n' "$help" | sed '1s/^[Uu]sage: //' | words) \
        <(echo "$shown"))
    [ -z "$missing" ] || fail "words of --help missing from the page:" $missing
    grep -q "^\.SH NAME" "$page" && grep -q "^\.SH SYNOPSIS" "$page" ||
        fail "no NAME or SYNOPSIS section"
    version=$("$program" --version)
    grep -qF "\"${version//-/\\-}\"" "$page" || fail "the page does not say \"$version\""
done
[ "$status" -eq 0 ] && echo "man pages of $# programs match their --help"
exit "$status"
