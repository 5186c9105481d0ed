#!/usr/bin/env bash
# check-package.sh BUILD_DIR SOURCE_DIR: makes BUILD_DIR's Debian packages with cpack in a
# scratch folder, checks their fields and files, unpacks the runtime package there with
# dpkg-deb -x and runs its corvena-render on the packaged default graph with the splatting
# interactor, LD_LIBRARY_PATH and CORVENA_PLUGIN_PATH unset: its RUNPATH must find the packaged
# libraries and the program its plug-in folder relative to itself. Nothing may be written into
# SOURCE_DIR. The picture is kept as BUILD_DIR/package-render.png.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/started"

status=0
fail() {
    echo "package: $*"
    status=1
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "package: cpack failed"
    exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
runtime="$scratch/out/corvena_${version}_${arch}.deb"
dev="$scratch/out/corvena-dev_${version}_${arch}.deb"
for deb in "$runtime" "$dev"; do
    [ -f "$deb" ] || {
        ls "$scratch/out"
        echo "package: no $(basename "$deb")"
        exit 1
    }
done

# Fields: the version of project(), dependencies that dpkg-shlibdeps found.
[ "$(dpkg-deb -f "$runtime" Version)" = "$version" ] || fail "runtime version is not $version"
depends=$(dpkg-deb -f "$runtime" Depends)
for lib in libc6 libqt5widgets5 libqt5opengl5 libglew2.2 libigraph; do
    [[ "$depends" == *"$lib"* ]] || fail "runtime Depends has no $lib: $depends"
done
[[ "$(dpkg-deb -f "$dev" Depends)" == *"corvena (= $version)"* ]] ||
    fail "corvena-dev does not depend on corvena (= $version)"
# Libraries in /usr/lib/TRIPLET: the loader's cache is renewed once installed.
dpkg-deb -I "$runtime" triggers 2>/dev/null | grep -qx 'activate-noawait ldconfig' ||
    fail "the runtime package has no ldconfig trigger"

files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort; }
files "$runtime" >"$scratch/runtime.files"
files "$dev" >"$scratch/dev.files"
lib="usr/lib/$triplet"
expect() { # list file...
    local list=$1
    shift
    for f in "$@"; do
        grep -qxF "$f" "$scratch/$list.files" || fail "$list package lacks $f"
    done
}
expect runtime usr/bin/corvena usr/bin/corvena-render usr/bin/corvena-generate \
    "$lib/libcorvena-core.so.0" "$lib/libcorvena-ogl.so.0" "$lib/libcorvena-gui.so.0" \
    "$lib/corvena/plugins/libGraphSplattingInteractor.so" \
    usr/share/corvena/examples/default.graphml usr/share/corvena/examples/sample.gexf \
    usr/share/applications/corvena.desktop usr/share/mime/packages/corvena.xml \
    usr/share/icons/hicolor/scalable/apps/corvena.svg \
    usr/share/man/man1/corvena.1.gz usr/share/man/man1/corvena-render.1.gz \
    usr/share/man/man1/corvena-generate.1.gz
for n in 16 32 48 64 128 256; do
    expect runtime "usr/share/icons/hicolor/${n}x${n}/apps/corvena.png"
done
expect dev usr/include/corvena/Plugin.h "$lib/cmake/Corvena/CorvenaConfig.cmake" \
    "$lib/cmake/Corvena/CorvenaTargets.cmake" "$lib/libcorvena-core.so"
bad=$(grep -vE "^usr/(bin|lib/$triplet|share/(corvena|applications|mime/packages|icons/hicolor|man/man1))/" \
    "$scratch/runtime.files" || true)
[ -z "$bad" ] || fail "runtime files outside the layout:" $bad
bad=$(grep -E '\.so$|/include/|/cmake/|malformed' "$scratch/runtime.files" | grep -v /plugins/ || true)
[ -z "$bad" ] || fail "development or test files in the runtime package:" $bad
bad=$(grep -vE "^usr/(include/corvena|lib/$triplet)/" "$scratch/dev.files" || true)
[ -z "$bad" ] || fail "development files outside the layout:" $bad
both=$(comm -12 "$scratch/runtime.files" "$scratch/dev.files")
[ -z "$both" ] || fail "files in both packages:" $both

root="$scratch/root"
dpkg-deb -x "$runtime" "$root"
for png in "$root"/usr/share/icons/hicolor/*x*/apps/corvena.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [ "$(identify -format '%wx%h' "$png")" = "$size" ] || fail "${png#"$root"/} is not $size"
done
out=$(desktop-file-validate "$root/usr/share/applications/corvena.desktop" 2>&1) && [ -z "$out" ] ||
    fail "the packaged desktop entry: $out"

# The libraries the programs and the plug-in load are the unpacked ones, found by RUNPATH.
for elf in usr/bin/corvena usr/bin/corvena-render "$lib/corvena/plugins/libGraphSplattingInteractor.so"; do
    resolved=$(env -u LD_LIBRARY_PATH ldd "$root/$elf" | grep libcorvena- || true)
    [ -n "$resolved" ] || fail "$elf links no host library"
    while read -r soname arrow path _; do
        [ "$arrow" = "=>" ] && [ "$(realpath -m -s "$path")" = "$root/$lib/$soname" ] ||
            fail "$elf: $soname $arrow $path, not the unpacked $lib/$soname"
    done <<<"$resolved"
done

render="$root/usr/bin/corvena-render"
[ "$(env -u LD_LIBRARY_PATH "$render" --version)" = "corvena-render $version" ] ||
    fail "the unpacked corvena-render does not say version $version"
picture="$scratch/default.png"
if env -u LD_LIBRARY_PATH -u CORVENA_PLUGIN_PATH DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$render" "$root/usr/share/corvena/examples/default.graphml" -o "$picture" --size 640x400 \
    --interactor GraphSplattingInteractor >"$scratch/render.log" 2>&1; then
    loaded=$(sed -n 's/^loading plug-in module //p' "$scratch/render.log")
    [ "$loaded" = "$root/$lib/corvena/plugins/libGraphSplattingInteractor.so" ] ||
        fail "plug-in modules loaded: ${loaded:-none}, not the unpacked one alone"
    [ "$(identify -format '%wx%h' "$picture")" = 640x400 ] || fail "the picture is not 640x400"
    # A density picture has many colours; a blank or flat one a few.
    colours=$(identify -format '%k' "$picture")
    [ "$colours" -gt 200 ] || fail "the picture has only $colours colours"
    cp "$picture" "$build/package-render.png"
else
    cat "$scratch/render.log"
    fail "the unpacked corvena-render failed"
fi

# Other build folders inside the source tree are not the source.
written=$(find "$source" \( -name .git -o -type d -exec test -f '{}/CMakeCache.txt' \; \) -prune -o \
    ! -type d -newer "$scratch/started" -print)
[ -z "$written" ] || fail "files written into the source tree:" $written

[ "$status" -eq 0 ] && echo "packages of $version checked, $(wc -l <"$scratch/runtime.files") runtime and $(wc -l <"$scratch/dev.files") development files; the unpacked corvena-render drew $(basename "$build")/package-render.png"
exit "$status"
