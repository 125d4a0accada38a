#!/usr/bin/env bash
# The vector kernels keep samples and band outputs in float arrays. Reading or writing
# such an array through a double pointer (as _mm_load_sd or _mm_store_sd on a cast
# address do) breaks the aliasing rules the optimiser relies on; the 64-bit integer
# forms (_mm_loadl_epi64, _mm_storel_epi64) or memcpy are defined for it. No source in
# the folder may cast to a double pointer: its double arrays need no cast.
#   float-storage.sh DSP_DIR
set -euo pipefail
dir=${1:?usage: float-storage.sh DSP_DIR}
pattern='reinterpret_cast<[[:space:]]*(const[[:space:]]+)?double[[:space:]]*(const[[:space:]]*)?\*|\((const[[:space:]]+)?double[[:space:]]*\*[[:space:]]*\)'
if grep -nE "$pattern" "$dir"/*.cpp "$dir"/*.h; then
    echo "a double pointer onto other storage: use _mm_loadl_epi64/_mm_storel_epi64 or memcpy" >&2
    exit 1
fi
echo "no double views of other storage in $dir"
