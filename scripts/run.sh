#!/usr/bin/env bash
# Installs the dependencies, builds in build/ and shows a graph as the splatting interactor
# draws it.
#   bash scripts/run.sh              the viewer (needs a desktop session's display) on the
#                                    file it showed last, else the default graph, with the
#                                    panel settings it remembers
#   bash scripts/run.sh --headless   corvena-render under xvfb-run on the default graph
#                                    (its lit relief, default settings); prints the path of
#                                    the PNG it wrote
# Further arguments go to the program, e.g. bash scripts/run.sh --view scatter-plot, or
# bash scripts/run.sh --interactor NavigationInteractor for the plain node-link drawing.
set -euo pipefail
cd "$(dirname "$0")/.."

headless=0
if [ "${1:-}" = "--headless" ]; then
    headless=1
    shift
fi

build=${CORVENA_BUILD_DIR:-build} # another build folder, e.g. to keep test builds apart

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Everything, so that the plug-ins the viewer loads are built too.
cmake --build "$build" -j "$(nproc)"

graph="$PWD/examples/default.graphml"

# The splatting interactor of the chosen view, unless the arguments name one.
interactor=(--interactor GraphSplattingInteractor)
prev=""
for a in "$@"; do
    case "$a" in
    --interactor | --interactor=*) interactor=() ;;
    --view=scatter-plot) [ ${#interactor[@]} -eq 0 ] || interactor=(--interactor ScatterPlotSplatting) ;;
    scatter-plot) [ "$prev" != --view ] || [ ${#interactor[@]} -eq 0 ] ||
        interactor=(--interactor ScatterPlotSplatting) ;;
    esac
    prev=$a
done
if [ "$headless" = 1 ]; then
    out="$PWD/$build/default-graph.png"
    xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
        "$build/bin/corvena-render" "$graph" -o "$out" --size 1280x800 "${interactor[@]}" "$@" \
        >/dev/null
    echo "$out"
    exit 0
fi

if [ -z "${DISPLAY:-}" ]; then
    echo "run: no X display (DISPLAY is not set); use: bash scripts/run.sh --headless" >&2
    exit 4
fi
# Without a FILE argument the viewer opens the file it showed last, else the default graph.
exec "$build/bin/corvena" "${interactor[@]}" "$@"
