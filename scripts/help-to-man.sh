#!/usr/bin/env bash
# help-to-man.sh -o OUT.1 PROGRAM SUMMARY [SEE-ALSO]
# Writes the man page (section 1) of PROGRAM from what `PROGRAM --help` and
# `PROGRAM --version` print, so that the page and the help cannot say different things.
# SUMMARY is the one line of NAME; SEE-ALSO a line such as "corvena(1), corvena-render(1)".
#
# The help text is read as the programs write it:
#   usage: PROGRAM ...        the synopsis, with its indented continuation lines
#   a line at column 0        running text; a blank line ends a paragraph
#   Heading:                  a short line ending in ':' alone starts a section
#   "  TAG  text"             an entry: two spaces, the tag, two or more spaces, the text;
#                             deeper indented lines continue it. The first entries whose
#                             tags start with '-' open OPTIONS.
# Only POSIX awk and date: no build dependency of its own.
set -euo pipefail

out=""
if [ "${1:-}" = "-o" ]; then
    out=$2
    shift 2
fi
if [ $# -lt 2 ] || [ -z "$out" ]; then
    echo "usage: help-to-man.sh -o OUT.1 PROGRAM SUMMARY [SEE-ALSO]" >&2
    exit 2
fi
program=$1
summary=$2
see_also=${3:-}

help=$("$program" --help)
version=$("$program" --version)
name=${version%% *}
[ -n "$name" ] && [ "$name" != "$version" ] || {
    echo "help-to-man.sh: '$program --version' printed \"$version\", not \"NAME VERSION\"" >&2
    exit 1
}
# The page's date: SOURCE_DATE_EPOCH for a reproducible build, else today.
date=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%Y-%m-%d)

# shellcheck disable=SC2016 # awk's own $ fields
page=$(printf '%s\n' "$help" | LC_ALL=C awk -v name="$name" -v version="$version" \
    -v summary="$summary" -v see_also="$see_also" -v date="$date" '
function esc(s) {
    gsub(/\\/, "\\\\e", s)
    gsub(/-/, "\\\\-", s)
    return s
}
# A line of text: roff takes a leading dot or quote for a request.
function textline(s) {
    s = esc(s)
    if (s ~ /^[.\047]/)
        s = "\\&" s
    return s
}
# Option names bold, their arguments italic; brackets, bars and commas as they are.
# Inside brackets the words are held together, so that a line does not break an option from
# its argument.
function words(s,    n, w, i, r, core, pre, post, depth) {
    n = split(s, w, / +/)
    r = ""
    depth = 0
    for (i = 1; i <= n; i++) {
        core = w[i]
        pre = ""
        post = ""
        while (core ~ /^[[(]/) {
            pre = pre substr(core, 1, 1)
            core = substr(core, 2)
        }
        while (core ~ /([])|,]|\.\.\.)$/) {
            if (core ~ /\.\.\.$/) {
                post = "..." post
                core = substr(core, 1, length(core) - 3)
            } else {
                post = substr(core, length(core), 1) post
                core = substr(core, 1, length(core) - 1)
            }
        }
        if (core == "" || core == "|")
            core = esc(core)
        else if (core ~ /^-/)
            core = "\\fB" esc(core) "\\fR"
        else
            core = "\\fI" esc(core) "\\fR"
        r = r (i == 1 ? "" : depth > 0 ? "\\ " : " ") pre core post
        depth += gsub(/[[(]/, "", pre) - gsub(/[])]/, "", post)
    }
    return r
}
function flush() {
    if (intag != "") {
        print ".TP"
        if (intag ~ /^-/)
            print words(intag)
        else
            print "\\fB" esc(intag) "\\fR"
        if (item != "")
            print textline(item)
        intag = ""
        item = ""
    }
    if (para != "") {
        print ".PP"
        print textline(para)
        para = ""
    }
}
function join(a, b) {
    return a == "" ? b : a " " b
}
{ line[++n] = $0 }
END {
    title = toupper(name)
    printf ".TH %s 1 \"%s\" \"%s\" \"User Commands\"\n", esc(title), date, esc(version)
    # Ragged right, no hyphens: option names stay whole, as typed.
    print ".nh"
    print ".ad l"
    print ".SH NAME"
    print esc(name) " \\- " esc(summary)
    i = 1
    if (tolower(substr(line[1], 1, 6)) == "usage:") {
        syn = substr(line[1], 7)
        for (i = 2; i <= n && line[i] ~ /^ +[^ ]/; i++)
            syn = syn " " line[i]
        gsub(/^ +| +$/, "", syn)
        gsub(/  +/, " ", syn)
        print ".SH SYNOPSIS"
        if (substr(syn, 1, length(name)) == name)
            syn = substr(syn, length(name) + 2)
        print "\\fB" esc(name) "\\fR " words(syn)
    }
    print ".SH DESCRIPTION"
    section = "DESCRIPTION"
    intag = ""
    item = ""
    para = ""
    for (; i <= n; i++) {
        l = line[i]
        if (l ~ /^[ \t]*$/) {
            flush()
            continue
        }
        if (l ~ /^[^ ]/) {
            if (intag != "")
                flush()
            if (para == "" && l ~ /:$/ && split(l, ws, / +/) <= 4) {
                section = toupper(substr(l, 1, length(l) - 1))
                print ".SH " esc(section)
                continue
            }
            para = join(para, l)
            continue
        }
        if (l ~ /^  [^ ]/) {
            flush()
            t = substr(l, 3)
            p = index(t, "  ")
            if (p > 0) {
                intag = substr(t, 1, p - 1)
                item = substr(t, p)
                sub(/^ +/, "", item)
            } else {
                intag = t
                item = ""
            }
            if (section == "DESCRIPTION" && intag ~ /^-/) {
                section = "OPTIONS"
                print ".SH OPTIONS"
            }
            continue
        }
        t = l
        sub(/^ +/, "", t)
        if (intag != "")
            item = join(item, t)
        else
            para = join(para, t)
    }
    flush()
    if (see_also != "") {
        print ".SH SEE ALSO"
        m = split(see_also, refs, /, */)
        r = ""
        for (k = 1; k <= m; k++) {
            ref = refs[k]
            p = index(ref, "(")
            if (p > 1)
                ref = "\\fB" esc(substr(ref, 1, p - 1)) "\\fR" substr(ref, p)
            else
                ref = esc(ref)
            r = r (k > 1 ? ", " : "") ref
        }
        print r
    }
}')

printf '%s\n' "$page" >"$out.tmp"
mv "$out.tmp" "$out"
