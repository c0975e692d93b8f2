// The site `tessera --site` makes, in the system's chromium: served from a subfolder of a
// static server, its index, its list, a piece's page, the keys between pages, and "play",
// whose player shows what the headless host shows of the same piece.
//   node web/tests/site_test.mjs PLAYER_DIR NATIVE_BUILD_DIR GALLERY_DIR
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { PNG } from "pngjs";

import { launchChromium, serve } from "./browser.mjs";

const [playerDir, nativeBuild, galleryDir] = process.argv.slice(2).map((p) => path.resolve(p));
const tessera = path.join(nativeBuild, "host", "tessera");
const kWidth = 720;
const kHeight = 400;

let work;
let server;
let chromium;
let page;
let siteUrl;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), "web-site-test-"));
  // The site one folder down, as on any site that serves more than it.
  execFileSync(tessera, ["--site", "--player", playerDir, path.join(work, "art"), galleryDir],
               { stdio: ["ignore", "ignore", "pipe"] });
  server = await serve(work);
  siteUrl = `http://127.0.0.1:${server.address().port}/art`;
  chromium = await launchChromium();
  page = await chromium.browser.newPage();
  await page.setViewport({ width: 1600, height: 1000 });
  page.on("pageerror", (error) => console.error("page error:", error.message));
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// The pieces a folder of the gallery holds, by their names.
function piecesIn(folder) {
  return fs.readdirSync(folder, { withFileTypes: true })
    .filter((entry) => entry.isFile() && !/\.zip$/i.test(entry.name)).map((entry) => entry.name).sort();
}

// The headless host's screens of a piece opened on drive D:, one for each frame from `first`
// to `last`.
function headlessShots(piece, first, last) {
  const drive = fs.mkdtempSync(path.join(os.tmpdir(), "web-site-drive-"));
  fs.copyFileSync(path.join(galleryDir, piece), path.join(drive, piece));
  let keys = `+${first}`;
  for (let frame = first; frame <= last; ++frame) keys += ` shot:${path.join(drive, `${frame}.png`)} +1`;
  try {
    execFileSync(tessera, ["--headless", "--keys", keys, "--drive", `D:=${drive}`, `D:\\${piece}`],
                 { cwd: drive, stdio: ["ignore", "ignore", "pipe"] });
  } catch (error) {
    if (error.status === null) throw error;
  }
  const shots = [];
  for (let frame = first; frame <= last; ++frame) {
    shots.push(PNG.sync.read(fs.readFileSync(path.join(drive, `${frame}.png`))));
  }
  fs.rmSync(drive, { recursive: true, force: true });
  return shots;
}

describe("the site", () => {
  test("the index shows a thumbnail of every piece, each loaded", async () => {
    await page.goto(`${siteUrl}/index.html`);
    const names = await page.$$eval("#grid a.piece", (links) => links.map((link) => link.title));
    assert.deepEqual(names, piecesIn(galleryDir));
    // Lazy: the browser loads what the window shows, and the window shows them all.
    await page.waitForFunction(() => [...document.querySelectorAll("#grid img")]
      .every((img) => img.complete && img.naturalWidth > 0), { timeout: 10000 });
    assert.equal(await page.$$eval("#grid img", (imgs) => imgs.filter((i) => i.loading === "lazy").length),
                 names.length);
    assert.equal(await page.$eval("#list", (list) => getComputedStyle(list).display), "none");
  });

  test("the list sorts by author, both ways", async () => {
    await page.goto(`${siteUrl}/index.html`);
    await page.click("[data-view=list]");
    assert.equal(await page.$eval("#grid", (grid) => getComputedStyle(grid).display), "none");
    const authors = () => page.$$eval("#list tbody tr:not(.folder)", (rows) => rows.map((row) => row.cells[2].textContent));
    const heading = (await page.$$("#list th"))[2];
    await heading.click();
    const rising = await authors();
    const known = rising.filter((author) => author !== "");
    assert.ok(known.length >= 2, rising.join());
    assert.deepEqual(known, [...known].sort((a, b) => a.localeCompare(b, undefined, { sensitivity: "base" })));
    assert.deepEqual(rising.slice(known.length), rising.filter((author) => author === ""));
    await heading.click();
    const falling = (await authors()).filter((author) => author !== "");
    assert.deepEqual(falling, [...known].reverse());
    await page.click("[data-view=grid]");
  });

  test("a piece's page shows its picture, and the keys move between pages", async () => {
    await page.goto(`${siteUrl}/NEON.ANS.html`);
    await page.waitForFunction(() => document.getElementById("picture").complete);
    const picture = await page.$eval("#picture", (img) => [img.naturalWidth, img.naturalHeight]);
    assert.deepEqual(picture, [PNG.sync.read(fs.readFileSync(path.join(work, "art", "NEON.ANS.png"))).width,
                               PNG.sync.read(fs.readFileSync(path.join(work, "art", "NEON.ANS.png"))).height]);
    const pieces = piecesIn(galleryDir);
    const at = pieces.indexOf("NEON.ANS");
    for (const [key, expected] of [["ArrowRight", `${pieces[at + 1]}.html`], ["ArrowLeft", "NEON.ANS.html"],
                                   ["ArrowLeft", `${pieces[at - 1]}.html`], ["Escape", "index.html"]]) {
      await Promise.all([page.waitForNavigation(), page.keyboard.press(key)]);
      assert.equal(decodeURIComponent(new URL(page.url()).pathname), `/art/${expected}`, key);
    }
  });

  test("play starts the player on the piece, as the headless host shows it", async () => {
    await page.goto(`${siteUrl}/NEON.ANS.html`);
    assert.equal(await page.$("#player"), null);
    await page.click("#play");
    const frame = await (await page.waitForSelector("#player")).contentFrame();
    await frame.waitForFunction(() => window.tesseraPage && tesseraPage.running === "tessera" &&
                                      tesseraPage.firstFrameAt !== null, { timeout: 60000 });
    const start = await frame.evaluate(() => tesseraPage.frames);
    await frame.waitForFunction((until) => tesseraPage.frames >= until, { timeout: 60000 }, start + 90);
    // The player runs on while the canvas is read: the frames around the reading, one of
    // which it shows (the piece's blinking text tells them apart).
    const before = await frame.evaluate(() => tesseraPage.frames);
    const pixels = Buffer.from(await frame.evaluate(() => {
      const canvas = document.getElementById("screen");
      const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let text = "";
      for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
      return btoa(text);
    }), "base64");
    const after = await frame.evaluate(() => tesseraPage.frames);
    const shots = headlessShots("NEON.ANS", Math.max(1, before - 2), after + 2);
    const fewest = Math.min(...shots.map((shot) => {
      assert.equal(shot.width, kWidth);
      assert.equal(shot.height, kHeight);
      let differing = 0;
      for (let i = 0; i < kWidth * kHeight * 4; ++i) if (pixels[i] !== shot.data[i]) ++differing;
      return differing;
    }));
    assert.equal(fewest, 0);
  });
});
