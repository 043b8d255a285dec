// site.mjs: the built page on a static server of our own, and Chromium as
// the machine has it (never a download), for the test and the screenshot.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import puppeteer from "puppeteer-core";

const types = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript",
                ".css": "text/css", ".wasm": "application/wasm" };

// Serves the files under `site` on a free port of 127.0.0.1; resolves to
// the server and the page's address.
export async function serve(site) {
  const server = http.createServer((req, res) => {
    const file = path.join(site, decodeURIComponent(new URL(req.url, "http://x").pathname));
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return { server, address: `http://127.0.0.1:${server.address().port}/index.html` };
}

export const launch = (...args) => puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  // Chromium refuses to start as root with its sandbox on.
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-sync",
         "--disable-background-networking", "--disable-component-update",
         ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []), ...args],
});

// Opens `address` and waits for the page's first compile.
export async function open(page, address) {
  await page.goto(address);
  await page.waitForFunction(() => window.playground?.ready);
}
