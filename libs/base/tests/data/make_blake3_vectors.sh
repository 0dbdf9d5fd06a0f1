#!/bin/sh
# Writes blake3_vectors.txt: the published test-vector inputs (byte i is i mod 251, at the listed lengths)
# hashed by b3sum in its three modes, 131 output bytes each, with the suite's key and context string.
# One line per input: length, hash, keyed hash, derived key, separated by single spaces.
set -eu
here=$(dirname "$0")
key="whats the Elephant's name? Elli."
context="BLAKE3 2019-12-27 16:29:52 test vectors context"
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
out="$here/blake3_vectors.txt"
: >"$out"
for len in 0 1 2 3 4 5 6 7 8 63 64 65 127 128 129 1023 1024 1025 2048 2049 3072 3073 4096 4097 5120 5121 \
           6144 6145 7168 7169 8192 8193 16384 31744 102400; do
  python3 -c "import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range($len)))" >"$tmp"
  h=$(b3sum --no-names --length 131 "$tmp")
  k=$(printf '%s' "$key" | b3sum --no-names --length 131 --keyed "$tmp")
  d=$(b3sum --no-names --length 131 --derive-key "$context" "$tmp")
  echo "$len $h $k $d" >>"$out"
done
