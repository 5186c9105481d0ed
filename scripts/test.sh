#!/usr/bin/env bash
# Installs the dependencies, builds everything with warnings as errors and runs every
# test under a virtual X display; then does the same with AddressSanitizer and
# UndefinedBehaviorSanitizer. CORVENA_TEST_SANITIZE=0 skips the second build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
run_suite() { # build-dir, extra cmake args...
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVENA_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    # One display for the whole run; each GL test makes its own context on it. No session
    # bus: Qt would fork a bus launcher from threaded test processes, which can deadlock
    # the child under the sanitizers.
    DBUS_SESSION_BUS_ADDRESS=disabled: xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

run_suite build

# The exported CMake package as the Debian packages carry it: both unpacked into build/stage,
# then the plug-in built on its own against them.
rm -rf build/stage build/packages build/plugin-standalone
cpack --config build/CPackConfig.cmake -B "$PWD/build/packages" >/dev/null
for deb in build/packages/*.deb; do
    dpkg-deb -x "$deb" build/stage
done
cmake -S interactors/GraphSplattingInteractor -B build/plugin-standalone -G Ninja \
    -DCMAKE_PREFIX_PATH="$PWD/build/stage/usr"
cmake --build build/plugin-standalone -j "$jobs"
test -f build/plugin-standalone/plugins/libGraphSplattingInteractor.so
echo "plug-in built against the host's development package"
if [ "${CORVENA_TEST_SANITIZE:-1}" != 0 ]; then
    # Binaries that open GL contexts switch the leak check off themselves (cmake/NoLeakCheck.cpp).
    ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
        run_suite build-sanitize -DCORVENA_SANITIZE=ON -DCORVENA_BUILD_BENCH=OFF
fi
