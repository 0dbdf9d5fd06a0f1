#!/bin/sh
# For scale: GIMP's XCF save and open of the same layers as the native save benchmark, beside the native
# figures of the same run. Skipped when gimp-console is absent.
#
# Usage: xcf_compare.sh <path of format_save_open_bench_bench> [layers, default 12]
#
# The benchmark writes each layer as a PNG; GIMP loads them and saves the image as XCF once and then
# three times, and opens that XCF once and then three times: half of each difference is one save or one
# open, free of GIMP's start-up and of the PNG loading.
set -eu

bench=$1
layers=${2:-12}
if ! command -v gimp-console >/dev/null 2>&1; then
  echo "gimp-console is not installed (scripts/setup.sh --bench installs it): XCF comparison skipped"
  exit 0
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# GIMP's own settings and swap stay in the scratch folder. Each -b expression is evaluated on its own,
# so the save goes in the same expression as the loading.
export GIMP2_DIRECTORY="$dir/gimp"
export KV_BENCH_LAYERS="$layers" KV_BENCH_LAYER_DIR="$dir"

"$bench" --benchmark_filter='BM_ExportLayers|BM_Save|BM_Open'

# The shortest of three runs of one batch expression, in seconds.
run() {
  best=""
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    gimp-console -i -d -f -b "$1" -b '(gimp-quit 0)' >/dev/null 2>&1
    t=$(echo "$t0 $(date +%s.%N)" | awk '{ print $2 - $1 }')
    best=$(echo "$best $t" | awk '{ print (NF == 1 || $2 < $1) ? $NF : $1 }')
  done
  echo "$best"
}

xcf="$dir/layers.xcf"
load="(define (kv-load img files)
        (if (pair? files)
            (let ((l (car (gimp-file-load-layer RUN-NONINTERACTIVE img (car files)))))
              (gimp-image-insert-layer img l 0 -1)
              (kv-load img (cdr files)))))
      (define kv-img (car (gimp-image-new 4096 4096 RGB)))
      (kv-load kv-img (cadr (file-glob \"$dir/layer_*.png\" 1)))"
save() { echo "(gimp-xcf-save RUN-NONINTERACTIVE kv-img (car (gimp-image-get-active-drawable kv-img)) \"$1\" \"$1\")"; }
open="(gimp-image-delete (car (gimp-xcf-load RUN-NONINTERACTIVE \"$xcf\" \"$xcf\")))"

save1=$(run "$load $(save "$xcf")")
save3=$(run "$load $(save "$dir/a.xcf") $(save "$dir/b.xcf") $(save "$dir/c.xcf")")
open1=$(run "$open")
open3=$(run "$open $open $open")

if [ ! -s "$xcf" ]; then
  echo "GIMP wrote no XCF file"
  exit 1
fi
size=$(stat -c %s "$xcf")
awk -v s1="$save1" -v s3="$save3" -v o1="$open1" -v o3="$open3" -v size="$size" -v layers="$layers" 'BEGIN {
  save = (s3 - s1) / 2; open = (o3 - o1) / 2;
  pixels = layers * 4096 * 4096 * 4;
  printf "XCF (GIMP 2.10, its default compression), %d layers of 4096 x 4096 RGBA8\n", layers;
  printf "  size %.1f MB, %.3f of the pixel bytes\n", size / 1e6, size / pixels;
  printf "  save %.0f ms (%.0f MB/s of pixel bytes), open %.0f ms (%.0f MB/s)\n",
         save * 1000, pixels / save / 1e6, open * 1000, pixels / open / 1e6;
}'
