#include "html_style.h"

namespace kestrafon {

// Light and dark colours by prefers-color-scheme, plain black on white in
// print; nesting drawn as left padding with a guide line per level, from the
// row's --level; verdicts by colour and weight, and always by their text;
// links underlined in every scheme, and the section or row a link led to
// marked. A finding's marker says its severity in words, and is set off by
// a bar and a background of the severity's colour; its row gets the bar
// too, so that a broken attach or GOTO shows from afar. The summary of the
// findings scrolls in a box of its own, its lists of 200 entries laid out
// as they come near. The tables share one fixed set of column
// widths, so that their columns line up and a table is laid out without measuring its rows; a
// section far off the screen is not laid out at all until it comes near
// (content-visibility), which lets the page of a big suite open.
const std::string_view kPageStyle = R"css(:root {
  color-scheme: light dark;
  --text: #1d1f23; --page: #ffffff; --muted: #5c6370; --rule: #d9dde4; --guide: #c3c9d4;
  --header: #eaeef5; --stray: #fdf1dc; --link: #0b57c2; --target: #fff3b0;
  --pass: #0f6128; --pass-back: #e0f2e5;
  --fail: #a0111a; --fail-back: #fbe2e3;
  --inconc: #774f00; --inconc-back: #fbefd2;
  --step: 1.5rem;
}
@media (prefers-color-scheme: dark) {
  :root {
    --text: #e2e4e8; --page: #15171b; --muted: #9ba2ae; --rule: #2f333b; --guide: #434955;
    --header: #212634; --stray: #33291a; --link: #8cb8ff; --target: #3d3612;
    --pass: #84dc9f; --pass-back: #13301c;
    --fail: #ff9299; --fail-back: #3b1619;
    --inconc: #f3c86e; --inconc-back: #362a11;
  }
}
body {
  margin: 1.5rem auto; padding: 0 1rem; max-width: 90rem;
  font: 1rem/1.4 system-ui, sans-serif; color: var(--text); background: var(--page);
}
h1 { font-size: 1.6rem; margin: 0 0 1rem; }
h2 { font-size: 1.15rem; margin: 2rem 0 .2rem; }
h1, h2, .heading-cntd { font-family: ui-monospace, monospace; white-space: pre-wrap; }
p.heading-cntd { margin: 0; color: var(--muted); }
.attached-by { color: var(--muted); }
p.attached-by { margin: .2rem 0 0; }
main > section { content-visibility: auto; contain-intrinsic-size: auto 40rem; }
table { border-collapse: collapse; width: 100%; table-layout: fixed; margin-top: .5rem; font: .9rem/1.35 ui-monospace, monospace; }
col.no { width: 4rem; }
col.label { width: 8rem; }
col.constraint { width: 12rem; }
col.verdict { width: 7rem; }
col.comments { width: 14rem; }
dl.test-header { display: grid; grid-template-columns: max-content 1fr; gap: .1rem 1rem; margin: .3rem 0 0; }
dl.test-header dt { color: var(--muted); font-weight: 600; }
dl.test-header dd { margin: 0; white-space: pre-wrap; }
th { text-align: left; font-weight: 600; color: var(--muted); padding: .2rem .5rem; border-bottom: 2px solid var(--rule); }
td { vertical-align: top; padding: .1rem .5rem; border-bottom: 1px solid var(--rule); white-space: pre-wrap; tab-size: 4; overflow-wrap: anywhere; }
td.comments { color: var(--muted); font-family: system-ui, sans-serif; }
td.no { text-align: right; color: var(--muted); }
td.label { font-weight: 600; }
td.behaviour {
  --indent: calc(clamp(0, var(--level, 0), 40) * var(--step));
  padding-left: calc(.5rem + var(--indent));
  background: repeating-linear-gradient(to right, var(--guide) 0 1px, transparent 1px var(--step)) no-repeat .5rem 0 / var(--indent) 100%;
}
tr.header td { background: var(--header); font-weight: 600; padding-top: .4rem; }
tr.stray td { background: var(--stray); font-style: italic; }
td.verdict.pass { color: var(--pass); background: var(--pass-back); }
td.verdict.fail { color: var(--fail); background: var(--fail-back); font-weight: 700; }
td.verdict.inconc { color: var(--inconc); background: var(--inconc-back); }
td.verdict.prelim { font-style: italic; }
.no-tests { font-style: italic; color: var(--muted); }
a { color: var(--link); text-decoration: underline; }
nav.index { margin: 0 0 1.5rem; }
nav.index h2 { margin: 0 0 .3rem; }
nav.index ol { columns: 20rem; column-gap: 2rem; margin: 0; padding-left: 2.5rem; font-family: ui-monospace, monospace; }
nav.index li { break-inside: avoid; }
nav.index .kind { color: var(--muted); font: .8rem system-ui, sans-serif; }
nav.index details ol { columns: auto; padding-left: 1.5rem; }
nav.index summary { cursor: pointer; font-family: ui-monospace, monospace; }
nav.index details.kind-group > summary { font: 700 1rem system-ui, sans-serif; }
nav.index .count { color: var(--muted); font: .8rem system-ui, sans-serif; }
tr:target td, section:target > h2 { background: var(--target); }
p.finding { margin: .15rem 0 0; padding: .05rem .4rem; border-left: .25rem solid var(--fail); background: var(--fail-back); color: var(--text); font: .85rem/1.3 system-ui, sans-serif; white-space: normal; }
p.finding.warning { border-left-color: var(--inconc); background: var(--inconc-back); }
.finding.error b, nav.findings li.error b { color: var(--fail); }
.finding.warning b, nav.findings li.warning b { color: var(--inconc); }
tr:has(p.finding.error) > td.no { box-shadow: inset .25rem 0 var(--fail); }
tr:has(p.finding.warning) > td.no { box-shadow: inset .25rem 0 var(--inconc); }
p.finding:target { outline: 2px solid var(--link); }
nav.findings { margin: 0 0 1.5rem; }
nav.findings h2 { margin: 0 0 .3rem; }
nav.findings .findings-list { max-height: 16rem; overflow: auto; }
nav.findings ol { margin: 0; padding-left: 3.5rem; content-visibility: auto; contain-intrinsic-size: auto 280rem; }
p.findings { margin: 0 0 1rem; color: var(--muted); }
@media print {
  :root {
    color-scheme: light;
    --text: #000000; --page: #ffffff; --muted: #444444; --rule: #bbbbbb; --guide: #cccccc;
    --header: #eeeeee; --stray: #f4f4f4;
    --pass: #0f6128; --fail: #a0111a; --inconc: #774f00;
  }
  body { margin: 0; padding: 0; max-width: none; font-size: 10pt; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; }
  h2 { break-after: avoid; }
  main > section { content-visibility: visible; }
  a { color: inherit; }
  nav.index { break-after: page; }
  nav.findings .findings-list { max-height: none; overflow: visible; }
  nav.findings ol { content-visibility: visible; }
}
)css";

}  // namespace kestrafon
