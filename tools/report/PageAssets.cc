// Colours by meaning in one colour-blind-safe scheme (Okabe and Ito's
// bluish green, orange and vermillion, grey for neutral), always with the
// meaning in words beside them; a layout that fits 360 px; a print view.
// The script renders a call's details from its JSON only when it is opened.
#include "tools/report/PageAssets.h"

namespace moxtrace::tools {

// Holds the stylesheet and the script that the report page carries inline. The script parses the
// shared tables once as it loads, then works on the overview rows already in the page: it filters
// and sorts them, and opens or closes their details. toggle() builds a details row from the call's
// own JSON element and puts it right behind the row it belongs to; filtering, sorting and printing
// look for it there, as the next sibling. Class names, element ids and array positions are shared
// with the C++ code that writes the page, so both sides must change together.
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
th[data-sort] { cursor: pointer; }
th[data-sort]::after { content: " \2195"; color: #666; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.counts { display: flex; flex-wrap: wrap; gap: .4em; padding: 0; list-style: none; }
.counts button { font: inherit; padding: .2em .6em; border: 1px solid #666;
                 background: #fff; cursor: pointer; }
.counts button[aria-pressed="true"] { outline: 3px solid #111; }
.controls { display: flex; flex-wrap: wrap; gap: .5em; align-items: center; margin: .5em 0; }
.controls input { font: inherit; min-width: 0; width: 16em; max-width: 100%; }
.sev { display: inline-block; padding: 0 .4em; border-left: .9em solid var(--neutral);
       white-space: nowrap; }
.sev-good { border-color: var(--good); } .sev-fair { border-color: var(--fair); }
.sev-poor { border-color: var(--poor); } .sev-not-judged { border-color: var(--unjudged); }
.sev-not-applicable { border-color: #ddd; color: #555; }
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
.bar { position: absolute; left: 0; top: 0; bottom: 0; background: var(--neutral); }
.m-good .bar { background: var(--good); } .m-fair .bar { background: var(--fair); }
.m-poor .bar { background: var(--poor); }
.meaning { color: #444; font-size: .85em; }
.nodata { color: #333; font-style: italic; }
.warning { border-left: 4px solid var(--poor); padding-left: .5em; }
@media (max-width: 40em) {
  table.overview thead { display: none; }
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
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tr.details { break-inside: avoid; }
}
)css";

// Runs at once where it stands, so the tables, the overview and the controls must come before it
// in the page. SEVERITIES is indexed by the numeric severity, from 0 for not applicable to 4 for
// poor, and has to keep the order of the C++ enum. A finding refers to its rule, and a histogram
// entry to its table entry, by position. el() adds strings through append(), which makes text
// nodes of them, so they are not parsed as markup.
const char kPageScript[] = R"js(
"use strict";
const RULES = JSON.parse(document.getElementById("rules").textContent);
const HISTOGRAMS = JSON.parse(document.getElementById("histograms").textContent);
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
  const findings = el("table", {class: "findings"},
    el("thead", {}, el("tr", {}, el("th", {}, "Finding"), el("th", {}, "Concern"),
                      el("th", {}, "Figure"))));
  const body = el("tbody");
  const order = call.f.slice().sort((a, b) => b[1] - a[1]);
  for (const f of order) {
    if (f[1] === 0) continue;
    const rule = RULES[f[0]];
    body.append(el("tr", {class: "finding", title: rule.threshold + " (" + f[3] + ")"},
      el("td", {}, sev(f[1])), el("td", {}, rule.concern), el("td", {}, f[2])));
  }
  findings.append(body);
  box.append(findings);
  const na = call.f.filter(f => f[1] === 0).map(f => RULES[f[0]].concern);
  if (na.length) box.append(el("p", {class: "meaning"}, "Not applicable: " + na.join(", ")));
  const summary = el("table", {class: "summary"});
  for (const s of call.s) {
    summary.append(el("tr", {title: s[2]}, el("th", {scope: "row"}, s[0]), el("td", {}, s[1])));
  }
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
function toggle(button) {
  const row = button.closest("tr");
  const next = row.nextElementSibling;
  if (next && next.classList.contains("details")) {
    next.remove();
    button.setAttribute("aria-expanded", "false");
    return;
  }
  const call = JSON.parse(document.getElementById("d" + row.dataset.call).textContent);
  const cell = el("td", {colspan: String(row.children.length)}, details(call));
  row.after(el("tr", {class: "details", id: "call-" + row.dataset.call}, cell));
  button.setAttribute("aria-expanded", "true");
}
const table = document.querySelector("table.overview");
const rows = Array.from(table.tBodies[0].rows);
let verdictFilter = "";
function applyFilter() {
  const words = document.getElementById("filter").value.toLowerCase();
  let shown = 0;
  for (const row of rows) {
    const ok = (!verdictFilter || row.dataset.verdict === verdictFilter) &&
               (!words || row.textContent.toLowerCase().includes(words));
    row.hidden = !ok;
    const next = row.nextElementSibling;
    if (next && next.classList.contains("details")) next.hidden = !ok;
    shown += ok ? 1 : 0;
  }
  document.getElementById("shown").textContent = shown + " of " + rows.length + " calls shown";
}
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
for (const th of table.tHead.rows[0].cells) {
  if (!th.dataset.sort) continue;
  th.addEventListener("click", () => {
    const column = th.cellIndex;
    const up = th.getAttribute("aria-sort") !== "ascending";
    for (const other of table.tHead.rows[0].cells) other.removeAttribute("aria-sort");
    th.setAttribute("aria-sort", up ? "ascending" : "descending");
    const key = row => {
      const cell = row.cells[column];
      return th.dataset.sort === "number" ? Number(cell.dataset.key) : cell.textContent;
    };
    const sorted = rows.slice().sort((a, b) => {
      const x = key(a), y = key(b);
      return (x < y ? -1 : x > y ? 1 : 0) * (up ? 1 : -1);
    });
    const body = table.tBodies[0];
    for (const row of sorted) {
      const next = row.nextElementSibling;
      body.append(row);
      if (next && next.classList.contains("details")) body.append(next);
    }
  });
}
table.addEventListener("click", event => {
  const button = event.target.closest("button.open");
  if (button) toggle(button);
});
document.getElementById("open-all").addEventListener("click", () => {
  for (const row of rows) {
    const next = row.nextElementSibling;
    if (!row.hidden && !(next && next.classList.contains("details"))) toggle(row.querySelector("button.open"));
  }
});
// Printing shows the details of the calls shown, when there are few enough
// to print; a fleet's page prints its overview.
window.addEventListener("beforeprint", () => {
  const shown = rows.filter(row => !row.hidden);
  if (shown.length > 100) return;
  for (const row of shown) {
    const next = row.nextElementSibling;
    if (!(next && next.classList.contains("details"))) toggle(row.querySelector("button.open"));
  }
});
applyFilter();
if (rows.length === 1) toggle(rows[0].querySelector("button.open"));
)js";

}  // namespace moxtrace::tools
