// The page's cut of the crawled text for the script request (4,000 code units, whole characters)
// against a plain slice and against segmenting the whole text, on crawled texts of growing size.
// Run: node bench/text_cut_bench.mjs (figures in bench/RESULTS.md).
import { buildScriptRequest } from '../ui/src/planning.js';
import { characterStarts } from '../ui/src/characters.js';

const sentence = 'Ship faster with Acme 🚀 — 日本語のテキストも 👨‍👩‍👧 🇺🇸 1️⃣ café. ';
function timed(label, run) {
  const times = [];
  for (let i = 0; i < 7; i++) {
    const start = process.hrtime.bigint();
    run();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  console.log(`${label}: best ${times[0].toFixed(3)} ms, median ${times[3].toFixed(3)} ms`);
}
for (const units of [10_000, 100_000, 1_000_000, 8_000_000]) {
  const text = sentence.repeat(Math.ceil(units / sentence.length)).slice(0, units);
  timed(`${units} units, plain slice`, () => text.slice(0, 4000));
  timed(`${units} units, whole characters (request)`, () => buildScriptRequest({ crawl: { cleaned_text: text }, voice: '' }));
  // Segmenting everything grows with the text (seconds past 100,000 units): measured small only.
  if (units > 100_000) continue;
  timed(`${units} units, segmenting the whole text`, () => {
    const starts = characterStarts(text);
    return text.slice(0, starts.findLast((s) => s <= 4000));
  });
}
