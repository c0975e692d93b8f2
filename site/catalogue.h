#pragma once
// The site as a tree: folders (the inputs' folders and packs) holding pieces, each with the
// names of its files in the output tree, and what a run has learnt of each piece.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render/render.h"
#include "site/site_text.h"

namespace site {

// What the manifest keeps of a piece between runs.
struct PieceRecord {
  std::string source;  // the input it was drawn from, as messages name it
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  uint64_t hash = 0;
  std::string error;  // why it could not be drawn; empty when it was
  int pictureWidth = 0;
  int pictureHeight = 0;
  int thumbWidth = 0;
  int thumbHeight = 0;
  SauceText sauce;
};

struct Piece {
  host::PieceSource source;
  std::string folder;        // its folder in the output tree, "" for the top
  std::string name;          // as the pages show it
  std::string base;          // its files: base (the bytes), base.html, base.png, base.t.png
  int folderIndex = 0;       // of Catalogue::folders
  std::size_t position = 0;  // in its folder's pieces
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  PieceRecord record;

  std::string Key() const { return folder.empty() ? base : folder + "/" + base; }
};

struct Folder {
  std::string path;  // in the output tree, "" for the top
  std::string name;  // as the pages show it
  int parent = -1;
  std::vector<int> folders;         // with the names of their folders below this one
  std::vector<std::size_t> pieces;  // in order of their names
  std::vector<std::string> parts;   // its index pages: index.html, index-2.html, ...
};

// A folder shows at most this many rows on one index page; more are split by name.
constexpr std::size_t kRowsPerPage = 2000;

struct Catalogue {
  std::string title;
  std::vector<Folder> folders;        // folders[0] is the top
  std::vector<Piece> pieces;          // folder by folder, each in order of names
  std::vector<std::string> failures;  // inputs that could not be read: "PATH: reason"
};

// Names at the top of the output tree that the site keeps for itself.
constexpr const char* kPlayerFolder = "_player";
constexpr const char* kAssetFolder = "_site";
constexpr const char* kStateFolder = ".tessera-site";

// Walks the inputs: a folder's contents become the top's, a pack becomes a folder of its
// members, a file a piece at the top. `outdir` itself is left out of every walk.
Catalogue Walk(const std::vector<std::string>& inputs, const std::string& outdir);

// The manifest: one line a piece, keyed by Piece::Key(). `settings` are the drawing choices
// the pictures were made with; a manifest of other settings holds nothing.
using Manifest = std::map<std::string, PieceRecord>;
std::string WriteManifest(const Manifest& manifest, const std::string& settings);
void ReadManifest(const std::string& text, const std::string& settings, Manifest& manifest);

}  // namespace site
