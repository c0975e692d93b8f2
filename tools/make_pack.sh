#!/bin/sh
# Rewrites gallery/WUG-1226.ZIP, the gallery as the scene published its art: a monthly pack of
# the same pieces, zipped with fixed times, modes and order and no host attributes, so the same
# pieces always give the same bytes. Run from anywhere after editing a piece:
#   tools/make_pack.sh
set -eu

gallery=$(cd "$(dirname "$0")/../gallery" && pwd)
pack=$gallery/WUG-1226.ZIP
date=202612220000  # the pieces' SAUCE date, at midnight
members="WUGLOGO.ANS NIGHTFAL.ANS DESCENT.ANS TOWER.ANS NEON.ANS OLDSKOOL/ACIDWUG.ANS WUG.NFO"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT INT TERM
for file in $members; do
  mkdir -p "$stage/$(dirname "$file")"
  cp "$gallery/$file" "$stage/$file"
  chmod 644 "$stage/$file"
  TZ=UTC touch -t "$date" "$stage/$file"
done
rm -f "$pack"
# shellcheck disable=SC2086
(cd "$stage" && TZ=UTC zip -q -X -D "$pack" $members)
