#!/bin/bash
# Times a walk and an emptying of 100,000 files through the shared walk against `du -sb`
# and `rm -rf` on the same tree, in the same go, and prints the ratios.
#   bench/platform_walk.sh [build-dir]     (a host build; builds its platform_walk target)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/native}
work=$(mktemp -d "${TMPDIR:-/tmp}/vantle-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target platform_walk >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
cp "$build/platform_walk" "$work/platform_walk"

# 100 folders of 10 sub-folders of 100 files, sizes 0..4095 bytes.
mkdir -p "$work/tree"
python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
n = 0
for a in range(100):
    for b in range(10):
        d = os.path.join(root, f"d{a}", f"s{b}")
        os.makedirs(d)
        for c in range(100):
            with open(os.path.join(d, f"file-{c}.tmp"), "wb") as f:
                f.write(b"x" * (n * 7919 % 4096))
            n += 1
PY

win() { echo "C:${1//\//\\}"; }
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
best() { local b=999999 t; for _ in 1 2 3; do t=$(seconds "$@"); b=$(echo "if ($t < $b) $t else $b" | bc -l); done; echo "$b"; }

"$work/platform_walk" scan "$(win "$work/tree")"; du -sb "$work/tree" >/dev/null  # warm the caches
scan=$(best "$work/platform_walk" scan "$(win "$work/tree")")
du=$(best du -sb "$work/tree")
printf 'scan  %.3f s   du -sb %.3f s   ratio %.2f\n' "$scan" "$du" "$(echo "$scan / $du" | bc -l)"

cp -a "$work/tree" "$work/a"
cp -a "$work/tree" "$work/b"
clean=$(seconds "$work/platform_walk" clean "$(win "$work/a")")
rm=$(seconds rm -rf "$work/b")
printf 'clean %.3f s   rm -rf %.3f s   ratio %.2f\n' "$clean" "$rm" "$(echo "$clean / $rm" | bc -l)"
