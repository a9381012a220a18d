#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (address and undefined-behaviour sanitizers) and
# runs each for the given number of seconds (default 60). Usage: scripts/fuzz.sh [seconds] [name...]
# New interesting inputs are kept in build-fuzz/corpus/<name>; fuzz/corpus/<name> is read, never
# written. An input that fails lands in build-fuzz/artifacts/<name>/: fix the fault and add the input
# to fuzz/corpus/<name>/ as regression-<what it shows>, so that every test run replays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
build="$root/build-fuzz"

"$root/scripts/setup.sh"
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' clang 2>/dev/null | grep -q 'install ok installed'; then
  echo "Installing: clang"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLMARK_FUZZ=ON -DQUILLMARK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QUILLMARK_BUILD_JOBS:-$(nproc)}"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for binary in "$build"/bin/fuzz_*; do names+=("$(basename "$binary" | sed 's/^fuzz_//')"); done
fi

export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for name in "${names[@]}"; do
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  echo "== $name: $seconds s =="
  if ! "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/corpus/$name"; then
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Failing inputs found by: ${failed[*]} (see $build/artifacts)"
  exit 1
fi
echo "No failing input found."
