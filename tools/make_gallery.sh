#!/bin/sh
# Rewrites gallery/ from the art sources in art/gallery/: every .ANS gets its SAUCE record from
# saucew, plain text files are copied as they are. Run from anywhere:
#   tools/make_gallery.sh [PATH/TO/saucew]
# (or `cmake --build BUILD --target gallery`, which passes the freshly built saucew).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
saucew=${1:-${SAUCEW:-saucew}}
src=$root/art/gallery
out=$root/gallery
date=20261222
group=wug

# file            title                                author
pieces='
WUGLOGO.ANS|wug logo|zer0kool
NIGHTFAL.ANS|nightfall|mistral
DESCENT.ANS|descent|zer0kool
TOWER.ANS|the tower of wug|qbit
NEON.ANS|neon nights|h4lcyon
OLDSKOOL/ACIDWUG.ANS|old skool is cool|qbit
'

mkdir -p "$out/OLDSKOOL"
echo "$pieces" | while IFS='|' read -r file title author; do
  [ -n "$file" ] || continue
  "$saucew" --title "$title" --author "$author" --group "$group" --date "$date" \
    "$src/$file" "$out/$file"
done
cp "$src/WUG.NFO" "$out/WUG.NFO"
