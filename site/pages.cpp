/*
 * Builds the HTML of a site's two kinds of page as strings: a folder's index, split into parts of
 * kRowsPerPage entries, and the page of a single piece. Both start with Head and Crumbs and finish
 * with Tail, and they read the catalogue without changing it, so its folders, parts, positions and
 * records must be filled in beforehand. Links are relative, made by climbing from the page's
 * folder with "../". Entries are numbered with a folder's subfolders first and its pieces after
 * them, and every step from an entry to its index part relies on that numbering. The ids, classes
 * and data attributes written here are what the shared style sheet and script look for.
 */
#include "site/pages.h"

#include <algorithm>

namespace site {
namespace {

// How many folders down from the top a folder of the output tree is.
std::size_t Depth(const std::string& path) {
  // The top is 0, "a" is 1 and "a/b", with one slash, is 2.
  return path.empty() ? 0 : std::size_t(std::count(path.begin(), path.end(), '/')) + 1;
}

std::string Up(std::size_t levels) {
  std::string up;
  for (std::size_t i = 0; i < levels; ++i) up += "../";
  return up;
}

// The link from a page of folder `from` to the top of the tree.
std::string ToTop(const Folder& from) {
  // Empty for the top folder, so links there begin directly with the asset or player folder's
  // name.
  return Up(Depth(from.path));
}

// The index page of a folder that holds its entry number `row` (folders first, then pieces).
const std::string& PartOf(const Folder& folder, std::size_t row) {
  // Row 1999 is in part 0 and row 2000 in part 1. The limit keeps a row past the last part on that
  // part; `parts` must hold at least one name.
  return folder.parts[std::min(row / kRowsPerPage, folder.parts.size() - 1)];
}

// The part of its parent that lists a folder.
const std::string& PartListing(const Catalogue& catalogue, int child) {
  const Folder& parent =
      catalogue.folders[std::size_t(catalogue.folders[std::size_t(child)].parent)];
  // A folder's place among its parent's folders is also its entry number, since folders come
  // before pieces. The top has no parent, so callers must not pass it.
  const auto at = std::find(parent.folders.begin(), parent.folders.end(), child);
  return PartOf(parent, std::size_t(at - parent.folders.begin()));
}

std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes the title raw and escapes it here. `top` is only repeated "../", which needs no encoding.
// The empty data: icon keeps browsers from asking the server for a favicon.
std::string Head(const std::string& title, const std::string& top) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         EscapeHtml(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + top + kAssetFolder +
         "/site.css\">\n<link rel=\"icon\" href=\"data:,\">\n</head>\n";
}

// The script comes last in the body because it looks up its elements as soon as it runs.
std::string Tail(const std::string& top) {
  return "<script src=\"" + top + kAssetFolder + "/site.js\"></script>\n</body>\n</html>\n";
}

// The trail of folders from the top to `folder`, each a link to its index but the last when
// `linkLast` is false.
std::string Crumbs(const Catalogue& catalogue, int folder, bool linkLast) {
  std::vector<int> chain;
  // Climbs until the top's parent of -1, so the chain is built from the innermost folder outwards
  // and then reversed.
  for (int at = folder; at >= 0; at = catalogue.folders[std::size_t(at)].parent)
    chain.push_back(at);
  std::reverse(chain.begin(), chain.end());
  const std::size_t depth = chain.size() - 1;
  std::string html = "<nav class=\"crumbs\">";
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const Folder& at = catalogue.folders[std::size_t(chain[i])];
    const std::string name = EscapeHtml(i == 0 ? catalogue.title : at.name);
    if (i > 0) html += " / ";
    if (i + 1 == chain.size() && !linkLast) {
      html += "<span>" + name + "</span>";
    } else {
      // A folder in the trail opens at the part that lists the next folder down, not always at its
      // first part; the innermost one has no next and opens at its first.
      const std::string part =
          i + 1 < chain.size() ? PartListing(catalogue, chain[i + 1]) : at.parts.front();
      // From a page in "a/b" the chain has three entries and depth is 2, so the top is reached by
      // "../../", "a" by "../" and "a/b" by no climb at all.
      html += "<a href=\"" + Up(depth - i) + EncodePath(part) + "\">" + name + "</a>";
    }
  }
  return html + "</nav>\n";
}

std::string SizeText(uint64_t size) {
  // Exact below 10240 bytes, then rounded to the nearest KiB: 10751 gives 10 KiB and 10752 gives
  // 11 KiB.
  return size < 10240 ? std::to_string(size) + " B" : std::to_string((size + 512) / 1024) + " KiB";
}

std::string Format(const Piece& piece) {
  return piece.record.sauce.format.empty() ? FormatOfName(piece.name) : piece.record.sauce.format;
}

std::string Dots(const SauceText& sauce) {
  // Zero becomes empty text, which leaves a blank cell in the table and no row on the piece's
  // page.
  return sauce.dots == 0 ? std::string() : std::to_string(sauce.dots);
}

std::string Cell(const std::string& text, const std::string& sort = std::string()) {
  // Escapes both arguments, so they must be passed raw. `sort` is given when the shown text would
  // order wrongly; the script then reads data-sort instead.
  return (sort.empty() ? std::string("<td>") : "<td data-sort=\"" + EscapeHtml(sort) + "\">") +
         EscapeHtml(text) + "</td>";
}

// The labels of an index's parts: the first letters of their first and last names.
std::string PartLabel(const Catalogue& catalogue, const Folder& folder, std::size_t part) {
  const std::size_t rows = folder.folders.size() + folder.pieces.size();
  const std::size_t first = part * kRowsPerPage;
  // With 4500 entries, part 2 runs from 4000 to min(4500, 6000) - 1 = 4499. The part must hold at
  // least one entry, or the subtraction would go below its start or wrap round.
  const std::size_t last = std::min(rows, first + kRowsPerPage) - 1;
  const auto name = [&](std::size_t row) {
    const std::string& text =
        row < folder.folders.size()
            ? catalogue.folders[std::size_t(folder.folders[row])].name
            : catalogue.pieces[folder.pieces[row - folder.folders.size()]].name;
    // The whole first character, however many bytes of UTF-8 it takes.
    std::size_t end = 1;
    while (end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80) ++end;
    return text.substr(0, end);
  };
  // Not yet escaped: a name may begin with a character such as "<", so the caller escapes the
  // label.
  return name(first) + "–" + name(last);
}

}  // namespace

