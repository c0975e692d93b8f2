// What the page's tests and its benchmark share: a static server and the system's chromium,
// headless, driven through the DevTools protocol.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

import puppeteer from "puppeteer-core";

const kChromium = "/usr/bin/chromium";

// Any static server does; this one sends files as they are, with no special headers.
export function serve(root) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                  ".wasm": "application/wasm" };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://page").pathname);
    const file = path.join(root, path.normalize(name === "/" ? "/index.html" : name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Chromium with a fresh profile, never a downloaded browser; close() removes the profile.
export async function launchChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "web-page-profile-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                `--user-data-dir=${profile}`,
                // As a desktop browser: sound only after the user's key or click on the page.
                "--autoplay-policy=document-user-activation-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: kChromium, headless: false, args,
                                           ignoreDefaultArgs: ["--user-data-dir"] });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}
