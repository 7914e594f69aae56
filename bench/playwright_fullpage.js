// The reference for the capture benchmark: playwright-core drives the same Chromium through a
// full-page screenshot of the same page at the same viewport, and prints its timings as one JSON
// line: {"launch_ms", "goto_ms", "screenshot_ms", "total_ms", "height"}.
//   node bench/playwright_fullpage.js URL OUT.png
const path = require('path');
const { chromium } = require(path.join(__dirname, '..', 'ui', 'node_modules', 'playwright-core'));

async function main() {
  const [url, out] = process.argv.slice(2);
  if (!url || !out) throw new Error('usage: playwright_fullpage.js URL OUT.png');
  const ms = (from) => Number(process.hrtime.bigint() - from) / 1e6;
  const start = process.hrtime.bigint();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    chromiumSandbox: false, // the default: root needs --no-sandbox
  });
  const launched = process.hrtime.bigint();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    const opened = process.hrtime.bigint();
    await page.goto(url); // waits for the load event
    const loaded = process.hrtime.bigint();
    const png = await page.screenshot({ path: out, fullPage: true });
    const done = process.hrtime.bigint();
    console.log(JSON.stringify({
      launch_ms: Number(launched - start) / 1e6,
      goto_ms: Number(loaded - opened) / 1e6,
      screenshot_ms: Number(done - loaded) / 1e6,
      total_ms: ms(start),
      height: png.readUInt32BE(20),
    }));
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
