#!/usr/bin/env bash
# The peer harness's SELF_CMD for our headless renderer: one RESULT line for one graph.
#   self.sh --variant edges|relief|nodes  (then the harness's own arguments:)
#           --edges F --graphml F --nodes F --size LABEL --width W --height H --out PNG
#           --frames N --budget S
# Settings match the peers': radius 5, sigma 3, logarithmic mapping, per-frame extremes.
#   setup_s         process start to the PNG of the first splat written (import, window and GL
#                   context, plug-in, the interactor's half-second start-up wait, one frame)
#   median_frame_s  corvena-render --frames N: whole frames as the viewer draws them
#   slowest_frame_s the slowest of them
# CORVENA_BIN: the folder of corvena-render (default: build/bin of this checkout).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${CORVENA_BIN:-$here/../../build/bin}
variant=${CORVENA_VARIANT:-edges}
graphml= size= width= height= out= frames=7
while [ $# -gt 0 ]; do
    case $1 in
    --variant) variant=$2; shift 2 ;;
    --graphml) graphml=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --width) width=$2; shift 2 ;;
    --height) height=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --edges | --nodes | --budget) shift 2 ;;
    *) echo "self.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ -n "$graphml" ] && [ -n "$out" ] && [ -n "$width" ] && [ -n "$height" ] || {
    echo "self.sh: --graphml, --out, --width and --height are needed" >&2
    exit 2
}
sets=(--set diffuseSplattingGB=true --set diffuseRadiusSP=5 --set edgesSplattingSigmaSP=3
    --set logMappingRB=true --set adjustSplattingToZoomCB=true --set keepGraphImageCB=false
    --set edgeSplattingRestrictionCB=false)
case $variant in
edges) sets+=(--set edgeSplattingRB=true --set bumpmapGB=false) ;;
relief) sets+=(--set edgeSplattingRB=true --set bumpmapGB=true) ;;
nodes) sets+=(--set nodeSplattingRB=true --set bumpmapGB=false) ;;
*) echo "self.sh: --variant is edges, relief or nodes" >&2; exit 2 ;;
esac
render=("$bin/corvena-render" "$graphml" -o "$out" --size "${width}x${height}"
    --interactor GraphSplattingInteractor "${sets[@]}" --timeout 240)
echo "self.sh: ${render[*]}"
t0=$(date +%s.%N)
"${render[@]}"
t1=$(date +%s.%N)
timing=$("${render[@]}" --frames "$frames" | grep '^frames:')
echo "$timing"
# "frames: N, median M ms, slowest S ms"
read -r n median slowest < <(sed -E 's/frames: ([0-9]+), median ([0-9.]+) ms, slowest ([0-9.]+) ms/\1 \2 \3/' <<<"$timing")
awk -v v="$variant" -v size="$size" -v w="$width" -v h="$height" -v t0="$t0" -v t1="$t1" \
    -v n="$n" -v m="$median" -v s="$slowest" 'BEGIN {
    printf "RESULT peer=corvena-%s size=%s wxh=%sx%s setup_s=%.3f median_frame_s=%.4f frames=%d slowest_frame_s=%.4f\n",
        v, size, w, h, t1 - t0, m / 1000, n, s / 1000 }'
