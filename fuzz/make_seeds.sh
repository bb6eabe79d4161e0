#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets in $2 (default build-fuzz/seeds)
# from the project's own files and the shared fixtures, with the fuzzers in
# $1 (default build-fuzz).  Generated: never committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build-fuzz}" && pwd)
out=${2:-$bin/seeds}
mkdir -p "$out"
out=$(cd "$out" && pwd)
fixtures=("$root/runtime/table/testdata")
[ -d "$root/../shared/fixtures" ] && fixtures+=("$root/../shared/fixtures")
for t in table memo index memvar text; do mkdir -p "$out/$t"; done

# Tables: every table file found; memos: four small block numbers, then
# every memo file found.
n=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  case "${f,,}" in
    *.dbf) cp "$f" "$out/table/t$n" ;;
    *.dbt) { printf '\x01\x00\x02\x00\x03\x00\x05\x00'; cat "$f"; } > "$out/memo/m$n" ;;
  esac
done < <(find "${fixtures[@]}" "$root/apps" -type f \( -iname '*.dbf' -o -iname '*.dbt' \) -print0)
printf '\x01\x00\x02\x00\x03\x00\x05\x00\x06\x00\x00\x00' > "$out/memo/header_only"

# Indexes and memory-variable files: made by the engines themselves.
ZAM_FUZZ_SEEDS="$out/index" "$bin/index_fuzzer" >/dev/null 2>&1 || true
ZAM_FUZZ_SEEDS="$out/memvar" "$bin/memvar_fuzzer" >/dev/null 2>&1 || true

# Texts: chooser byte (0 colour, 1/2 picture, 3 val_real, 4 val_int, 5 date).
i=0
seed() { i=$((i + 1)); printf "\\x0$1%s" "$2" > "$out/text/s$i"; }
for c in "W+/B,N/W,B" "GR+/RB*" "N/W,W/N" "BG+/N, W+/R" "X/Y" "w+*/b+" "U/N" "I"; do seed 0 "$c"; done
for p in "@! XXXXXXXXXX" "@R 999-999" "999,999.99" "@(Z 9999.99" "@S10 !!!!!!!!!!!!" "@K AAAA" \
         "@CX \$\$\$,\$\$\$.99" "@B 99.9" "*****.**"; do seed 1 "$p"; seed 2 "$p"; done
for v in "123.45" "  -1.5e3" "1,5" "0.000000001" "99999999999999999999" ".5" "-" "1e308" "12abc"; do
  seed 3 "$v"; seed 4 "$v"; done
for d in "24.12.2025" "31.02.1999" "01.01.00" "29.02.2000" "  .  .    " "1.1.1" "99.99.9999"; do seed 5 "$d"; done
echo "seeds in $out: $(find "$out" -type f | wc -l) files" >&2
