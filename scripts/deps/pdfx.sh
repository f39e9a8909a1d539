#!/usr/bin/env bash
# The CMYK output profile of the PDF/X conversion, taken from the installed Ghostscript
# package into resources/pdfx (never committed).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
src=/usr/share/color/icc/ghostscript/default_cmyk.icc
dest="$root/resources/pdfx/default_cmyk.icc"
if [ ! -f "$src" ]; then
  echo "pdfx: $src is missing (is the ghostscript package installed?)" >&2
  exit 1
fi
if ! cmp -s "$src" "$dest"; then
  cp "$src" "$dest.tmp" && mv "$dest.tmp" "$dest"
fi
