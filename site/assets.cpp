// The style sheet and the script every page of a site shares, written once into its _site/.
#include "site/pages.h"

namespace site {

// The script and this sheet agree on two marks on the html element: the js class and the data-view
// value. Without script neither is set, so the view buttons stay hidden by html:not(.js) and both
// the grid and the table are shown. With script, one of the paired data-view rules hides the view
// not chosen, so dropping html.js or renaming a view value here must be matched in kSiteJs and in
// IndexPage. The arrows after a heading follow aria-sort, which the sorting code sets. The 190px
// cell leaves room for pictures shown 180px wide.
const std::string_view kSiteCss = R"css(/* The site's pages: dark as the art's own background. */
:root { color-scheme: dark; --text: #ccc; --dim: #888; --link: #5ff; --cell: 190px; }
body { margin: 0; background: #000; color: var(--text); font: 15px/1.4 system-ui, sans-serif; }
a { color: var(--link); text-decoration: none; }
a:hover, a:focus-visible { text-decoration: underline; }
header { position: sticky; top: 0; z-index: 1; display: flex; flex-wrap: wrap; gap: 0.4em 1.2em;
  align-items: center; padding: 0.5em 1em; background: #111; border-bottom: 1px solid #333; }
.crumbs { font-weight: 600; }
.views button { background: #222; color: var(--text); border: 1px solid #444; padding: 0.2em 0.8em;
  cursor: pointer; }
.views button[aria-pressed="true"] { background: #055; border-color: #0aa; }
html:not(.js) .views { display: none; }
.parts { display: flex; flex-wrap: wrap; gap: 0.3em 0.8em; }
.parts span { color: var(--dim); }
main { padding: 1em; }
#grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(var(--cell), 1fr));
  gap: 1em; }
#grid a { display: flex; flex-direction: column; gap: 0.3em; color: var(--text); }
#grid img, #grid .box { width: 180px; max-width: 100%; height: auto; background: #111; }
#grid .box { aspect-ratio: 4 / 3; border: 1px dashed #444; box-sizing: border-box; }
#grid .folder .box { border: 1px solid #0aa; background: #022; }
#grid span:last-child { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
html.js[data-view="grid"] #list, html.js[data-view="list"] #grid { display: none; }
#list { border-collapse: collapse; margin-top: 1em; }
#list th { text-align: left; cursor: pointer; user-select: none; color: var(--link);
  border-bottom: 1px solid #444; padding: 0.2em 0.8em 0.2em 0; }
#list th[aria-sort="ascending"]::after { content: " ▲"; }
#list th[aria-sort="descending"]::after { content: " ▼"; }
#list td { padding: 0.1em 0.8em 0.1em 0; border-bottom: 1px solid #1a1a1a; }
.moves { display: flex; flex-wrap: wrap; gap: 0.4em 1.2em; }
#play { font-weight: 700; }
.piece main { display: flex; flex-wrap: wrap; gap: 1.5em; align-items: flex-start; }
#stage img { display: block; max-width: 100%; height: auto; image-rendering: pixelated; }
#stage.playing { flex: 1 1 100%; }
#stage iframe { width: 100%; height: 85vh; border: 0; background: #000; }
.sauce h1 { font-size: 1.3em; margin: 0 0 0.5em; }
.sauce dl { display: grid; grid-template-columns: auto auto; gap: 0.2em 1em; margin: 0; }
.sauce dt { color: var(--dim); }
.sauce dd { margin: 0; }
.comments { white-space: pre-wrap; color: var(--text); border-left: 2px solid #333;
  padding-left: 0.8em; }
.failed { color: #f55; }
)css";

// The list of buttons must be gathered before setView runs, because setView puts data-view on the
// html element too and a later query would pick that up as a button. An address ending in #list
// wins over the stored view. Sorting compares as numbers only when both values are numbers: 9000
// and 10240 bytes show as "9000 B" and "10 KiB", and data-sort keeps them in the right order.
// Appending the sorted rows moves the existing ones. Keys with a modifier are left to the browser,
// and a key whose link is absent does nothing.
const std::string_view kSiteJs =
    R"js(// The site's pages: a folder's grid and list views and the list's sorting; on a piece's page
// the keys (Left and Right between pieces, Esc up to the folder) and the player, loaded
// only when "play" is asked for.
"use strict";
(() => {
  const root = document.documentElement;
  root.classList.add("js");
  const kViewKey = "tessera-site-view";

  const buttons = document.querySelectorAll("[data-view]");
  const setView = (view) => {
    root.dataset.view = view;
    for (const button of buttons) button.setAttribute("aria-pressed", String(button.dataset.view === view));
    try { localStorage.setItem(kViewKey, view); } catch (error) { /* private windows */ }
  };
  if (buttons.length > 0) {
    let stored = null;
    try { stored = localStorage.getItem(kViewKey); } catch (error) { /* private windows */ }
    setView(location.hash === "#list" ? "list" : stored === "list" ? "list" : "grid");
    for (const button of buttons) button.addEventListener("click", () => setView(button.dataset.view));
  }

  // A column's values: data-sort where the shown text is not what orders them (sizes).
  const value = (row, column) => {
    const cell = row.cells[column];
    return cell.dataset.sort !== undefined ? cell.dataset.sort : cell.textContent;
  };
  const order = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
  for (const heading of document.querySelectorAll("#list th")) {
    heading.addEventListener("click", () => {
      const column = heading.cellIndex;
      const rising = heading.getAttribute("aria-sort") !== "ascending";
      for (const other of heading.parentNode.children) other.removeAttribute("aria-sort");
      heading.setAttribute("aria-sort", rising ? "ascending" : "descending");
      const body = heading.closest("table").tBodies[0];
      const rows = [...body.rows];
      const number = (text) => text !== "" && !Number.isNaN(Number(text));
      rows.sort((a, b) => {
        const x = value(a, column);
        const y = value(b, column);
        // Empty cells last whichever way the column runs.
        if ((x === "") !== (y === "")) return x === "" ? 1 : -1;
        const by = number(x) && number(y) ? Number(x) - Number(y) : order.compare(x, y);
        return rising ? by : -by;
      });
      body.append(...rows);
    });
  }

  document.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const ids = { ArrowLeft: "prev", ArrowRight: "next", Escape: "up" };
    const link = ids[event.key] && document.getElementById(ids[event.key]);
    if (!link) return;
    event.preventDefault();
    location.href = link.href;
  });

  const play = document.getElementById("play");
  if (play) {
    play.addEventListener("click", (event) => {
      event.preventDefault();
      const stage = document.getElementById("stage");
      const frame = document.createElement("iframe");
      frame.id = "player";
      frame.title = "the player";
      frame.allow = "autoplay; fullscreen";
      frame.src = play.href;
      stage.replaceChildren(frame);
      stage.classList.add("playing");
      frame.addEventListener("load", () => frame.focus());
    });
  }
})();
)js";

}  // namespace site
