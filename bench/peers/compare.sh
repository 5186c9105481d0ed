#!/usr/bin/env bash
# Our renderer beside the tools a user would pick instead, in one run of the peer harness
# (PEERS there; default the numpy peers: same graphs, counts, blur and mapping on one core):
#   bash bench/peers/compare.sh [HARNESS_DIR]     (default: ../shared/peers beside the checkout)
# Runs the harness once per variant of ours (edges, relief, nodes) beside its peer, into OUT
# (default build/peers), and prints the three tables. W, H, SIZES, FRAMES go to the harness.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
harness=${1:-$here/../../../shared/peers}
out=${OUT:-$here/../../build/peers}
[ -x "$harness/run.sh" ] || { echo "compare.sh: no peer harness in $harness" >&2; exit 2; }
python=${PYTHON:-/usr/bin/python3}
"$python" -c 'import numpy, scipy, matplotlib' 2>/dev/null || {
    echo "compare.sh: $python lacks numpy, scipy or matplotlib (Debian: python3-numpy python3-scipy python3-matplotlib)" >&2
    exit 2
}
mkdir -p "$out"
for pair in edges:numpy-edges relief:numpy-edges-relief nodes:numpy-nodes; do
    variant=${pair%%:*}
    (cd "$harness" && OUT="$out/$variant" DATA="$out/data" PYTHON="$python" \
        PEERS="${PEERS:-${pair#*:}}" SELF_CMD="$here/self.sh --variant $variant" ./run.sh) |
        sed -n '/== results/,$p'
done
