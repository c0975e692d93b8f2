// Measures the web page in headless chromium: the size of what a visitor downloads (every file
// the page fetches, as the browser received it), the time from navigation to the first frame, and the page thread's work for
// one emulated frame (program, renderer) and for one block of sound.
//   node web/bench/page_bench.mjs SITE_DIR
import path from "node:path";
import zlib from "node:zlib";

import { launchChromium, serve } from "../tests/browser.mjs";

const siteDir = path.resolve(process.argv[2] ?? "build-web/site");
const kLoads = 5;
const kFrames = 600;

// Every file a first visit downloads, with its size raw and compressed as a server could send it.
async function sizes(browser, url) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  const bodies = [];
  page.on("response", (response) => {
    if (response.status() === 200) bodies.push(response.buffer().then((bytes) => [response.url(), bytes]));
  });
  await page.goto(url);
  await page.waitForFunction(() => window.tesseraPage && tesseraPage.firstFrameAt !== null);
  await page.close();
  let raw = 0;
  let gzip = 0;
  let brotli = 0;
  const names = [];
  for (const [address, bytes] of await Promise.all(bodies)) {
    names.push(path.basename(new URL(address).pathname) || "/");
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
    brotli += zlib.brotliCompressSync(bytes).length;
  }
  return { raw, gzip, brotli, names: names.sort() };
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mean = sorted.reduce((sum, v) => sum + v, 0) / sorted.length;
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `mean ${mean.toFixed(2)} ms, median ${at(0.5).toFixed(2)}, p95 ${at(0.95).toFixed(2)}, ` +
         `max ${sorted[sorted.length - 1].toFixed(2)} (${sorted.length} samples)`;
}

// The page thread's work per emulated frame while `drive` runs, sampled at each display frame.
async function frameWork(page, drive) {
  await page.evaluate((frames) => {
    window.benchWork = [];
    const sample = () => {
      const work = Module._web_frame_work_ms();
      if (work > 0) window.benchWork.push(work);
      if (window.benchWork.length < frames) requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
  }, kFrames);
  await drive();
  await page.waitForFunction((frames) => window.benchWork.length >= frames,
                             { timeout: 120000 }, kFrames);
  return page.evaluate(() => window.benchWork);
}

const server = await serve(siteDir);
const url = `http://127.0.0.1:${server.address().port}/`;
const chromium = await launchChromium();
try {
  const size = await sizes(chromium.browser, url);
  console.log(`download (${size.names.join(", ")}): ${size.raw} bytes, ${size.gzip} gzip -9, ` +
              `${size.brotli} brotli`);

  const firstFrames = [];
  for (let i = 0; i < kLoads; ++i) {
    const page = await chromium.browser.newPage();
    await page.setCacheEnabled(false);
    await page.goto(url);
    await page.waitForFunction(() => window.tesseraPage && tesseraPage.firstFrameAt !== null);
    firstFrames.push(await page.evaluate(() => tesseraPage.firstFrameAt));
    await page.close();
  }
  console.log(`first frame after navigation, uncached: ${summary(firstFrames)}`);

  const page = await chromium.browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.tesseraPage && tesseraPage.running === "tessera");
  await page.focus("#screen");
  console.log(`frame work, tessera's browser: ${summary(await frameWork(page, async () => {}))}`);

  // The largest piece scrolled: the scroller, the renderer and the music at once.
  await page.evaluate(() => {
    window.benchSound = [];
    const fill = tesseraPage.sound.fill.bind(tesseraPage.sound);
    tesseraPage.sound.fill = (out) => {
      const start = performance.now();
      fill(out);
      window.benchSound.push(performance.now() - start);
    };
    tesseraPage.launch({ program: "tessera", art: "TOWER.ANS" });
  });
  await page.keyboard.press("Space");  // lets sound start
  const scrolling = await frameWork(page, async () => {
    for (let i = 0; i < 40; ++i) {
      await page.keyboard.press(i % 20 < 10 ? "PageDown" : "PageUp");
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  });
  console.log(`frame work, a piece scrolled: ${summary(scrolling)}`);
  const sound = await page.evaluate(() => window.benchSound);
  if (sound.length > 0) {
    console.log(`sound block (2048 samples, about 43 ms) rendered in: ${summary(sound)}`);
  }
} finally {
  await chromium.close();
  server.close();
}
