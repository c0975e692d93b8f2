#!/bin/sh
# Fetches the Debian source packages of AdPlug, libbinio, libarchive and zlib that the web build
# compiles to WebAssembly, into web/third_party/ (not part of the project). apt's source download runs with
# a private source list and private state and cache directories, made from the machine's own
# package sources, so the machine's apt configuration is left as it is.
set -eu
cd "$(dirname "$0")"
target=third_party
sources_wanted="libbinio adplug libarchive zlib"
[ "$(cat "$target/.complete" 2>/dev/null)" = "$sources_wanted" ] && exit 0
echo "fetch-sources: fetching the Debian sources of $sources_wanted" >&2

rm -rf "$target"
mkdir -p "$target/apt/lists/partial" "$target/apt/cache/archives/partial" "$target/apt/etc"
sources="$target/apt/etc/sources.list"
: >"$sources"
# The machine's binary sources, as source sources: one-line and deb822 forms.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$list" >>"$sources"
done
parts="$target/apt/etc/sources.list.d"
mkdir -p "$parts"
for list in /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] && sed 's/^Types: deb$/Types: deb-src/' "$list" >"$parts/$(basename "$list")"
done

apt_options="-o Dir::Etc::SourceList=$(pwd)/$sources -o Dir::Etc::SourceParts=$(pwd)/$parts \
-o Dir::State::Lists=$(pwd)/$target/apt/lists -o Dir::Cache=$(pwd)/$target/apt/cache"
# shellcheck disable=SC2086
apt-get $apt_options -q update
# Verified downloads: apt checks each file against the signed Release of its source.
# shellcheck disable=SC2086
fetch() { (cd "$target" && apt-get $apt_options -q --only-source source "$@"); }
for package in $sources_wanted; do
  # A security update's source is not on every mirror: then the release's own, by the
  # machine's release name.
  # shellcheck disable=SC1091
  fetch "$package" || fetch "$package/$(. /etc/os-release && echo "$VERSION_CODENAME")"
done
for package in libbinio adplug libarchive zlib; do
  found=$(find "$target" -maxdepth 1 -type d -name "$package-*" | head -n 1)
  [ -n "$found" ] || { echo "fetch-sources: no source of $package" >&2; exit 1; }
  rm -rf "${target:?}/$package"
  mv "$found" "$target/$package"
done
echo "$sources_wanted" >"$target/.complete"
