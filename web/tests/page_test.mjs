// The web page in a real browser: the system's chromium, headless, driven through the DevTools
// protocol. What the page shows and writes is compared with the headless host's runs of the
// same key scripts.
//   node web/tests/page_test.mjs SITE_DIR NATIVE_BUILD_DIR GALLERY_DIR
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { PNG } from "pngjs";

import { launchChromium, serve } from "./browser.mjs";

const [siteDir, nativeBuild, galleryDir] = process.argv.slice(2).map((p) => path.resolve(p));
const kWidth = 720;
const kHeight = 400;
const kTypistMs = 60;

// The headless host's run of the same script in a copy of the gallery; its shots by name.
function headlessRun(program, keys, { args = [], directory = null } = {}) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-test-"));
  const cwd = directory ?? path.join(work, "gallery");
  if (directory === null) fs.cpSync(galleryDir, cwd, { recursive: true });
  const shots = [];
  const script = keys.replace(/shot:(\S+)/g, (_, name) => {
    shots.push(name);
    return `shot:${path.join(work, name + ".png")}`;
  });
  try {
    execFileSync(path.join(nativeBuild, "host", program), ["--headless", "--keys", script, ...args],
                 { cwd, stdio: ["ignore", "ignore", "pipe"] });
  } catch (error) {
    // The programs end with their own codes (Ctrl-Break is 255); the shots are what counts.
    if (error.status === null) throw error;
  }
  const result = { work, cwd, shots: {} };
  for (const name of shots) {
    result.shots[name] = PNG.sync.read(fs.readFileSync(path.join(work, name + ".png")));
  }
  return result;
}

function differingPixels(rgba, png) {
  assert.equal(png.width, kWidth);
  assert.equal(png.height, kHeight);
  let differing = 0;
  for (let i = 0; i < kWidth * kHeight; ++i) {
    for (let c = 0; c < 4; ++c) {
      if (rgba[i * 4 + c] !== png.data[i * 4 + c]) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

// The headless host's run of a key script on the same files mounted as drive D:.
function headlessDriveRun(directory, keys) {
  return headlessRun("tessera", keys, { args: ["--drive", `D:=${directory}`, "D:\\"], directory });
}

// Once the page's tessera has run on what was dropped, its canvas is the headless host's
// picture of the same files mounted as drive D:.
async function expectShowsDrive(directory) {
  await page.waitForFunction(() => tesseraPage.launches.length > 0 && tesseraPage.running === "tessera");
  await waitFrames(90);
  const headless = headlessDriveRun(directory, "+60 shot:drive");
  assert.equal(differingPixels(await canvasPixels(), headless.shots.drive), 0);
  fs.rmSync(headless.work, { recursive: true, force: true });
}

let server;
let chromium;
let page;
let baseUrl;
let downloads;

async function openPage(query = "") {
  await page.goto(`${baseUrl}/${query}`);
  await page.waitForFunction(() => window.tesseraPage && tesseraPage.running === "tessera");
  await page.waitForFunction(() => tesseraPage.firstFrameAt !== null);
}

// The bytes of the one download whose name matches, once the browser has written it.
async function downloaded(pattern) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const names = fs.readdirSync(downloads).filter((name) => pattern.test(name));
    if (names.length === 1) return fs.readFileSync(path.join(downloads, names[0]));
    assert.ok(names.length === 0 && Date.now() < deadline, `downloads: ${names.join(", ")}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Lets `count` emulated frames pass on the page, or the program end.
async function waitFrames(count) {
  const start = await page.evaluate(() => tesseraPage.frames);
  await page.waitForFunction((until) => tesseraPage.frames >= until || !tesseraPage.running,
                             { timeout: 60000 }, start + count);
}

// Launches a program with a key script and waits until the script's shots are taken.
async function runScript(options, shotNames) {
  await page.evaluate(() => { tesseraPage.shots = {}; });
  await page.evaluate((o) => tesseraPage.launch(o), options);
  await page.waitForFunction((names) => names.every((name) => tesseraPage.shots[name]),
                             { timeout: 60000 }, shotNames);
  const shots = {};
  for (const name of shotNames) {
    shots[name] = await pageBytes((n) => tesseraPage.shots[n], name);
  }
  return shots;
}

// Bytes the page computes, carried over as base64.
async function pageBytes(compute, argument) {
  const data = await page.evaluate(`(() => {
    const bytes = (${compute})(${JSON.stringify(argument ?? null)});
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    }
    return btoa(text);
  })()`);
  return Buffer.from(data, "base64");
}

function canvasPixels() {
  return pageBytes(() => {
    const canvas = document.getElementById("screen");
    return canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  });
}

// Waits until the canvas shows something other than `before`.
async function waitForChange(before, what) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const now = await canvasPixels();
    if (!now.equals(before)) return now;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`${what} did not change the picture`);
}

before(async () => {
  server = await serve(siteDir);
  baseUrl = `http://127.0.0.1:${server.address().port}`;
  downloads = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-downloads-"));
  chromium = await launchChromium();
  page = await chromium.browser.newPage();
  await page.setViewport({ width: 1600, height: 1000 });
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  page.on("pageerror", (error) => console.error("page error:", error.message));
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) server.close();
  fs.rmSync(downloads, { recursive: true, force: true });
});

