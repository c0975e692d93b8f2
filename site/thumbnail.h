#pragma once
// Thumbnails: the top of a piece's picture, a screen's worth at 4:3, scaled down to about the
// width of a grid cell.
#include <string>

namespace site {

constexpr int kThumbnailWidth = 180;

struct Thumbnail {
  std::string png;
  int width = 0;
  int height = 0;
  int pictureWidth = 0;  // of the whole picture it was made from
  int pictureHeight = 0;
};

// Made from the PNG at `path`, reading only the rows it needs. False with the reason.
bool MakeThumbnail(const std::string& path, Thumbnail& thumbnail, std::string& error);

}  // namespace site
