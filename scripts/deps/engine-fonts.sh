#!/usr/bin/env bash
# Lays the engine's embedded font files into resources/engine-fonts (never committed).
# Linux Libertine and DejaVu Sans Mono come from installed Debian packages. The New Computer
# Modern faces ship only in texlive-fonts-extra, a package of some 500 MB: its .deb is fetched
# once with `apt-get download`, only the needed files are taken out, and those are kept under
# ~/.cache/folivra/engine-fonts so later runs (and fresh build trees) skip the download.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dest="$root/resources/engine-fonts"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/folivra/engine-fonts"
mkdir -p "$dest" "$cache"

libertine=/usr/share/fonts/opentype/linux-libertine
dejavu=/usr/share/fonts/truetype/dejavu
system_files=(
  "$libertine/LinLibertine_R.otf" "$libertine/LinLibertine_RB.otf"
  "$libertine/LinLibertine_RBI.otf" "$libertine/LinLibertine_RI.otf"
  "$dejavu/DejaVuSansMono-Bold.ttf" "$dejavu/DejaVuSansMono-BoldOblique.ttf"
  "$dejavu/DejaVuSansMono-Oblique.ttf" "$dejavu/DejaVuSansMono.ttf"
)
texlive_files=(
  NewCMMath-Book.otf NewCMMath-Regular.otf
  NewCM10-Regular.otf NewCM10-Bold.otf NewCM10-Italic.otf NewCM10-BoldItalic.otf
)

copy_if_changed() {  # copy_if_changed SRC DEST: through a temporary sibling, only when different
  if ! cmp -s "$1" "$2"; then
    cp "$1" "$2.tmp" && mv "$2.tmp" "$2"
  fi
}

for f in "${system_files[@]}"; do
  if [ ! -f "$f" ]; then
    echo "engine fonts: $f is missing (is its Debian package installed?)" >&2
    exit 1
  fi
  copy_if_changed "$f" "$dest/$(basename "$f")"
done

need_texlive=0
for f in "${texlive_files[@]}"; do
  [ -s "$cache/$f" ] || need_texlive=1
done
if [ $need_texlive -eq 1 ]; then
  echo "    fetching texlive-fonts-extra once for the New Computer Modern faces (large download)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Nothing compiles with these faces yet, so an unreachable mirror must not stop the set-up.
  if ! (cd "$work" && apt-get download -qq texlive-fonts-extra >/dev/null); then
    echo "engine fonts: could not download texlive-fonts-extra; New Computer Modern left out for now" >&2
    exit 0
  fi
  deb=$(ls "$work"/texlive-fonts-extra_*.deb)
  patterns=()
  for f in "${texlive_files[@]}"; do patterns+=("*/newcomputermodern/$f"); done
  mkdir -p "$work/x"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work/x" --wildcards "${patterns[@]}"
  for f in "${texlive_files[@]}"; do
    src=$(find "$work/x" -name "$f" -type f | head -n 1)
    if [ -z "$src" ]; then
      echo "engine fonts: $f not found in texlive-fonts-extra" >&2
      exit 1
    fi
    cp "$src" "$cache/$f.tmp" && mv "$cache/$f.tmp" "$cache/$f"
  done
fi
for f in "${texlive_files[@]}"; do
  copy_if_changed "$cache/$f" "$dest/$f"
done
