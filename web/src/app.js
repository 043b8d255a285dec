// app.js: the playground page. Every edit compiles the script again; the
// panes show what orvelc, orvel-dis and the verifier make of it, and the
// debug map links source lines and instructions both ways.
import { EditorView, basicSetup } from "codemirror";
import { StateEffect, StateField } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import { setDiagnostics } from "@codemirror/lint";
import { loadCompiler } from "./orvel.js";
import { examples } from "./examples.js";

const $ = (id) => document.getElementById(id);
const NAME = "main.script";

// The source lines linked to what the mouse is over.
const setLinked = StateEffect.define();
const linkedLines = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    for (const e of tr.effects)
      if (e.is(setLinked)) {
        const doc = tr.state.doc;
        const lines = [...e.value].filter((n) => n >= 1 && n <= doc.lines).sort((a, b) => a - b);
        return Decoration.set(lines.map((n) =>
          Decoration.line({ class: "cm-linked" }).range(doc.line(n).from)));
      }
    return marks.map(tr.changes);
  },
  provide: (f) => EditorView.decorations.from(f),
});

// The script in the address: "#code=" and the text, so that a link shares it.
function sourceFromAddress() {
  const hash = location.hash;
  if (!hash.startsWith("#code=")) return null;
  try { return decodeURIComponent(hash.slice(6)); } catch { return null; }
}
const keepInAddress = (text) =>
  history.replaceState(null, "", "#code=" + encodeURIComponent(text));

// The code rows of a disassembly, by the offset each shows.
function codeRows(text) {
  const lines = text.split("\n");
  const rows = lines.map((line) => ({ line, offset: null }));
  const head = lines.findIndex((l) => l.startsWith("offset  line"));
  for (let i = head + 1; head >= 0 && i < lines.length && lines[i] !== ""; i++) {
    const m = /^\s*(\d+)\s/.exec(lines[i]);
    if (m) rows[i].offset = Number(m[1]);
  }
  return rows;
}

// Lines of the main script for each code row, from the map's places. A
// row stands for the instructions after the row above it, up to its own
// offset: a LINE folded into the row after it is that row's.
function linkRows(rows, places) {
  let previous = -1;
  for (const r of rows.filter((r) => r.offset !== null)) {
    r.lines = new Set(places
      .filter(([o, source, line]) => o > previous && o <= r.offset && source === 0 && line > 0)
      .map(([, , line]) => line));
    previous = r.offset;
  }
}

let compiler, viz, view, rowElements = [], hoveredLine = 0;

function linkFromRows(lines) {
  for (const el of rowElements)
    el.classList.toggle("linked", [...el.rowLines].some((n) => lines.has(n)));
  view.dispatch({ effects: setLinked.of(lines) });
}

function showDisassembly(result) {
  const pre = $("disassembly");
  pre.replaceChildren();
  rowElements = [];
  if (!result.ok) {
    pre.textContent = "No image: the script has errors.";
    return;
  }
  const rows = codeRows(result.disassembly);
  linkRows(rows, result.places);
  for (const r of rows) {
    const el = document.createElement("span");
    el.className = "row";
    el.textContent = r.line + "\n";
    el.rowLines = r.lines || new Set();
    if (r.lines && r.lines.size) {
      el.addEventListener("mouseenter", () => { hoveredLine = 0; linkFromRows(el.rowLines); });
      rowElements.push(el);
    }
    pre.append(el);
  }
  // The text as orvel-dis prints it, for whoever reads the page's state.
  pre.dataset.text = result.disassembly;
}

function showVerdict(result) {
  const v = $("verdict");
  v.textContent = result.ok ? [result.verdict, ...result.verifierWarnings.map((w) => "warning: " + w)].join("\n") : "";
  v.className = result.ok && result.verdict === "verified" ? "good" : "bad";
}

function showDiagnostics(result) {
  const shown = result.diagnostics;
  $("diagnostics").textContent = result.messages ||
    (result.ok ? "No errors, no warnings." : "");
  const doc = view.state.doc;
  const marks = shown
    .filter((d) => d.file === NAME && d.line >= 1 && d.line <= doc.lines && d.severity !== "note")
    .map((d) => {
      const line = doc.line(d.line);
      const from = Math.min(line.from + Math.max(d.column - 1, 0), line.to);
      const word = /^[A-Za-z_0-9@]+|^"[^"]*"?|^\S/.exec(line.text.slice(from - line.from));
      return { from, to: from + (word ? word[0].length : 0), severity: d.severity, message: d.message };
    });
  view.dispatch(setDiagnostics(view.state, marks));
}

export async function showGraph(dot) {
  const pane = $("graph");
  if (!dot) {
    pane.textContent = "No image: the script has errors.";
    return;
  }
  // Graphviz is large: it loads with the first graph.
  viz = viz || (await (await import("@viz-js/viz")).instance());
  // Graphviz here sizes text by the metrics of the fonts it knows, and
  // Courier is its monospace one.
  pane.replaceChildren(viz.renderSVGElement(dot.replaceAll('fontname="monospace"', 'fontname="Courier"')));
}

let latest = 0;
async function compileNow() {
  const source = view.state.doc.toString();
  const mine = ++latest;
  keepInAddress(source);
  const result = await compiler.compile(source, { name: NAME, all: $("wall").checked });
  if (mine !== latest) return;
  showDiagnostics(result);
  showDisassembly(result);
  showVerdict(result);
  $("listing").textContent = result.listing;
  showGraph(result.ok ? result.dot : "");
  window.playground.last = { ...result, source };
  document.body.dataset.compiled = String(++window.playground.compiles);
}

let pending;
const compileSoon = () => { clearTimeout(pending); pending = setTimeout(compileNow, 120); };

function setSource(text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}

function showTab(name) {
  for (const b of document.querySelectorAll("#tabs button"))
    b.classList.toggle("active", b.dataset.tab === name);
  for (const p of document.querySelectorAll(".tab"))
    p.hidden = p.id !== "tab-" + name;
}

async function start() {
  window.playground = { compiles: 0 };
  compiler = await loadCompiler();
  view = new EditorView({
    doc: sourceFromAddress() ?? examples[0].source,
    extensions: [
      basicSetup,
      linkedLines,
      EditorView.updateListener.of((u) => { if (u.docChanged) compileSoon(); }),
      EditorView.domEventHandlers({
        mousemove(event, v) {
          const pos = v.posAtCoords({ x: event.clientX, y: event.clientY });
          const line = pos === null ? 0 : v.state.doc.lineAt(pos).number;
          if (line && line !== hoveredLine) linkFromRows(new Set([line]));
          hoveredLine = line || hoveredLine;
        },
      }),
    ],
    parent: $("editor"),
  });
  const menu = $("examples");
  examples.forEach((e, i) => menu.add(new Option(e.name, String(i))));
  menu.addEventListener("change", () => { if (menu.value) setSource(examples[menu.value].source); menu.value = ""; });
  $("wall").addEventListener("change", compileNow);
  for (const b of document.querySelectorAll("#tabs button"))
    b.addEventListener("click", () => showTab(b.dataset.tab));
  showTab("disassembly");
  Object.assign(window.playground, { compiler, setSource, showGraph, compileNow });
  await compileNow();
  window.playground.ready = true;
}

start();
