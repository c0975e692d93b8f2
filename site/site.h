#pragma once
// `tessera --site OUTDIR INPUTS...`: the inputs as a folder of static web pages. Every folder
// and pack has an index (a grid of thumbnails and a sortable list of SAUCE columns), every
// piece its picture as --render draws it and a page with its record, its neighbours and a
// "play" view in the web player, which is copied once into the site.
#include <string>
#include <vector>

namespace site {

// The whole command; returns the process's exit status.
int RunSite(const std::string& programName, const std::vector<std::string>& args);

// The names of --site's options, as --site --help lists them.
std::vector<std::string> SiteOptionNames();

}  // namespace site
