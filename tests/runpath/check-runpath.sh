#!/usr/bin/env bash
# check-runpath.sh BUILD_DIR CMAKE: installs BUILD_DIR into a scratch prefix, then reads the
# RUNPATH and RPATH of every ELF file in the build tree and the install. An empty entry (a
# leading, trailing or doubled ':') or a relative one makes the loader search the current
# folder, so a library dropped where the user starts a program would run inside it.
# Entries must be absolute or start with $ORIGIN (the binary's own folder).
set -euo pipefail
build=$(cd "$1" && pwd)
cmake=$2
prefix="$build/runpath-install"
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

checked=0
bad=0
while IFS= read -r -d '' f; do
    [ "$(head -c 4 "$f" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    checked=$((checked + 1))
    while IFS= read -r path; do
        # read drops one trailing empty field: the added ':' keeps a real one.
        IFS=: read -r -a entries <<<"$path:"
        for e in "${entries[@]}"; do
            case "$e" in
            /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
            *)
                echo "${f#"$build"/}: the search path \"$path\" has the entry \"$e\"," \
                    "which means the current folder or one relative to it"
                bad=$((bad + 1))
                break
                ;;
            esac
        done
    done < <(readelf -d "$f" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
done < <(
    # Other build trees inside this one (a plug-in built against the install) are not its
    # output.
    prune=()
    while IFS= read -r cache; do
        prune+=(-path "$(dirname "$cache")" -prune -o)
    done < <(find "$build" -mindepth 2 -name CMakeCache.txt)
    find "$build" "${prune[@]}" -type f -print0
)
rm -rf "$prefix"

echo "$checked ELF files checked"
[ "$checked" -gt 0 ] || { echo "no ELF file found under $build"; exit 1; }
[ "$bad" -eq 0 ]
