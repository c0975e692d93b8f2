#!/bin/sh
# Regenerates the README's screenshots in docs/ with the headless host: tessera's browser over
# the gallery and a piece being viewed, enlist's title screen and its filled-in form.
#   tools/screenshots.sh [BUILD_DIR]     (default: build, beside this script's tools/)
# The same build always gives byte-identical pictures.
set -eu
cd "$(dirname "$0")/.."
. tools/built_programs.sh
programs_of screenshots "${1:-}" tessera enlist
tessera=$build/host/tessera
enlist=$build/host/enlist

# The shots are written into a scratch directory (a key script's items are separated by blanks,
# so its file names hold none) and moved into docs/ once both programs have ended well.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

# tessera opens on the gallery as ./build.sh run starts it. The browser with the cursor on
# a piece with its SAUCE title (below the gallery's pack), then that piece once its automatic
# pass is over.
(cd "$top/gallery" && "$tessera" --headless --max-frames 20000 --keys "
  +40 Down Down Down Down Down +5 shot:$scratch/tessera-browser.png
  Enter +300 shot:$scratch/tessera-viewer.png
  Esc +20 Esc")

# enlist in an empty directory, so its wug.app stays out of the checkout. The title screen
# once faded in; its key is the alias's first letter; the form filled in before the last Enter.
mkdir "$scratch/enlist"
(cd "$scratch/enlist" && "$enlist" --headless --max-frames 20000 --keys "
  +80 shot:$scratch/enlist-title.png
  'n' +60 'ightowl' Enter 'Rosa Kettle' Enter '555-0147' Enter
  'ansi, ascii and a little hsc' Enter 'for the group''s intros' Enter '8' Enter
  'none right now' Enter 'dust, lowres' +60 shot:$scratch/enlist-form.png
  Enter")

# A picture whose bytes are already in docs/ is left as it is, so that the checkout shows only
# the pictures that changed.
mkdir -p "$top/docs"
for name in tessera-browser tessera-viewer enlist-title enlist-form; do
  if cmp -s "$scratch/$name.png" "$top/docs/$name.png"; then
    echo "docs/$name.png (unchanged)"
  else
    mv "$scratch/$name.png" "$top/docs/$name.png"
    echo "docs/$name.png"
  fi
done
