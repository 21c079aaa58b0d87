// Colours by meaning in one colour-blind-safe scheme (Okabe and Ito's
// bluish green, orange and vermillion, grey for neutral), always with the
// meaning in words beside them; a layout that fits 360 px; a print view.
// The script draws the overview's rows as they come into view, and a call's
// details from its JSON only when it is opened.
#include "tools/report/PageAssets.h"

namespace moxtrace::tools {

// Holds the stylesheet and the script of the report page as string constants. The script keeps
// three lists: order, all calls as sorted; shown, those of order that pass the filter; and blocks,
// the table bodies that hold shown in runs of 100. Control runs one way: sortBy sets order and
// calls applyFilter, which sets shown and calls rebuild, which lays out blank blocks for
// drawInView to fill. Class names tie the two constants together: sev() turns "not judged" into
// sev-not-judged, so a severity renamed in the script needs its style rules renamed too.
const char kPageStyle[] = R"css(
:root { --good: #009E73; --fair: #E69F00; --poor: #D55E00; --neutral: #8c8c8c;
        --unjudged: #56B4E9; }
* { box-sizing: border-box; }
body { font-family: sans-serif; color: #111; background: #fff; margin: 1em auto;
       max-width: 72em; padding: 0 .75em; line-height: 1.4; overflow-wrap: break-word; }
td.file, table.summary td, .call-details td { overflow-wrap: anywhere; }
button.open { white-space: nowrap; }
h1 { font-size: 1.4em; } h2 { font-size: 1.2em; } h3 { font-size: 1.05em; margin: 1em 0 .3em; }
table { border-collapse: collapse; margin: .5em 0; max-width: 100%; }
th, td { border: 1px solid #999; padding: .2em .45em; text-align: left; vertical-align: top; }
th { background: #eee; }
th[data-sort] button.sort { font: inherit; font-weight: bold; color: inherit; background: none;
                           border: 0; padding: 0; cursor: pointer; text-align: left; }
th[data-sort] button.sort::after { content: " \2195"; color: #555; }
th[aria-sort="ascending"] button.sort::after { content: " \2191"; }
th[aria-sort="descending"] button.sort::after { content: " \2193"; }
button:focus-visible, select:focus-visible, input:focus-visible { outline: 3px solid #111; }
tr.spacer td { padding: 0; border: 0; }
.sort-control { display: none; }
#filter-state { display: none; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.counts { display: flex; flex-wrap: wrap; gap: .4em; padding: 0; list-style: none; }
.counts button { font: inherit; padding: .2em .6em; border: 1px solid #666;
                 background: #fff; cursor: pointer; }
.counts button[aria-pressed="true"] { outline: 3px solid #111; }
.controls { display: flex; flex-wrap: wrap; gap: .5em; align-items: center; margin: .5em 0; }
.controls input { font: inherit; min-width: 0; width: 16em; max-width: 100%; }
.sev { display: inline-block; padding: 0 .4em 0 0; white-space: nowrap; }
/* A swatch's dark edge stands out from any background at 12:1, whatever
   its fill: the light fills (orange, sky blue) alone would not reach 3:1. */
.sev::before { content: ""; display: inline-block; width: .9em; height: .9em;
               margin-right: .35em; vertical-align: -.1em; background: var(--neutral);
               border: 1px solid #333; }
.sev-good::before { background: var(--good); } .sev-fair::before { background: var(--fair); }
.sev-poor::before { background: var(--poor); }
.sev-not-judged::before { background: var(--unjudged); }
.sev-not-applicable { color: #555; } .sev-not-applicable::before { background: #ddd; }
.rules { font-size: .92em; }
details.rules summary { cursor: pointer; font-weight: bold; }
tr.details > td { background: #fafafa; padding: .6em; }
.charts { display: flex; flex-wrap: wrap; gap: .8em; }
.group { width: 100%; }
figure.chart { margin: 0; border: 1px solid #bbb; padding: .4em; width: 24em; max-width: 100%;
               break-inside: avoid; }
figcaption { font-weight: bold; font-size: .95em; }
figcaption .samples { font-weight: normal; }
.bucket { display: grid; grid-template-columns: 8.5em 1fr 6.5em; gap: .3em; align-items: center;
          font-size: .9em; }
.bucket-label { text-align: right; }
.track { border: 1px solid #ccc; height: .9em; position: relative; }
.bar { position: absolute; left: 0; top: 0; bottom: 0; background: var(--neutral);
       box-shadow: inset 0 0 0 1px #333; }
.m-good .bar { background: var(--good); } .m-fair .bar { background: var(--fair); }
.m-poor .bar { background: var(--poor); }
.meaning { color: #444; font-size: .85em; }
.role { color: #444; font-style: italic; }
.nodata { color: #333; font-style: italic; }
.warning { border-left: 4px solid var(--poor); padding-left: .5em; }
@media (max-width: 40em) {
  table.overview thead { display: none; }
  .sort-control { display: inline-flex; gap: .3em; align-items: center; }
  table.overview tr, table.overview td, table.summary th, table.summary td { display: block; }
  table.overview tr { border: 1px solid #999; margin-bottom: .4em; }
  table.overview td { border: none; }
  table.overview td[data-label]::before { content: attr(data-label) ": "; font-weight: bold; }
  table, tbody { display: block; }
  figure.chart { width: 100%; }
}
@media print {
  body { margin: 0; max-width: none; }
  .controls, .counts button, button.open { display: none; }
  #filter-state { display: block; font-weight: bold; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tr.details { break-inside: avoid; }
}
)css";

// Must run after the page's table, controls and JSON elements are parsed: a missing id gives null
// and stops the script. Verdict and finding codes index SEVERITIES, so its order is also the sort
// order; findings of code 0 are listed apart as not applicable, and codes from 2 up move a
// histogram forward in its group. ROWS counts from 0 but the page from 1: row 0 has its details in
// element d1. Spacers stand in for undrawn rows: 250 calls at the starting 32 px give 3200, 3200
// and 1600 px. Open calls are kept by index, so they survive sorting and filtering.
const char kPageScript[] = R"js(
"use strict";
const RULES = JSON.parse(document.getElementById("rules").textContent);
const HISTOGRAMS = JSON.parse(document.getElementById("histograms").textContent);
const SUMMARY = JSON.parse(document.getElementById("summary").textContent);
const SEVERITIES = ["not applicable", "good", "not judged", "fair", "poor"];
function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  for (const c of children) e.append(c);
  return e;
}
function sev(code) {
  const name = SEVERITIES[code];
  return el("span", {class: "sev sev-" + name.replace(" ", "-")}, name);
}
function chart(h, call) {
  const info = HISTOGRAMS[h[0]];
  const samples = h[1] === null ? "sample count not in the source" : h[1] + " samples";
  const fig = el("figure", {class: "chart", "data-histogram": info.name,
                            title: info.name},
    el("figcaption", {}, info.title + " ", el("span", {class: "samples"},
       "(" + info.unit + ", " + samples + ")")));
  if (h[2] !== null) {
    fig.append(el("p", {class: "nodata"}, "no data: " + h[2]));
    return fig;
  }
  h[4].forEach((b, i) => {
    const meaning = info.meanings[i];
    const share = b[0];
    const shown = share === null ? "no data"
      : (share === 0 && b[1] ? "<1 %" : share + " %") + (b[1] === null ? "" : " (" + b[1] + ")");
    const width = share === null ? 0 : Math.max(share, b[1] ? 1 : 0);
    fig.append(el("div", {class: "bucket m-" + meaning},
      el("span", {class: "bucket-label"}, info.labels[i] + " " + info.unit),
      el("span", {class: "track"}, el("span", {class: "bar", style: "width:" + width + "%"})),
      el("span", {class: "bucket-percent"}, shown)));
    fig.lastChild.setAttribute("title", info.labels[i] + " " + info.unit + ": " + meaning);
  });
  fig.append(el("p", {class: "meaning"}, "Colours: " + info.meanings.map(
    (m, i) => info.labels[i] + " " + m).join(", ") + (h[3] ? "; shares from the counts, adding to 100"
    : "; shares cut down one by one")));
  return fig;
}
function details(call) {
  const box = el("div", {class: "call-details"});
  box.append(el("p", {}, el("strong", {}, "Verdict: "), sev(call.v),
                call.b ? " (" + call.b + ")" : ""));
  if (call.c) box.append(el("p", {}, el("strong", {}, "Likely causes: "), call.c));
  const findings = el("table", {class: "findings"},
    el("thead", {}, el("tr", {}, el("th", {}, "Finding"), el("th", {}, "Concern"),
                      el("th", {}, "Figure"))));
  const body = el("tbody");
  const order = call.f.slice().sort((a, b) => b[1] - a[1]);
  for (const f of order) {
    if (f[1] === 0) continue;
    const rule = RULES[f[0]];
    body.append(el("tr", {class: "finding", title: rule.threshold + " (" + f[3] + ")"},
      el("td", {}, sev(f[1])),
      el("td", {}, rule.concern, rule.cause ? el("span", {class: "role"}, " (a likely cause)") : ""),
      el("td", {}, f[2])));
  }
  findings.append(body);
  box.append(findings);
  const na = call.f.filter(f => f[1] === 0).map(f => RULES[f[0]].concern);
  if (na.length) box.append(el("p", {class: "meaning"}, "Not applicable: " + na.join(", ")));
  const summary = el("table", {class: "summary"});
  call.s.forEach((text, i) => {
    const [label, fields] = SUMMARY[i];
    summary.append(el("tr", {title: fields}, el("th", {scope: "row"}, label), el("td", {}, text)));
  });
  box.append(summary);
  const weight = {};
  for (const f of call.f) {
    const r = RULES[f[0]];
    if (r.histogram !== null) weight[r.histogram] = f[1] >= 2 ? f[1] : 0;
  }
  const byId = {};
  for (const h of call.h) byId[h[0]] = h;
  for (const [name, ids] of JSON.parse(document.getElementById("groups").textContent)) {
    const sorted = ids.slice().sort((a, b) => (weight[b] || 0) - (weight[a] || 0));
    const charts = el("div", {class: "charts"});
    for (const id of sorted) charts.append(chart(byId[id], call));
    box.append(el("section", {class: "group"}, el("h3", {}, name), charts));
  }
  return box;
}
// The overview: one entry a call in ROWS ([file, offset, time, verdict,
// because, complete, from a dump]), drawn in blocks of rows as the blocks
// come into view, so that a page of tens of thousands of calls loads,
// sorts and filters at once. Sorting and filtering work on lists of call
// indices; the open calls are kept by index and drawn with their block.
const FILES = JSON.parse(document.getElementById("files").textContent);
const ROWS = JSON.parse(document.getElementById("rows").textContent);
const BLOCK = 100;
const OPEN_AT_ONCE = 100;
const PRINT_OPENS_UP_TO = 20;
const table = document.querySelector("table.overview");
const COLUMNS = Array.from(table.tHead.rows[0].cells).length;
const SEARCH = ROWS.map((r, i) => ((i + 1) + " " + FILES[r[0]] + " @" + r[1] + " " +
  (r[2] || "-") + " " + SEVERITIES[r[3]] + " " + r[4] + " " + (r[6] ? "dump" : "record") +
  (r[5] ? "" : ", incomplete")).toLowerCase());
const FILE_RANK = new Int32Array(FILES.length);
FILES.map((f, i) => i).sort((a, b) => FILES[a] < FILES[b] ? -1 : FILES[a] > FILES[b] ? 1 : a - b)
  .forEach((f, rank) => { FILE_RANK[f] = rank; });
const open = new Set();
let order = ROWS.map((r, i) => i);
let shown = order;
let blocks = [];
let rowHeight = 32;
let verdictFilter = "";

function rowOf(i) {
  const r = ROWS[i];
  const n = String(i + 1);
  const source = el("td", {"data-label": "Source"}, r[6] ? "dump" : "record");
  if (!r[5]) source.append(", ", el("span", {class: "warning"}, "incomplete"));
  return el("tr", {"data-call": n, "data-verdict": SEVERITIES[r[3]]},
    el("td", {class: "num", "data-key": n, "data-label": "Call"}, n + " ",
       el("button", {type: "button", class: "open",
                     "aria-expanded": open.has(i) ? "true" : "false"}, "Details")),
    el("td", {class: "file", "data-label": "File"}, FILES[r[0]] + " @" + r[1]),
    el("td", {"data-label": "Time"}, r[2] || "-"),
    el("td", {"data-key": String(r[3]), "data-label": "Verdict"}, sev(r[3])),
    el("td", {"data-label": "Because"}, r[4]),
    source);
}
function detailsRow(i) {
  const call = JSON.parse(document.getElementById("d" + (i + 1)).textContent);
  return el("tr", {class: "details", id: "call-" + (i + 1)},
            el("td", {colspan: String(COLUMNS)}, details(call)));
}
function spacer(height) {
  return el("tr", {class: "spacer", "aria-hidden": "true"},
            el("td", {colspan: String(COLUMNS), style: "height:" + height + "px"}));
}
function drawBlock(b) {
  const rows = [];
  for (const i of shown.slice(b.start, b.start + BLOCK)) {
    rows.push(rowOf(i));
    if (open.has(i)) rows.push(detailsRow(i));
  }
  b.body.replaceChildren(...rows);
  b.drawn = true;
  const first = b.body.rows[0];
  if (first && !open.has(shown[b.start])) rowHeight = first.offsetHeight || rowHeight;
}
function blankBlock(b) {
  b.body.replaceChildren(spacer(b.body.offsetHeight));
  b.drawn = false;
}
// Draws the blocks near the window, and blanks those far from it that hold
// no open call, so that the page holds a few hundred rows however long it is.
function drawInView() {
  const near = window.innerHeight;
  for (let pass = 0; pass < 3; ++pass) {
    let changed = false;
    for (const b of blocks) {
      const box = b.body.getBoundingClientRect();
      const inView = box.bottom >= -near && box.top <= 2 * near;
      if (inView && !b.drawn) { drawBlock(b); changed = true; }
      const far = box.bottom < -4 * near || box.top > 5 * near;
      if (far && b.drawn && !shown.slice(b.start, b.start + BLOCK).some(i => open.has(i))) {
        blankBlock(b);
      }
    }
    if (!changed) break;
  }
}
function rebuild() {
  for (const b of blocks) b.body.remove();
  blocks = [];
  for (let start = 0; start < shown.length; start += BLOCK) {
    const body = el("tbody", {class: "block"});
    body.append(spacer(Math.min(BLOCK, shown.length - start) * rowHeight));
    table.append(body);
    blocks.push({body, start, drawn: false});
  }
  drawInView();
}
function redrawOpen() {
  for (const b of blocks) if (b.drawn) drawBlock(b);
}
function toggle(button) {
  const row = button.closest("tr");
  const i = Number(row.dataset.call) - 1;
  if (open.has(i)) {
    open.delete(i);
    const next = row.nextElementSibling;
    if (next && next.classList.contains("details")) next.remove();
    button.setAttribute("aria-expanded", "false");
    return;
  }
  open.add(i);
  row.after(detailsRow(i));
  button.setAttribute("aria-expanded", "true");
}
function describeFilter() {
  const words = document.getElementById("filter").value;
  const parts = [];
  if (verdictFilter) parts.push("verdict " + verdictFilter);
  if (words) parts.push("text \u201c" + words + "\u201d");
  return parts.join(", ");
}
function applyFilter() {
  const words = document.getElementById("filter").value.toLowerCase();
  shown = order.filter(i => (!verdictFilter || SEVERITIES[ROWS[i][3]] === verdictFilter) &&
                            (!words || SEARCH[i].includes(words)));
  const filter = describeFilter();
  document.getElementById("shown").textContent =
    shown.length + " of " + ROWS.length + " calls shown";
  document.getElementById("filter-state").textContent = filter
    ? "Filtered: " + shown.length + " of " + ROWS.length + " calls shown (" + filter + ")"
    : "All " + ROWS.length + " calls shown";
  rebuild();
}
// Numbers sort as numbers, a file and offset by the file then the offset.
const KEYS = {
  "number": column => column === 0 ? (a, b) => a - b
                                   : (a, b) => ROWS[a][3] - ROWS[b][3] || a - b,
  "file": () => (a, b) => FILE_RANK[ROWS[a][0]] - FILE_RANK[ROWS[b][0]] ||
                          ROWS[a][1] - ROWS[b][1] || a - b,
  "text": column => {
    const field = column === 2 ? 2 : 4;
    return (a, b) => {
      const x = ROWS[a][field] || "", y = ROWS[b][field] || "";
      return x < y ? -1 : x > y ? 1 : a - b;
    };
  },
};
const headers = Array.from(table.tHead.rows[0].cells);
function sortBy(column, up) {
  const th = headers[column];
  const compare = KEYS[th.dataset.sort](column);
  for (const other of headers) if (other.dataset.sort) other.setAttribute("aria-sort", "none");
  th.setAttribute("aria-sort", up ? "ascending" : "descending");
  order = ROWS.map((r, i) => i).sort(up ? compare : (a, b) => compare(b, a));
  document.getElementById("sort").value = column + (up ? "+" : "-");
  applyFilter();
}
const sortChoice = document.getElementById("sort");
for (const th of headers) {
  if (!th.dataset.sort) continue;
  const name = th.textContent;
  for (const up of [true, false]) {
    sortChoice.append(el("option", {value: th.cellIndex + (up ? "+" : "-")},
                         name + (up ? ", ascending" : ", descending")));
  }
  th.querySelector("button").addEventListener("click", () =>
    sortBy(th.cellIndex, th.getAttribute("aria-sort") !== "ascending"));
}
sortChoice.addEventListener("change", () =>
  sortBy(Number(sortChoice.value.slice(0, -1)), sortChoice.value.endsWith("+")));
document.getElementById("filter").addEventListener("input", applyFilter);
for (const button of document.querySelectorAll(".counts button")) {
  button.addEventListener("click", () => {
    const pressed = button.getAttribute("aria-pressed") === "true";
    for (const b of document.querySelectorAll(".counts button")) b.setAttribute("aria-pressed", "false");
    verdictFilter = pressed ? "" : button.dataset.verdict;
    button.setAttribute("aria-pressed", pressed ? "false" : "true");
    applyFilter();
  });
}
table.addEventListener("click", event => {
  const button = event.target.closest("button.open");
  if (button) toggle(button);
});
// Opening every call of a fleet would take the browser's memory: at most
// OPEN_AT_ONCE at a time, and the page says so.
document.getElementById("open-all").addEventListener("click", () => {
  const closed = shown.filter(i => !open.has(i));
  const opening = closed.slice(0, OPEN_AT_ONCE);
  for (const i of opening) open.add(i);
  redrawOpen();
  drawInView();
  document.getElementById("shown").textContent = closed.length > opening.length
    ? "opened " + opening.length + " of " + closed.length + " closed calls shown: at most " +
      OPEN_AT_ONCE + " at a time; narrow the filter or press again for the next"
    : "opened " + opening.length + " calls; " + shown.length + " of " + ROWS.length +
      " calls shown";
});
let scheduled = false;
for (const event of ["scroll", "resize"]) {
  window.addEventListener(event, () => {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => { scheduled = false; drawInView(); });
  }, {passive: true});
}
// A printout holds the rows shown, says which filter chose them, and the
// details of the calls that are open; with none open and a few shown, it
// opens those for the printout and closes them after it.
let printOpened = [];
window.addEventListener("beforeprint", () => {
  if (open.size === 0 && shown.length <= PRINT_OPENS_UP_TO) {
    printOpened = shown.slice();
    for (const i of printOpened) open.add(i);
  }
  for (const b of blocks) drawBlock(b);
});
window.addEventListener("afterprint", () => {
  for (const i of printOpened) open.delete(i);
  printOpened = [];
  redrawOpen();
  drawInView();
});
if (ROWS.length === 1) open.add(0);
applyFilter();
)js";

}  // namespace moxtrace::tools