// `part` counts from 0 and picks which slice of the folder's entries this page shows.
std::string IndexPage(const Catalogue& catalogue, int index, std::size_t part) {
  const Folder& folder = catalogue.folders[std::size_t(index)];
  const std::string top = ToTop(folder);
  const std::string title = index == 0 ? catalogue.title : folder.name;
  std::string html =
      Head(title, top) + "<body class=\"index\">\n<header>\n" + Crumbs(catalogue, index, false);
  // Hidden from readers, this link is what the script follows on Escape. It leads to the parent's
  // part that lists this folder.
  if (index > 0) {
    html +=
        "<a id=\"up\" hidden href=\"../" + EncodePath(PartListing(catalogue, index)) + "\"></a>\n";
  }
  html +=
      "<span class=\"views\"><button type=\"button\" data-view=\"grid\">grid</button>"
      "<button type=\"button\" data-view=\"list\">list</button></span>\n";
  if (folder.parts.size() > 1) {
    html += "<nav class=\"parts\">";
    for (std::size_t p = 0; p < folder.parts.size(); ++p) {
      const std::string label = EscapeHtml(PartLabel(catalogue, folder, p));
      html += p == part ? "<span>" + label + "</span>"
                        : "<a href=\"" + EncodePath(folder.parts[p]) + "\">" + label + "</a>";
    }
    html += "</nav>\n";
  }
  html += "</header>\n<main>\n";

  const std::size_t rows = folder.folders.size() + folder.pieces.size();
  const std::size_t first = part * kRowsPerPage;
  const std::size_t last = std::min(rows, first + kRowsPerPage);
  // Grid and table are filled in the same loop, so they show the same entries in the same order,
  // and switching views needs no new page.
  std::string grid = "<section id=\"grid\">\n";
  std::string list =
      "<table id=\"list\">\n<thead><tr><th>name</th><th>title</th><th>author</th><th>group</th>"
      "<th>date</th><th>size</th><th>format</th><th>iCE</th><th>dots</th></tr></thead>\n<tbody>\n";
  for (std::size_t row = first; row < last; ++row) {
    if (row < folder.folders.size()) {
      const Folder& sub = catalogue.folders[std::size_t(folder.folders[row])];
      // `path` counts from the top of the tree, while the link starts in this folder, so only its
      // last component is used.
      const std::string link = EncodePath(LastComponent(sub.path)) + "/index.html";
      const std::string name = EscapeHtml(sub.name);
      grid += "<a class=\"folder\" href=\"" + link + "\"><span class=\"box\"></span><span>" + name +
              "/</span></a>\n";
      // The size key of -1 puts folders before all pieces when sizes rise, and the name key leaves
      // out the slash that is shown.
      list += "<tr class=\"folder\"><td data-sort=\"" + name + "\"><a href=\"" + link + "\">" +
              name +
              "/</a></td><td></td><td></td><td></td><td></td><td data-sort=\"-1\"></td>"
              "<td>folder</td><td></td><td></td></tr>\n";
      continue;
    }
    // Entries past the subfolders are pieces, so the folder count is taken off to index them.
    const Piece& piece = catalogue.pieces[folder.pieces[row - folder.folders.size()]];
    const PieceRecord& record = piece.record;
    const std::string link = EncodePath(piece.base) + ".html";
    const std::string name = EscapeHtml(piece.name);
    const std::string caption =
        EscapeHtml(record.sauce.title.empty() ? piece.name : record.sauce.title);
    grid += "<a class=\"piece\" href=\"" + link + "\" title=\"" + name + "\">";
    // A piece that could not be drawn gets an empty box in place of a thumbnail.
    if (record.error.empty()) {
      grid += "<img loading=\"lazy\" src=\"" + EncodePath(piece.base) + ".t.png\" width=\"" +
              std::to_string(record.thumbWidth) + "\" height=\"" +
              std::to_string(record.thumbHeight) + "\" alt=\"\">";
    } else {
      grid += "<span class=\"box\"></span>";
    }
    grid += "<span>" + caption + "</span></a>\n";
    const SauceText& sauce = record.sauce;
    list += "<tr><td data-sort=\"" + name + "\"><a href=\"" + link + "\">" + name + "</a></td>" +
            Cell(sauce.title) + Cell(sauce.author) + Cell(sauce.group) + Cell(sauce.date) +
            Cell(SizeText(piece.size), std::to_string(piece.size)) + Cell(Format(piece)) +
            Cell(sauce.ice ? "iCE" : "") + Cell(Dots(sauce)) + "</tr>\n";
  }
  if (rows == 0) grid += "<p>Nothing here.</p>\n";
  html += grid + "</section>\n" + list + "</tbody>\n</table>\n</main>\n" + Tail(top);
  return html;
}

