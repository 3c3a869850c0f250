#!/usr/bin/env bash
# Runs libFuzzer targets of build-fuzz/ for a short, fixed time each, starting from their seed corpus in
# fuzz/corpus/<name>/ and, for the image and font targets, from real files of installed Debian packages (a few
# dozen each, chosen the same way on every run). New inputs go to a temporary folder, so the committed corpus stays
# as it is.
#
#   scripts/run-fuzzers.sh [NAME...]    the targets named (png_image, docx, ...), else every one built
#   KQ_FUZZ_SECONDS   how long each target runs (20)
#   KQ_FUZZ_OUT       a folder to keep each target's log and findings in (else a temporary one, removed)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${KQ_FUZZ_SECONDS:-20}"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if [ -n "${KQ_FUZZ_OUT:-}" ]; then
  work="$KQ_FUZZ_OUT"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi

# Files of installed packages as seeds: under the folders given, names ending in one of the extensions, at most
# max_kb each, at most `count` of them spread evenly over the sorted list.
packaged() {
  local count=$1 max_kb=$2 folders=$3 exts=$4 ext
  local names=()
  for ext in $exts; do names+=(-o -iname "*.$ext"); done
  # shellcheck disable=SC2086
  find $folders -type f -size -"${max_kb}"k \( "${names[@]:1}" \) 2>/dev/null | LC_ALL=C sort |
    awk -v want="$count" '{ line[NR] = $0 } END { step = NR / want; if (step < 1) step = 1;
      for (i = 1; i <= NR && taken < want; i += step) { print line[int(i)]; taken++ } }'
}

pixbuf=/usr/libexec/installed-tests/gdk-pixbuf
debian_seeds() {
  case "$1" in
    png_image) packaged 40 256 "$pixbuf /usr/share/icons /usr/share/pixmaps /usr/share/doc" png ;;
    jpeg_image | jpeg_header) packaged 40 512 "$pixbuf /usr/share/doc /usr/share/backgrounds" "jpg jpeg" ;;
    bmp_image) packaged 40 512 "$pixbuf /usr/share/doc" bmp ;;
    truetype_subset) packaged 40 256 /usr/share/fonts "ttf otf" ;;
    type1_subset) packaged 40 256 /usr/share/fonts "pfb pfa t1" ;;
    # Its runs take time in proportion to the input: small sfnt fonts, and a few Type 1 ones (none is small).
    embedded_font)
      packaged 40 64 /usr/share/fonts "ttf otf ttc"
      packaged 8 256 /usr/share/fonts "pfb pfa t1"
      ;;
  esac
}

shopt -s nullglob
targets=()
if [ $# -gt 0 ]; then
  for name in "$@"; do targets+=("build-fuzz/bin/${name}_fuzzer"); done
else
  targets=(build-fuzz/bin/*_fuzzer)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets built" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name="$(basename "$target" _fuzzer)"
  if [ ! -x "$target" ]; then
    echo "fuzz: no target $name in build-fuzz/bin" >&2
    exit 1
  fi
  mkdir -p "$work/$name" "$work/$name.debian"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  while IFS= read -r file; do
    cp "$file" "$work/$name.debian/$(printf '%s' "$file" | tr '/' '_')"
  done < <(debian_seeds "$name")
  [ -n "$(ls -A "$work/$name.debian")" ] && seeds+=("$work/$name.debian")
  echo "fuzz: $name for ${seconds}s ($(ls "$work/$name.debian" | wc -l) seeds from Debian's packages)"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$name." "$work/$name" "${seeds[@]}" >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log" >&2
    echo "fuzz: $name found a fault" >&2
    exit 1
  fi
done
echo "fuzz: ${#targets[@]} targets ran clean"
