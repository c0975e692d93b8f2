#pragma once
// The site's pages: a folder's index (a grid of thumbnails and a sortable list with the SAUCE
// columns), a piece's page (its picture, its record, the moves to its neighbours and the
// player), and the style sheet and script every page shares.
#include <string>
#include <string_view>

#include "site/catalogue.h"

namespace site {

// Index page `part` of a folder.
std::string IndexPage(const Catalogue& catalogue, int folder, std::size_t part);
// A piece's page; `player` when the site has the web player to offer "play".
std::string PiecePage(const Catalogue& catalogue, std::size_t piece, bool player);

extern const std::string_view kSiteCss;
extern const std::string_view kSiteJs;

}  // namespace site
