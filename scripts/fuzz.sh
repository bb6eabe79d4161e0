#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) in
# build-fuzz/ and runs each for the given seconds (default 60):
#   scripts/fuzz.sh [seconds] [targets...]     targets: table memo index memvar text
# Installs clang and its runtime libraries when missing.  Findings are
# written to build-fuzz/findings/<target>/; the corpus grows in
# build-fuzz/corpus/<target>/ (both generated, never committed).  A target
# that finds a crash makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(table memo index memvar text)

bash scripts/deps.sh
need=()
for pkg in clang libclang-rt-14-dev llvm; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "Installing: ${need[*]}" >&2
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}" >&2
fi

# Absolute paths: the fuzz entries change into their scratch directory.
dir=$PWD/build-fuzz
CC=clang CXX=clang++ cmake -S fuzz -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" >/dev/null
[ -d "$dir/seeds" ] || bash fuzz/make_seeds.sh "$dir" "$dir/seeds"

status=0
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t"
  echo "fuzzing $t for ${secs}s" >&2
  # The regression inputs join the seeds, so old findings stay covered.
  inputs=("$dir/corpus/$t" "$dir/seeds/$t")
  [ -d "fuzz/regressions/$t" ] && inputs+=("$PWD/fuzz/regressions/$t")
  if ! "$dir/${t}_fuzzer" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/findings/$t/" \
        "${inputs[@]}" >"$dir/findings/$t.log" 2>&1; then
    echo "FINDING in $t: see $dir/findings/$t.log and $dir/findings/$t/" >&2
    tail -40 "$dir/findings/$t.log" >&2
    status=1
  fi
done
exit $status
