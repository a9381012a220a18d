#!/usr/bin/env bash
# Times a command-line job that ends at once (the protocol-map tool is missing) against a bare
# offscreen Qt program, as whole processes, and prints the job's own overhead above that floor.
# Usage: bench/cli_overhead.sh [runs]   (builds in build-bench/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-30}"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quillmark bench_qt_floor >/dev/null

install_dir="$(mktemp -d)"
trap 'rm -rf "$install_dir"' EXIT
cp "$build/bin/quillmark" "$install_dir/"
cp -r "$build/bin/Documents" "$install_dir/" 2>/dev/null || true
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_STATE_HOME="$install_dir/state"  # the job's work folders, not the user's

# Prints the median wall time in milliseconds of `runs` runs of the command.
median_ms() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'
}

cd "$install_dir"
floor=$(median_ms "$build/bin/bench_qt_floor")
job=$(median_ms ./quillmark -f:map.tbq)
echo "runs per command:        $runs"
echo "bare Qt program:         ${floor} ms (median)"
echo "tool-missing job:        ${job} ms (median)"
awk -v j="$job" -v f="$floor" 'BEGIN { printf "job overhead above Qt:   %.1f ms\n", j - f }'
