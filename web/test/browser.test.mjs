// browser.test.mjs: the playground in headless Chromium. Run by ctest as
//   node --test browser.test.mjs
// with ORVEL_SITE (the built page), ORVELC and ORVEL_DIS (the native
// programs) and ORVEL_CORPUS (tests/scripts) in the environment.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launch, open, serve } from "./site.mjs";
import { examples } from "../src/examples.js";

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const site = env("ORVEL_SITE");
const orvelc = env("ORVELC");
const orvelDis = env("ORVEL_DIS");
const corpus = env("ORVEL_CORPUS");

let server, browser, page, base;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "orvel-playground-"));

// The native image of `source` compiled as main.script, and where it is.
function nativeCompile(source) {
  const dir = fs.mkdtempSync(path.join(scratch, "native-"));
  fs.writeFileSync(path.join(dir, "main.script"), source);
  spawnSync(orvelc, ["main.script", "main.bin"], { cwd: dir });
  return path.join(dir, "main.bin");
}

const load = (address) => open(page, address);

// Waits for the compile after an edit.
const compiled = (before) =>
  page.waitForFunction((n) => Number(document.body.dataset.compiled) > n, {}, before);
const compileCount = () => page.evaluate(() => Number(document.body.dataset.compiled));

before(async () => {
  ({ server, address: base } = await serve(site));
  browser = await launch();
  page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  page.on("pageerror", (e) => { throw e; });
  await load(base);
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

test("an error typed in the editor shows at its line, with its caret", async () => {
  const typed = "var a = 1;\nb = 2;\n";
  await page.click(".cm-content");
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.keyboard.type(typed);
  // The page compiles once the typing stops.
  await page.waitForFunction((t) => window.playground.last.source === t, {}, typed);
  const result = await page.evaluate(() => window.playground.last);
  assert.equal(result.ok, false);
  assert.equal(await page.$eval("#diagnostics", (e) => e.textContent),
               "main.script:2:1: error: Variable 'b' is referenced but not defined\nb = 2;\n^\n");
  // The editor marks the token on line 2, and only there.
  const marked = await page.$$eval(".cm-line", (lines) =>
    lines.map((l, i) => (l.querySelector(".cm-lintRange-error") ? i + 1 : 0)).filter(Boolean));
  assert.deepEqual(marked, [2]);
  assert.equal(await page.$eval("#disassembly", (e) => e.textContent), "No image: the script has errors.");
  // The address holds the script: opened again, the page shows it.
  const address = page.url();
  assert.equal(decodeURIComponent(new URL(address).hash.slice("#code=".length)), typed);
  await load(address);
  assert.equal(await page.evaluate(() => window.playground.last.diagnostics[0].line), 2);
  assert.equal(await page.$eval(".cm-content", (e) => e.innerText.replace(/\n+$/, "")), typed.trimEnd());
});

test("each example shows orvel-dis's disassembly and the verdict", async () => {
  const guide = fs.readFileSync(path.join(corpus, "..", "..", "docs", "language.md"), "utf8");
  for (const [i, example] of examples.entries()) {
    assert.ok(guide.includes("```orvel\n" + example.source + "```"), `${example.name}: not in docs/language.md`);
    const n = await compileCount();
    await page.select("#examples", String(i));
    await compiled(n);
    const image = nativeCompile(example.source);
    const dis = spawnSync(orvelDis, ["--stack", image], { encoding: "utf8" });
    assert.equal(dis.status, 0, example.name);
    assert.equal(await page.$eval("#disassembly", (e) => e.dataset.text), dis.stdout, example.name);
    assert.equal(await page.$eval("#disassembly", (e) => e.textContent), dis.stdout + "\n", example.name);
    assert.equal(await page.$eval("#verdict", (e) => e.textContent), "verified", example.name);
  }
});

test("hovering links a source line and its instructions both ways", async () => {
  const n = await compileCount();
  await page.select("#examples", "0");
  await compiled(n);
  // The instruction of each row starts after the offset, line and stack
  // columns.
  const linkedRows = () => page.$$eval(".row.linked", (r) => r.map((e) => e.textContent.slice(21).split(/\s/)[0]));
  const cmLines = await page.$$(".cm-line");
  await cmLines[3].hover(); // "  return a + b;"
  assert.deepEqual(await linkedRows(), ["LOAD_VAR", "LOAD_VAR", "ADD", "RETURN"]);
  await cmLines[7].hover(); // "  count = add(count, 1);": the ENTER above is not its own
  assert.deepEqual(await linkedRows(), ["PUSH_INT", "LOAD_VAR", "PUSH_INT", "CALL_SCRIPT", "STORE_VAR"]);
  const rows = await page.$$(".row");
  const texts = await Promise.all(rows.map((r) => r.evaluate((e) => e.textContent)));
  await rows[texts.findIndex((t) => t.includes("CALL_SCRIPT"))].hover();
  const lines = await page.$$eval(".cm-line", (l) =>
    l.map((e, i) => (e.classList.contains("cm-linked") ? i + 1 : 0)).filter(Boolean));
  assert.deepEqual(lines, [8]);
});

test("the graph pane draws orvel-dis --dot's graph", async () => {
  const example = examples[0];
  const n = await compileCount();
  await page.select("#examples", "0");
  await compiled(n);
  await page.click('#tabs button[data-tab="graph"]');
  const dot = spawnSync(orvelDis, ["--dot", nativeCompile(example.source)], { encoding: "utf8" });
  assert.equal(dot.status, 0);
  assert.equal(await page.evaluate(() => window.playground.last.dot), dot.stdout);
  // Drawn: one cluster for the top-level code, the function and the handler.
  await page.waitForSelector("#graph svg");
  assert.equal(await page.$$eval("#graph svg g.cluster", (c) => c.length), 3);
  await page.click('#tabs button[data-tab="disassembly"]');
});

// Every file of a folder, by its name from there, as base64.
function filesOf(dir, prefix = "") {
  const files = {};
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const name = prefix + entry.name;
    if (entry.isDirectory()) Object.assign(files, filesOf(path.join(dir, entry.name), name + "/"));
    else files[name] = fs.readFileSync(path.join(dir, entry.name)).toString("base64");
  }
  return files;
}

test("a script nested past the browser's stack says so, and the next compiles", async () => {
  const deep = fs.readFileSync(path.join(corpus, "deep", "calls.script"));
  const [first, next] = await page.evaluate(async (deep) => {
    const compiler = window.playground.compiler;
    const first = await compiler.compile(new Uint8Array(deep));
    return [first, await compiler.compile("var a = 1;")];
  }, [...deep]);
  assert.equal(first.messages,
               "main.script: error: The script nests too deeply for the browser's stack (orvelc compiles it)\n");
  assert.equal(next.ok, true);
});

// The deepest scripts of the corpus, at the parser's nesting limit, need
// more stack than V8 gives by default: this browser gets 4 MB.
test("the page's images and messages are the native compiler's, for the corpus", async () => {
  const deepBrowser = await launch("--js-flags=--stack-size=4000");
  const page = await deepBrowser.newPage();
  await open(page, base);
  const folders = [corpus, ...fs.readdirSync(corpus, { withFileTypes: true })
    .filter((e) => e.isDirectory()).map((e) => path.join(corpus, e.name))];
  const out = path.join(scratch, "image.bin");
  let compared = 0;
  for (const dir of folders) {
    const files = filesOf(dir);
    const scripts = Object.keys(files).filter((f) => f.endsWith(".script") && !f.includes("/"));
    const images = await page.evaluate(async (files, scripts) => {
      const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const text = (image) => btoa(Array.from(image, (b) => String.fromCharCode(b)).join(""));
      const compiler = window.playground.compiler;
      await compiler.setFiles(Object.fromEntries(Object.entries(files).map(([n, b]) => [n, bytes(b)])));
      const images = [];
      for (const s of scripts) {
        const result = await compiler.compile(bytes(files[s]), { name: s });
        images.push([text(result.image), result.messages]);
      }
      return images;
    }, files, scripts);
    // Compiled from inside its folder, as the Windows cross-check does.
    scripts.forEach((script, k) => {
      fs.rmSync(out, { force: true });
      spawnSync(orvelc, [script, out], { cwd: dir });
      const native = fs.existsSync(out) ? fs.readFileSync(out) : Buffer.alloc(0);
      assert.equal(images[k][0], native.toString("base64"), path.join(dir, script));
      // And the messages of the option form.
      const options = spawnSync(orvelc, ["-p", script], { cwd: dir, encoding: "utf8" });
      assert.equal(images[k][1], options.stderr, path.join(dir, script));
      compared++;
    });
  }
  await deepBrowser.close();
  assert.ok(compared > 0, "no script compared");
});