std::string PiecePage(const Catalogue& catalogue, std::size_t index, bool player) {
  const Piece& piece = catalogue.pieces[index];
  const PieceRecord& record = piece.record;
  const SauceText& sauce = record.sauce;
  const int folderIndex = piece.folderIndex;
  const Folder& folder = catalogue.folders[std::size_t(folderIndex)];
  // The piece's index within its own folder, so its neighbours are the entries just before and
  // after it; it must agree with folder.pieces.
  const std::size_t at = piece.position;
  const std::string top = ToTop(folder);
  const std::string file = EncodePath(piece.base);

  std::string html = Head(piece.name + (sauce.title.empty() ? "" : " — " + sauce.title), top) +
                     "<body class=\"piece\">\n<header>\n" + Crumbs(catalogue, folderIndex, true) +
                     "<nav class=\"moves\">";
  // `label` goes in as it is and must already be escaped. The link needs no folder, since both
  // pieces are in the same one.
  const auto move = [&](std::size_t to, const char* id, const std::string& label) {
    const Piece& other = catalogue.pieces[folder.pieces[to]];
    html += std::string("<a id=\"") + id + "\" rel=\"" + id + "\" href=\"" +
            EncodePath(other.base) + ".html\">" + label + "</a>";
  };
  // The first piece gets no such link, and the script then leaves the Left key alone.
  if (at > 0) move(at - 1, "prev", "← " + EscapeHtml(catalogue.pieces[folder.pieces[at - 1]].name));
  // Back to the part that lists this piece: with 3 subfolders and position 1998 the entry is 2001,
  // which is in the second part.
  html += "<a id=\"up\" href=\"" + EncodePath(PartOf(folder, folder.folders.size() + at)) +
          "\">folder</a>";
  if (at + 1 < folder.pieces.size()) {
    move(at + 1, "next", EscapeHtml(catalogue.pieces[folder.pieces[at + 1]].name) + " →");
  }
  if (player) {
    // The player's page takes the piece's address relative to itself.
    const std::string piecePath =
        "../" + (piece.folder.empty() ? "" : piece.folder + "/") + piece.base;
    // Encoded twice because the path is an address inside a query value: decoding the value once
    // still leaves an encoded path. For folder "a/b" the path starts as "../a/b/", since the
    // player's folder lies directly under the top.
    html += "<a id=\"play\" href=\"" + top + kPlayerFolder +
            "/index.html?play=" + EncodePath(EncodePath(piecePath)) + "\">play</a>";
  }
  html += "<a id=\"file\" href=\"" + file + "\" download>file</a></nav>\n</header>\n<main>\n";
  html += "<div id=\"stage\">";
  if (record.error.empty()) {
    html += "<img id=\"picture\" src=\"" + file + ".png\" width=\"" +
            std::to_string(record.pictureWidth) + "\" height=\"" +
            std::to_string(record.pictureHeight) + "\" alt=\"" + EscapeHtml(piece.name) + "\">";
  } else {
    html += "<p class=\"failed\">Not drawn: " + EscapeHtml(record.error) + "</p>";
  }
  html += "</div>\n<section class=\"sauce\">\n<h1>" +
          EscapeHtml(sauce.title.empty() ? piece.name : sauce.title) + "</h1>\n<dl>\n";
  // An empty value writes neither term nor description, so callers can pass fields without
  // checking them.
  const auto item = [&](const char* term, const std::string& value) {
    if (!value.empty())
      html += std::string("<dt>") + term + "</dt><dd>" + EscapeHtml(value) + "</dd>\n";
  };
  item("file", piece.name);
  item("author", sauce.author);
  item("group", sauce.group);
  item("date", sauce.date);
  item("size", SizeText(piece.size));
  item("format", Format(piece));
  if (sauce.width != 0) {
    item("size in cells", std::to_string(sauce.width) + " × " + std::to_string(sauce.height));
  }
  // Without a SAUCE record the answer is unknown rather than "no", so the row is left out and
  // "SAUCE: none" is shown below instead.
  item("iCE colours", sauce.present ? (sauce.ice ? "yes" : "no") : "");
  item("dots a cell", Dots(sauce));
  item("font", sauce.font);
  if (!sauce.present) item("SAUCE", "none");
  html += "</dl>\n";
  if (!sauce.comments.empty()) {
    html += "<pre class=\"comments\">";
    for (const std::string& line : sauce.comments) html += EscapeHtml(line) + "\n";
    html += "</pre>\n";
  }
  html += "</section>\n</main>\n" + Tail(top);
  return html;
}

}  // namespace site