describe("the web page", () => {
  test("loads from a static server and shows tessera's first frame", async () => {
    await openPage();
    assert.ok(await page.evaluate(() => tesseraPage.firstFrameAt > 0));
  });

  const scripts = [
    { name: "the browser", program: "tessera", keys: "+30 shot:browser" },
    { name: "a piece opened and scrolled", program: "tessera",
      keys: "+30 Down Down Down +5 Enter +40 shot:opened PgDn +60 shot:scrolled" },
    // The gallery's pack is the third row, a directory; its first piece is DESCENT.ANS.
    { name: "the gallery's pack entered and a member viewed", program: "tessera",
      keys: "+30 Down Down +5 Enter +30 shot:pack Down Down +5 Enter +40 shot:member " +
            "PgDn +60 shot:member-scrolled Esc +30 Up Up Enter +30 shot:left" },
    { name: "a piece named in the address", program: "tessera", art: "NEON.ANS",
      keys: "+60 shot:named Down Down Down +40 shot:named-scrolled" },
  ];
  for (const script of scripts) {
    test(`shows the headless host's frames: ${script.name}`, async () => {
      const names = [...script.keys.matchAll(/shot:(\S+)/g)].map((match) => match[1]);
      const headless = headlessRun(script.program, script.keys,
                                   { args: script.art ? [script.art] : [] });
      const shots = await runScript({ program: script.program, art: script.art ?? "",
                                      keys: script.keys }, names);
      for (const name of names) {
        assert.equal(differingPixels(shots[name], headless.shots[name]), 0, `shot ${name}`);
      }
      fs.rmSync(headless.work, { recursive: true, force: true });
    });
  }

  test("?art=NAME opens that gallery piece", async () => {
    const headless = headlessRun("tessera", "+60 shot:piece", { args: ["NEON.ANS"] });
    await page.goto(`${baseUrl}/?art=NEON.ANS`);
    await page.waitForFunction(() => window.tesseraPage && tesseraPage.running === "tessera");
    // The piece opens directly, and once it has settled the canvas shows the headless frame.
    await waitFrames(90);
    assert.equal(differingPixels(await canvasPixels(), headless.shots.piece), 0);
    fs.rmSync(headless.work, { recursive: true, force: true });
  });

  test("?art=NAME outside the gallery opens the browser", async () => {
    const headless = headlessRun("tessera", "+60 shot:browser");
    await page.goto(`${baseUrl}/?art=..%2Fdrop`);
    await page.waitForFunction(() => window.tesseraPage && tesseraPage.running === "tessera");
    await waitFrames(90);
    assert.equal(differingPixels(await canvasPixels(), headless.shots.browser), 0);
    fs.rmSync(headless.work, { recursive: true, force: true });
  });

  // The libraries compiled into tessera.wasm, by their Debian source packages and licences.
  test("the bar's licences link opens the licences page with the exact sources", async () => {
    await openPage();
    const opened = new Promise((resolve) => {
      chromium.browser.once("targetcreated", (target) => resolve(target.page()));
    });
    await page.click("#licences");
    const licences = await opened;
    await licences.waitForFunction(() => document.readyState === "complete");
    assert.equal(new URL(licences.url()).pathname, "/licences.html");
    const text = await licences.evaluate(() => document.body.innerText);
    await licences.close();
    for (const [source, licence] of [["adplug", "LGPL-2.1"], ["libbinio", "LGPL-2.1"],
                                     ["libarchive", "BSD-2-Clause"], ["zlib", "Zlib"]]) {
      // "adplug 2.3.3+dfsg-2": the package and the version fetched.
      assert.match(text, new RegExp(`\\b${source} \\d[\\w.+~:]*-[\\w.+~]+`), source);
      assert.ok(text.includes(licence), licence);
    }
    for (const words of ["GNU Unifont", "GPL-2.0-or-later", "./build.sh web", "apt-get source"]) {
      assert.ok(text.includes(words), words);
    }
    assert.ok(!text.includes("@"), "a placeholder left in the page");
  });

  test("the Ctrl+Break button breaks the program, as Ctrl+Pause does", async () => {
    await openPage();
    await page.click("#break");
    await page.waitForFunction(() => tesseraPage.launches.length > 0, { timeout: 10000 });
    const ended = await page.evaluate(() => tesseraPage.launches[0]);
    assert.deepEqual(ended, { name: "tessera", code: 255 });
  });

  test("the screenshot button saves the canvas as a PNG", async () => {
    await openPage();
    await waitFrames(60);
    const pixels = await canvasPixels();
    await page.click("#shot");
    const png = PNG.sync.read(await downloaded(/^tessera-\d{8}-\d{6}\.png$/));
    assert.equal(differingPixels(pixels, png), 0);
  });

  test("keys and the wheel move the picture", async () => {
    await openPage();
    await page.focus("#screen");
    let picture = await waitForChange(Buffer.alloc(0), "the first frame");
    await page.keyboard.press("ArrowDown");
    picture = await waitForChange(picture, "a Down key");
    await page.keyboard.press("Enter");
    picture = await waitForChange(picture, "Enter");
    await waitFrames(60);
    picture = await canvasPixels();
    await page.mouse.move(800, 500);
    for (let i = 0; i < 5; ++i) await page.mouse.wheel({ deltaY: 100 });
    picture = await waitForChange(picture, "the wheel");
  });

  test("a dropped file shows in the browser as drive D:", async () => {
    await openPage();
    const dropped = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-drop-"));
    const piece = path.join(dropped, "DROPPED.ANS");
    fs.writeFileSync(piece, "\x1b[0;1;33mdropped onto the page\x1b[0m\r\n");
    const input = await page.$("#files");
    await page.evaluate(() => { tesseraPage.launches = []; });
    await input.uploadFile(piece);
    await expectShowsDrive(dropped);
    fs.rmSync(dropped, { recursive: true, force: true });
  });

  test("a dropped pack shows on drive D: as a directory of its members", async () => {
    await openPage();
    const dropped = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-drop-"));
    const pack = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-pack-"));
    fs.mkdirSync(path.join(pack, "INNER"));
    fs.writeFileSync(path.join(pack, "PACKED.ANS"), "\x1b[0;1;35mpacked in a zip\x1b[0m\r\n");
    fs.writeFileSync(path.join(pack, "INNER", "DEEPER.ANS"), "\x1b[0;1;36mone folder down\r\n");
    execFileSync("zip", ["-q", "-r", path.join(dropped, "PACK.ZIP"), "PACKED.ANS", "INNER"],
                 { cwd: pack });
    const input = await page.$("#files");
    await page.evaluate(() => { tesseraPage.launches = []; });
    await input.uploadFile(path.join(dropped, "PACK.ZIP"));
    await expectShowsDrive(dropped);
    // Inside it: the folder and the member, then the member itself, as the headless host has them.
    const keys = "+30 shot:drive Enter +30 shot:members Down Down +5 Enter +40 shot:member";
    const names = ["drive", "members", "member"];
    const headless = headlessDriveRun(dropped, keys);
    const shots = await runScript({ program: "tessera", dropped: true, keys }, names);
    for (const name of names) {
      assert.equal(differingPixels(shots[name], headless.shots[name]), 0, `shot ${name}`);
    }
    assert.ok(!shots.members.equals(shots.drive), "the pack was entered");
    fs.rmSync(headless.work, { recursive: true, force: true });
    fs.rmSync(dropped, { recursive: true, force: true });
    fs.rmSync(pack, { recursive: true, force: true });
  });

  test("files dropped on the page become drive D:", async () => {
    await openPage();
    const dropped = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-drop-"));
    const pieces = { "FIRST.ANS": "\x1b[1;32mthe first\r\n", "SECOND.ANS": "\x1b[1;36mthe second\r\n" };
    for (const [name, text] of Object.entries(pieces)) fs.writeFileSync(path.join(dropped, name), text);
    await page.evaluate((files) => {
      const transfer = new DataTransfer();
      for (const [name, text] of Object.entries(files)) transfer.items.add(new File([text], name));
      tesseraPage.launches = [];
      document.getElementById("stage").dispatchEvent(
        new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, pieces);
    await expectShowsDrive(dropped);
    fs.rmSync(dropped, { recursive: true, force: true });
  });

  test("the sound graph plays after a key", async () => {
    // A context of its own: the browser lets a site that had the user's keys and clicks before
    // start sound at once.
    const context = await chromium.browser.createBrowserContext();
    const fresh = await context.newPage();
    try {
      await fresh.goto(`${baseUrl}/`);
      await fresh.waitForFunction(() => window.tesseraPage && tesseraPage.running === "tessera");
      await fresh.focus("#screen");
      assert.equal(await fresh.evaluate(() => tesseraPage.sound.running()), false);
      assert.equal(await fresh.evaluate(() => tesseraPage.sound.graphPeak()), 0);
      await fresh.keyboard.press("ArrowDown");
      await fresh.waitForFunction(() => tesseraPage.sound.running(), { timeout: 10000 });
      await fresh.keyboard.press("Enter");
      await fresh.waitForFunction(() => tesseraPage.sound.graphPeak() > 0.001, { timeout: 20000 });
      await fresh.click("#mute");
      await fresh.waitForFunction(() => tesseraPage.sound.graphPeak() === 0, { timeout: 5000 });
    } finally {
      await context.close();
    }
  });

  test("the audio worklet plays the headless host's music; the frame work is reported",
       async () => {
    const context = await chromium.browser.createBrowserContext();
    const fresh = await context.newPage();
    try {
      await fresh.goto(`${baseUrl}/`);
      await fresh.waitForFunction(() => window.tesseraPage && tesseraPage.running === "tessera");
      assert.equal(await fresh.evaluate(() => !!tesseraPage.sound.player &&
                                              tesseraPage.sound.player instanceof AudioWorkletNode),
                   true);
      const rate = await fresh.evaluate(() => tesseraPage.sound.rate());
      await fresh.focus("#screen");
      await fresh.keyboard.press("ArrowDown");
      await fresh.waitForFunction(() => tesseraPage.sound.running(), { timeout: 10000 });
      // Launched again with sound running, tessera's title music plays from its start.
      await fresh.evaluate(() => {
        tesseraPage.sound.startTap();
        tesseraPage.launch({ program: "tessera" });
      });
      await fresh.waitForFunction(() => tesseraPage.sound.graphPeak() > 0.001, { timeout: 20000 });
      const work = [];
      for (let i = 0; i < 120; ++i) {
        await fresh.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
        work.push(await fresh.evaluate(() => tesseraPage.frameWorkMs()));
      }
      const played = Float32Array.from(
        await fresh.evaluate(async () => Array.from(await tesseraPage.sound.stopTap())));
      const mean = work.reduce((sum, v) => sum + v, 0) / work.length;
      console.log(`frame work while the music plays: mean ${mean.toFixed(2)} ms over ${work.length} frames`);

      // The same keys headless, its sound as a WAV at the page's rate.
      const headless = headlessRun("tessera", "+200 Esc +30 Esc +30 Esc",
                                   { args: ["--wav", "heard.wav", "--max-frames", "2000"] });
      const wav = fs.readFileSync(path.join(headless.cwd, "heard.wav"));
      const data = wav.indexOf("data") + 8;
      const expected = new Int16Array(wav.buffer.slice(wav.byteOffset + data,
                                                       wav.byteOffset + wav.length - (wav.length - data) % 2));
      fs.rmSync(headless.work, { recursive: true, force: true });
      // From the music's first loud sample in each (the browser's key clicks are quieter): the
      // same music at the same rate, the two aligned to the sample that fits best.
      assert.equal(rate, 48000);
      const first = (samples, scale) => samples.findIndex((v) => Math.abs(v * scale) > 0.05);
      const playedStart = first(played, 1);
      const expectedStart = first(expected, 1 / 32768);
      assert.ok(playedStart >= 0, "the worklet played nothing");
      assert.ok(expectedStart >= 0, "the headless run was silent");
      const length = Math.min(rate / 2, played.length - playedStart, expected.length - expectedStart);
      assert.ok(length >= rate / 4, `only ${length} samples to compare`);
      let best = 0;
      for (let lag = -64; lag <= 64; ++lag) {
        let product = 0;
        let a2 = 0;
        let b2 = 0;
        for (let i = 64; i < length - 64; ++i) {
          const a = played[playedStart + i];
          const b = expected[expectedStart + i + lag] / 32768;
          product += a * b;
          a2 += a * a;
          b2 += b * b;
        }
        best = Math.max(best, product / Math.sqrt(a2 * b2));
      }
      console.log(`the worklet's music against the headless WAV's: correlation ${best.toFixed(4)}`);
      assert.ok(best > 0.9, `the worklet's sound matches the headless WAV's by ${best.toFixed(3)} only`);
    } finally {
      await context.close();
    }
  });

  test("enlist's form typed on the keyboard gives the headless host's wug.app as a download",
       async () => {
    await openPage();
    const keys = "+200 Enter +100 'Alice' Enter 'Ally' Enter 'Springfield' Enter '555-1234' Enter " +
                 "'ANSI' Enter 'yes' Enter 'a board' Enter +300 Enter Enter Enter Enter Enter Enter " +
                 "Enter +600";
    const directory = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-enlist-"));
    const headless = headlessRun("enlist", keys, { directory });
    const expected = fs.readFileSync(path.join(directory, "wug.app"));
    // The same script, typed: the button starts enlist, the keys come from the keyboard at a
    // typist's pace (the BIOS buffer holds 15 keys; a PC loses what comes faster).
    await page.click("#enlist");
    await page.waitForFunction(() => tesseraPage.running === "enlist");
    await page.focus("#screen");
    for (const [, wait, text, key] of keys.matchAll(/\+(\d+)|'([^']*)'|(\S+)/g)) {
      if (wait) {
        await waitFrames(Number(wait));
      } else if (text !== undefined) {
        await page.keyboard.type(text, { delay: kTypistMs });
      } else {
        await page.keyboard.press(key, { delay: kTypistMs });
      }
    }
    await page.waitForSelector("#download:not([hidden])", { timeout: 60000 });
    await page.click("#download");
    const got = await downloaded(/^wug\.app$/);
    assert.ok(got.equals(expected),
              `wug.app differs from the headless run's:\n${got.toString("latin1")}\n---\n` +
              expected.toString("latin1"));
    fs.rmSync(directory, { recursive: true, force: true });
    fs.rmSync(headless.work, { recursive: true, force: true });
  });

  test("the screen takes the largest whole scale that fits, 4:3 on request, and full screen",
       async () => {
    await openPage();
    // Each size as soon as the page has fitted the screen to its stage.
    const expectSize = (expected) => page.waitForFunction((width, height) => {
      const canvas = document.getElementById("screen");
      return canvas.clientWidth === width && canvas.clientHeight === height;
    }, { timeout: 5000 }, ...expected);
    await expectSize([1440, 800]);
    await page.click("#aspect");
    await expectSize([720, 540]);
    await page.setViewport({ width: 1600, height: 1300 });
    await expectSize([1440, 1080]);
    await page.click("#aspect");
    await expectSize([1440, 800]);
    await page.setViewport({ width: 1600, height: 1000 });
    await expectSize([1440, 800]);
    await page.click("#full");
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.evaluate(() => document.exitFullscreen());
  });
});
