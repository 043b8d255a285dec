// screenshot.mjs SITE PNG: the picture of the playground in docs/, taken
// in headless Chromium with the mouse over a source line.
import { launch, open, serve } from "./site.mjs";

const [site, png] = process.argv.slice(2);
const { server, address } = await serve(site);
const browser = await launch();
const page = await browser.newPage();
await page.setViewport({ width: 1280, height: 720 });
// A first script, with a warning: the diagnostics pane is not empty.
const source = `var count = 0;

function add(a, b) {
  return a + b;
}

on "click" {
  count = add(count, 1);
  count;
}
`;
await open(page, `${address}#code=${encodeURIComponent(source)}`);
await (await page.$$(".cm-line"))[7].hover();
await page.screenshot({ path: png });
await browser.close();
server.close();
