// The built page in real Chromium, with a stand-in for the window shell's bridge that records every
// command call and answers from a table, and a loopback stand-in for the sign-in service.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { build } from 'vite';
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { TEXTS, UI_LANGUAGES } from '../src/texts.js';

const BROWSER = '/usr/bin/chromium';
const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
// Screenshots of the layout, for a person to look at.
const ARTIFACTS = process.env.LUMAFRAME_TEST_ARTIFACTS ?? path.join(uiDir, '..', 'build', 'test-artifacts', 'ui-layout');
// What is wrong with the page's texts as shown (see the file); the real window's tests use it too.
const LAYOUT_PROBE = readFileSync(path.join(uiDir, 'test', 'layout_probe.js'), 'utf8');
// The panels that work fills, shown empty in the layout tests so that their texts are measured too.
const WORK_PANELS = ['crawlResult', 'scriptResult', 'scriptEditedBar', 'byokSettings', 'voiceResult', 'videoResult'];
const PNG_1PX =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

let work;
let pageServer;
let pageBase;
let authServer;
let authBase;
let browser;
let mp3DataUrl;
const authSeen = [];
const authAnswers = {};

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`)));
}

function staticServer(root) {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };
  return http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(root, rel);
    if (!file.startsWith(root) || !existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
}

function authStandIn() {
  return http.createServer((req, res) => {
    const cors = {
      'Access-Control-Allow-Origin': '*',
      'Access-Control-Allow-Headers': 'Content-Type, Authorization',
      'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
    };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      authSeen.push({ method: req.method, url: req.url, auth: req.headers.authorization ?? null, body });
      const [status, text] = authAnswers[req.url] ?? [404, '{"error":"no route"}'];
      res.writeHead(status, { ...cors, 'Content-Type': 'application/json' });
      res.end(text);
    });
  });
}

// Installed before the page's own script: the bridge stand-in and the message boxes.
function installShell({ answers, storage, secrets, serviceBase, confirmAnswer }) {
  for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
  window.__calls = [];
  window.__held = [];
  window.__boxes = [];
  window.__console = [];
  window.__answers = answers;
  window.__confirmAnswer = confirmAnswer;
  window.__listeners = {};
  window.__secrets = { ...secrets };
  window.lumaframe = {
    invoke(name, args) {
      window.__calls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})) });
      const queue = window.__answers[name];
      const answer = Array.isArray(queue) ? (queue.length > 1 ? queue.shift() : queue[0]) : queue;
      if (!answer) return Promise.reject(`Command ${name} not found`);
      // A held answer waits until the test settles it: a slow command.
      if (answer.hold) return new Promise((resolve, reject) => window.__held.push({ name, resolve, reject }));
      // A file answer may depend on the file's suffix: voice-overs read as audio, the rest as pictures.
      const bySuffix = Object.entries(answer.bySuffix ?? {}).find(([suffix]) => String(args?.path).endsWith(suffix));
      const value = bySuffix ? bySuffix[1] : answer.value;
      return answer.ok ? Promise.resolve(value) : Promise.reject(value);
    },
    listen(name, cb) {
      (window.__listeners[name] ||= []).push(cb);
      return () => {};
    },
    secrets: {
      get: async (k) => (k in window.__secrets ? window.__secrets[k] : null),
      set: async (k, v) => {
        window.__secrets[k] = v;
      },
      remove: async (k) => {
        delete window.__secrets[k];
      },
    },
    serviceBase,
  };
  window.alert = (m) => window.__boxes.push(m);
  window.confirm = (m) => {
    window.__boxes.push(`confirm: ${m}`);
    return Promise.resolve(window.__confirmAnswer);
  };
  const log = console.log.bind(console);
  console.log = (...args) => {
    window.__console.push(args.map(String).join(' '));
    log(...args);
  };
}

const CRAWL = {
  title: 'Shop <b>"Best"</b>',
  description: 'A <i>fine</i> shop',
  h1: 'Shop',
  h2s: ['<img src=x onerror="window.__pwned=1">', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven'],
  paragraphs: [],
  screenshot_paths: ['/shots/site_0.png', '/shots/site_1.png'],
  cleaned_text: 'x'.repeat(4500),
  highlights: { prices: ['$9', '$19'], ratings: ['4.8'], features: ['<script>no</script>'], ctas: [], logos: ['Logo'] },
  brand_colors: ['#6366f1', 'red;background:url(javascript:x)'],
  site_image_paths: ['/shots/pic_0.png'],
};
const SCRIPT = { hook: 'Hook text', problem: 'Problem text', product: 'Product text', proof: '', cta: 'Buy now', full_text: '', source: 'fallback', fallback_reason: 'unavailable' };

function baseAnswers() {
  return {
    check_env: { ok: true, value: { ffmpeg: false, tts: true, browser: null } },
    crawl_url: { ok: true, value: CRAWL },
    generate_script: { ok: true, value: SCRIPT },
    generate_voiceover: { ok: true, value: '/shots/vo_1.mp3' },
    read_file_as_data_url: { ok: true, value: PNG_1PX, bySuffix: { '.mp3': mp3DataUrl } },
    get_output_dir: { ok: true, value: 'C:\\Users\\me\\Videos\\Lumaframe' },
    compose_video: { ok: true, value: 'C:\\Users\\me\\Videos\\Lumaframe\\Lumaframe_1.mp4' },
    open_path: { ok: false, value: 'C:\\x: path not found' },
  };
}

async function openPage({ answers = baseAnswers(), storage = {}, secrets = {}, confirmAnswer = true, bridge = true, locale = 'en-US', clock = false, viewport } = {}) {
  const context = await browser.newContext({ locale, ...(viewport ? { viewport } : {}) });
  context.setDefaultTimeout(8000);
  const page = await context.newPage();
  if (clock) await page.clock.install();
  if (bridge) await page.addInitScript(installShell, { answers, storage, secrets, serviceBase: authBase, confirmAnswer });
  else await page.addInitScript(() => {
    window.__boxes = [];
    window.alert = (m) => window.__boxes.push(m);
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${pageBase}/index.html`);
  await page.waitForFunction(() => document.getElementById('voiceSelect').options.length > 0);
  // From here on the page's time moves only when the test runs it: a test slowed down between two
  // steps must not see a countdown tick by the wall clock. Nothing is counting yet at the jump.
  if (clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 3_600_000);
  return { page, context, errors };
}

const calls = (page, name) => page.evaluate((n) => window.__calls.filter((c) => c.name === n), name);
const boxes = (page) => page.evaluate(() => window.__boxes);
const logLines = (page) => page.evaluate(() => [...document.querySelectorAll('#logArea > *')].map((n) => n.textContent.replace(/^\[[^\]]*\] /, '')));
// Polls from the test's side: page-side polling would stop under an installed page clock.
async function until(page, fn, arg) {
  for (let i = 0; i < 200; i++) {
    if (await page.evaluate(fn, arg)) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  const seen = await page.evaluate(() => ({ boxes: window.__boxes, log: document.getElementById('logArea').textContent }));
  throw new Error(`condition never held: ${fn} ${JSON.stringify(seen)} ${JSON.stringify(authSeen)}`);
}
const visible = (page, id) => page.evaluate((i) => !document.getElementById(i).classList.contains('hidden') && !document.getElementById(i).closest('.hidden'), id);
const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

describe.skipIf(!existsSync(BROWSER))('page in Chromium', () => {
  let opened = [];

  beforeAll(async () => {
    work = mkdtempSync(path.join(tmpdir(), 'lmf-ui-'));
    const outDir = path.join(work, 'dist');
    await build({ root: uiDir, logLevel: 'silent', build: { outDir, emptyOutDir: true } });
    pageServer = staticServer(outDir);
    pageBase = await listen(pageServer);
    authServer = authStandIn();
    authBase = await listen(authServer);
    const mp3 = path.join(work, 'tone.mp3');
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2', '-c:a', 'libmp3lame', '-y', mp3]);
    mp3DataUrl = `data:audio/mpeg;base64,${readFileSync(mp3).toString('base64')}`;
    // With scroll bars, which take room from the text as they do in the window.
    browser = await chromium.launch({
      executablePath: BROWSER,
      args: ['--no-sandbox', '--disable-gpu'],
      ignoreDefaultArgs: ['--hide-scrollbars'],
    });
  }, 120000);

  afterAll(async () => {
    await browser?.close();
    await new Promise((r) => pageServer?.close(r));
    await new Promise((r) => authServer?.close(r));
    if (work) rmSync(work, { recursive: true, force: true });
  });

  beforeEach(() => {
    opened = [];
    authSeen.length = 0;
    for (const k of Object.keys(authAnswers)) delete authAnswers[k];
  });

  afterEach(async () => {
    for (const o of opened) await o.context.close();
  });

  async function start(options) {
    const o = await openPage(options);
    opened.push(o);
    return o;
  }

  it('starts in the browser language with every control filled and the banner of missing tools', async () => {
    const { page, errors } = await start({ locale: 'de-DE' });
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('de');
    expect(await page.evaluate(() => localStorage.getItem('lmf-lang'))).toBe('de');
    expect(await page.evaluate(() => [...document.getElementById('langSelect').options].map((o) => o.value))).toEqual(['en', 'zh', 'ja', 'ko', 'de', 'fr', 'es', 'pt']);
    expect(await page.evaluate(() => document.querySelectorAll('#voiceSelect optgroup').length)).toBe(8);
    expect(await page.evaluate(() => document.getElementById('voiceSelect').options.length)).toBe(17);
    expect(await page.evaluate(() => document.getElementById('voiceSelect').value)).toBe('de-DE-TanjaNeural');
    expect(await page.evaluate(() => document.getElementById('voiceSelect').options[1].textContent)).toBe('Guy (männlich)');
    expect(await text(page, 'crawlBtn')).toBe('🔍 Abrufen');
    expect(await text(page, 'currentTplLabel')).toBe('Hero (ausgewogen)');
    expect(await page.evaluate(() => document.getElementById('baseUrlInput').placeholder)).toBe('Basis-URL (Standard: https://openrouter.ai/api/v1)');
    await page.waitForFunction(() => !document.getElementById('envBanner').classList.contains('hidden'));
    const items = await page.evaluate(() => [...document.querySelectorAll('#envBannerItems li')].map((li) => li.textContent));
    expect(items).toHaveLength(2);
    expect(items[0].startsWith('• FFmpeg nicht gefunden')).toBe(true);
    expect(items[1]).toBe('• Kein Edge/Chrome gefunden — Videos verwenden Platzhalterbilder statt echter Screenshots');
    await page.click('#envDismiss');
    expect(await visible(page, 'envBanner')).toBe(false);
    expect(await page.evaluate(() => window.__console)).toContain('[LMF] progress listener registered, bridge = true');
    expect(await page.evaluate(() => document.getElementById('step-1-btn').classList.contains('active'))).toBe(true);
    expect(errors).toEqual([]);
  });

  it('writes each line of the missing-tools banner whole, without a gap inside a word, in every language', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    const problems = [];
    for (const { code } of UI_LANGUAGES) {
      const { page } = await start({ storage: { 'lmf-lang': code } });
      await page.waitForFunction(() => !document.getElementById('envBanner').classList.contains('hidden'));
      const items = await page.evaluate(() => [...document.querySelectorAll('#envBannerItems li')].map((li) => li.textContent));
      expect(items).toEqual([`• ${TEXTS['env.ffmpeg'][code]}`, `• ${TEXTS['env.browser'][code]}`]);
      for (const problem of await page.evaluate(`(${LAYOUT_PROBE})()`)) problems.push(`${code}: ${problem}`);
      await page.locator('#envBanner').screenshot({ path: path.join(ARTIFACTS, `banner_${code}.png`) });
    }
    expect(problems).toEqual([]);

    // The lines follow a change of UI language, the bullet kept out of the text.
    const { page } = await start();
    await page.waitForFunction(() => !document.getElementById('envBanner').classList.contains('hidden'));
    await page.selectOption('#langSelect', 'ja');
    const lines = await page.evaluate(() =>
      [...document.querySelectorAll('#envBannerItems li')].map((li) => [li.textContent, li.firstChild.textContent]),
    );
    expect(lines).toEqual([
      [`• ${TEXTS['env.ffmpeg'].ja}`, '• '],
      [`• ${TEXTS['env.browser'].ja}`, '• '],
    ]);
  });

  it('crawls, shows page values as text and moves to step 2', async () => {
    const { page, errors } = await start({ storage: { 'lmf-settings': '{"voice":"ja-JP-KeitaNeural"}', 'lmf-lang': 'ja' } });
    await page.fill('#urlInput', '   ');
    await page.click('#crawlBtn');
    expect(await boxes(page)).toEqual(['先にURLを入力してください']);
    expect(await calls(page, 'crawl_url')).toEqual([]);

    await page.fill('#urlInput', '  https://shop.example/  ');
    await page.click('#crawlBtn');
    await page.waitForFunction(() => !document.getElementById('step2').classList.contains('hidden'));
    expect((await calls(page, 'crawl_url'))[0].args).toEqual({ url: 'https://shop.example/', lang: 'ja' });
    expect(await text(page, 'pageTitle')).toBe(CRAWL.title);
    const chips = await page.evaluate(() => [...document.querySelectorAll('#pageHighlights .hl-chip')].map((c) => c.textContent));
    expect(chips).toEqual(CRAWL.h2s.slice(0, 6));
    expect(await page.evaluate(() => document.querySelectorAll('#screenshotGrid img').length)).toBe(3);
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
    const swatches = await page.evaluate(() => [...document.querySelectorAll('#highlightsBox .brand-swatch')].map((s) => s.title));
    expect(swatches).toEqual(CRAWL.brand_colors);
    expect(await page.evaluate(() => [...document.querySelectorAll('#highlightsBox .hl-label')].map((l) => l.textContent))).toEqual(['🎨 ブランド', '💰 価格', '⭐ 評価', '✨ 機能']);
    expect(await page.evaluate(() => document.querySelector('#highlightsBox .hl-feature').textContent)).toBe('<script>no</script>');
    const log = await logLines(page);
    expect(log).toContain('Crawling https://shop.example/ (text + screenshots)...');
    expect(log).toContain('✅ Crawled: "Shop <b>"Best"</b>" — 2 shot(s) + 1 site image(s), 4 highlights found');
    expect(await text(page, 'crawlBtn')).toBe('🔍 取得');
    expect(await page.evaluate(() => document.getElementById('crawlBtn').disabled)).toBe(false);
    expect(errors).toEqual([]);
  });

  it('reports a failed crawl in the log and a message box', async () => {
    const answers = { ...baseAnswers(), crawl_url: { ok: false, value: 'all browsers failed' } };
    const { page } = await start({ answers });
    await page.click('#crawlBtn');
    await page.waitForFunction(() => window.__boxes.length > 0);
    expect(await boxes(page)).toEqual(['Crawl failed: all browsers failed']);
    expect(await logLines(page)).toContain('❌ Crawl failed: all browsers failed');
  });

  it('gates the AI script behind sign-in, then sends a full ScriptRequest with an own key', async () => {
    const { page } = await start({ storage: { 'lmf-settings': '{"template":"pricing"}' } });
    // The UI stays English; a German voice makes German content.
    await page.click('#step-3-btn');
    await page.selectOption('#voiceSelect', 'de-DE-TanjaNeural');
    await page.click('#step-2-btn');
    await page.click('#genScriptBtn');
    expect(await boxes(page)).toEqual(['Crawl a URL first']);
    await page.click('#step-1-btn');
    await page.click('#crawlBtn');
    await page.waitForFunction(() => !document.getElementById('step2').classList.contains('hidden'));

    await page.click('#genScriptBtn');
    expect(await calls(page, 'generate_script')).toEqual([]);
    expect((await boxes(page)).at(-1)).toBe(
      'Sign in required — use the Account card on the left to sign in with an email code before generating an AI script.',
    );
    expect(await logLines(page)).toContain('⚠️ Login required for AI script — highlighting Account card');
    expect(await page.evaluate(() => document.getElementById('loginCard').classList.contains('login-ring'))).toBe(true);

    await page.click('label:has(> input[name="aiProvider"][value="byok"])');
    expect(await visible(page, 'byokSettings')).toBe(true);
    await page.fill('#apiKeyInput', '  sk-test-key ');
    await page.fill('#modelInput', ' my/model ');
    await page.click('#genScriptBtn');
    await page.waitForFunction(() => !document.getElementById('step3').classList.contains('hidden'));
    const [call] = await calls(page, 'generate_script');
    expect(call.args.req).toEqual({
      url_content: 'x'.repeat(4000),
      template: 'pricing',
      lang: 'de',
      provider: 'byok',
      api_key: 'sk-test-key',
      base_url: null,
      model: 'my/model',
      auth_token: null,
      site_images: ['/shots/pic_0.png'],
      highlights: CRAWL.highlights,
    });
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('lmf-settings')));
    expect(stored).toEqual({ provider: 'byok', apiKey: '', baseUrl: '', model: 'my/model', voice: 'de-DE-TanjaNeural', template: 'pricing', aspectRatio: '9:16' });
    expect(await page.evaluate(() => window.__secrets.apiKey)).toBe('sk-test-key');

    expect(await page.evaluate(() => document.getElementById('hookInput').value)).toBe('Hook text');
    expect(await text(page, 'count-hook')).toBe('9 chars');
    expect(await text(page, 'count-proof')).toBe('0 chars');
    expect(await text(page, 'scriptEstDur')).toBe('8.0s');
    const log = await logLines(page);
    expect(log).toContain('Generating script via byok (template=pricing)...');
    expect(log).toContain('✅ Script — 5 parts: Hook(9) + Problem(12) + Product(12) + Proof(0) + CTA(7)');
    expect(log).toContain(`⚠️ Official AI is unavailable right now (offline or overloaded) — generated a basic script instead. Add your own API key in Settings for better results.`);
  });

  it('makes a voice-over, reads its duration from the audio element and composes with the planned subtitles', async () => {
    const answers = baseAnswers();
    answers.read_file_as_data_url = { ok: true, value: 'PLACEHOLDER' };
    const { page } = await start({ answers, secrets: { apiKey: 'sk-stored' }, storage: { 'lmf-settings': '{"provider":"byok"}' } });
    await page.evaluate((mp3) => {
      window.__answers.read_file_as_data_url = { ok: true, value: mp3 };
    }, mp3DataUrl);
    await page.waitForFunction(() => document.getElementById('apiKeyInput').value === 'sk-stored');
    await page.fill('#urlInput', 'https://shop.example/');
    await page.click('#crawlBtn');
    await page.waitForFunction(() => !document.getElementById('step2').classList.contains('hidden'));
    await page.click('#genScriptBtn');
    await page.waitForFunction(() => !document.getElementById('step3').classList.contains('hidden'));

    await page.click('#step-4-btn');
    await page.click('#composeBtn');
    expect((await boxes(page)).at(-1)).toBe('Generate voiceover first');

    await page.click('#step-3-btn');
    await page.click('#genVoiceBtn');
    await page.waitForFunction(() => !document.getElementById('step4').classList.contains('hidden'), null, { timeout: 15000 });
    const [tts] = await calls(page, 'generate_voiceover');
    expect(tts.args.req.text).toBe('Hook text\n\nProblem text\n\nProduct text\n\nBuy now');
    expect(tts.args.req.voice).toBe('en-US-AriaNeural');
    expect(tts.args.req.output_path).toMatch(/^lumaframe_vo_\d+\.mp3$/);
    const label = await text(page, 'audioDurLabel');
    expect(label).toMatch(/^· duration 2\.\ds$/);
    const duration = await page.evaluate(() => document.getElementById('voicePlayer').duration);
    expect((await logLines(page)).some((l) => l.startsWith('✅ Voiceover ready (2.') && l.endsWith(') — /shots/vo_1.mp3'))).toBe(true);

    await page.click('label:has(> input[name="aspectRatio"][value="16:9"])');
    await page.click('#composeBtn');
    await page.waitForFunction(() => !document.getElementById('videoResult').classList.contains('hidden'));
    const [compose] = await calls(page, 'compose_video');
    const req = compose.args.req;
    expect(req.output_path).toMatch(/^C:\\Users\\me\\Videos\\Lumaframe\\Lumaframe_\d+\.mp4$/);
    expect(req).toMatchObject({
      screenshot_paths: CRAWL.screenshot_paths,
      audio_path: '/shots/vo_1.mp3',
      bgm_path: null,
      template: 'hero',
      brand_color: '#6366f1',
      aspect_ratio: '16:9',
      site_url: 'https://shop.example/',
      title: CRAWL.title,
      site_images: CRAWL.site_image_paths,
    });
    expect(req.audio_duration).toBeCloseTo(duration, 6);
    expect(req.subtitles.map((s) => s.text)).toEqual(['Hook text', 'Problem text', 'Product text', 'Buy now']);
    expect(req.subtitles[0].start).toBe(0.3);
    const log = await logLines(page);
    expect(log).toContain('Video size → 16:9');
    expect(log).toContain('Composing video (template=hero)...');
    expect(log).toContain('✅ Video saved: C:\\Users\\me\\Videos\\Lumaframe\\Lumaframe_1.mp4');
    expect(log.filter((l) => l.startsWith('❌'))).toEqual([]);

    await page.click('#openVideoBtn');
    expect((await calls(page, 'open_path'))[0].args).toEqual({ path: 'C:\\Users\\me\\Videos\\Lumaframe\\Lumaframe_1.mp4' });
    await page.waitForFunction(() => window.__boxes.some((b) => b.startsWith("Couldn't open")));
    expect((await boxes(page)).at(-1)).toBe("Couldn't open the folder. Your video was saved to:\nC:\\Users\\me\\Videos\\Lumaframe\\Lumaframe_1.mp4");
    expect(await logLines(page)).toContain('⚠️ Reveal failed: C:\\x: path not found');

    await page.click('#newVideoBtn');
    expect(await visible(page, 'step1')).toBe(true);
    expect(await visible(page, 'videoResult')).toBe(false);
    expect((await logLines(page)).at(-1)).toBe('🔄 Started new video — previous work cleared');
    await page.click('#step-4-btn');
    await page.click('#composeBtn');
    expect((await boxes(page)).at(-1)).toBe('Generate voiceover first');
  });

  it('regenerates a stale voice-over before composing and stops when the user cancels after a failure', async () => {
    const answers = baseAnswers();
    answers.generate_voiceover = [{ ok: true, value: '/shots/vo_1.mp3' }, { ok: false, value: 'edge-tts exited with exit code: 1' }];
    const { page } = await start({ answers, confirmAnswer: false, secrets: { apiKey: 'k' }, storage: { 'lmf-settings': '{"provider":"byok"}' } });
    await page.waitForFunction(() => document.getElementById('apiKeyInput').value === 'k');
    await page.click('#crawlBtn');
    await page.waitForFunction(() => !document.getElementById('step2').classList.contains('hidden'));
    await page.click('#genScriptBtn');
    await page.waitForFunction(() => !document.getElementById('step3').classList.contains('hidden'));
    await page.click('#genVoiceBtn');
    await page.waitForFunction(() => !document.getElementById('voiceResult').classList.contains('hidden'), null, { timeout: 15000 });
    expect(await text(page, 'audioDurLabel')).toMatch(/^· duration 2\.\ds$/);

    await page.click('#step-2-btn');
    await page.fill('#ctaInput', 'Buy it today');
    expect(await visible(page, 'scriptEditedBar')).toBe(true);
    expect(await text(page, 'count-cta')).toBe('12 chars');

    await page.click('#step-4-btn');
    await page.click('#composeBtn');
    await page.waitForFunction(() => window.__boxes.some((b) => b.startsWith('confirm: ')));
    const log = await logLines(page);
    expect(log).toContain('⚠️ Script v1 ≠ Audio v0 — auto-regenerating voiceover...');
    expect(log).toContain('❌ TTS failed: edge-tts exited with exit code: 1');
    expect(log).toContain('❌ Auto-regenerate voice failed: edge-tts exited with exit code: 1');
    expect(await boxes(page)).toContain("TTS failed: edge-tts exited with exit code: 1\n\nHint: run 'pip install edge-tts'");
    expect((await boxes(page)).at(-1)).toBe(
      'confirm: The script changed but the voiceover failed.\nSubtitles may drift out of sync.\nCompose anyway?',
    );
    expect(await calls(page, 'compose_video')).toEqual([]);
    expect(await calls(page, 'get_output_dir')).toEqual([]);
    expect(await page.evaluate(() => document.getElementById('composeBtn').disabled)).toBe(false);
  });

  it('fails a compose without screenshot frames before asking for the output folder', async () => {
    const answers = baseAnswers();
    answers.crawl_url = { ok: true, value: { ...CRAWL, screenshot_paths: [], site_image_paths: [] } };
    const { page } = await start({ answers, secrets: { apiKey: 'k' }, storage: { 'lmf-settings': '{"provider":"byok"}' } });
    await page.waitForFunction(() => document.getElementById('apiKeyInput').value === 'k');
    await page.click('#crawlBtn');
    await page.waitForFunction(() => !document.getElementById('step2').classList.contains('hidden'));
    expect(await page.evaluate(() => document.querySelector('#screenshotGrid').textContent)).toBe('No screenshots captured (will use placeholder shots)');
    await page.click('#genScriptBtn');
    await page.waitForFunction(() => !document.getElementById('step3').classList.contains('hidden'));
    await page.click('#genVoiceBtn');
    await page.waitForFunction(() => !document.getElementById('step4').classList.contains('hidden'), null, { timeout: 15000 });
    await page.click('#composeBtn');
    await page.waitForFunction(() => window.__boxes.some((b) => b.startsWith('Video compose failed')));
    expect((await boxes(page)).at(-1)).toBe('Video compose failed: Error: No screenshot frames available');
    expect(await logLines(page)).toContain('❌ Compose failed: Error: No screenshot frames available');
    expect(await calls(page, 'get_output_dir')).toEqual([]);
    expect(await calls(page, 'compose_video')).toEqual([]);
  });

  it('moves the named progress bar and logs the message', async () => {
    const { page } = await start();
    await page.evaluate(() => window.__listeners.progress.forEach((cb) => cb({ step: 'tts', percent: 42.6, message: 'Speaking' })));
    await page.evaluate(() => window.__listeners.progress.forEach((cb) => cb({ step: 'nope', percent: 10, message: '' })));
    await page.evaluate(() => window.__listeners.progress.forEach((cb) => cb(undefined)));
    expect(await page.evaluate(() => document.getElementById('bar-tts').style.width)).toBe('43%');
    expect((await logLines(page)).filter((l) => l.includes('⏳'))).toEqual(['  ⏳ Speaking (43%)']);
    expect((await page.evaluate(() => window.__console)).some((l) => l.startsWith('[LMF progress]'))).toBe(true);
  });

  it('switches the UI language: texts, voice, settings and log follow', async () => {
    const { page } = await start({ storage: { 'lmf-lang': 'ja', 'lmf-settings': '{"voice":"ja-JP-KeitaNeural"}' } });
    await page.click('#crawlBtn');
    await page.waitForFunction(() => !document.getElementById('step2').classList.contains('hidden'));
    await page.selectOption('#langSelect', 'zh');
    expect(await page.evaluate(() => document.getElementById('voiceSelect').value)).toBe('zh-CN-YunxiNeural');
    expect(await text(page, 'genScriptBtn')).toBe('✍️ 生成脚本');
    expect(await page.evaluate(() => document.querySelector('#highlightsBox .hl-label').textContent)).toBe('🎨 品牌色');
    expect((await logLines(page)).at(-1)).toBe('🌐 Language → 简体中文 (zh)');
    expect(JSON.parse(await page.evaluate(() => localStorage.getItem('lmf-settings'))).voice).toBe('zh-CN-YunxiNeural');
    await page.selectOption('#langSelect', 'ja');
    expect(await page.evaluate(() => document.getElementById('voiceSelect').value)).toBe('ja-JP-KeitaNeural');
    await page.click('#step-2-btn');
    await page.click('label:has(> input[name="videoTemplate"][value="feature"])');
    expect(await text(page, 'currentTplLabel')).toBe('Feature（機能深掘り）');
    expect((await logLines(page)).at(-1)).toBe('Template → feature');
  });

  it('signs in with an e-mail code, counts the resend down and signs out', async () => {
    authAnswers['/auth/send-code'] = [200, '{"challengeId":"ch-9"}'];
    authAnswers['/auth/verify'] = [200, '{"token":"tok-9","email":"alice@example.com"}'];
    authAnswers['/auth/logout'] = [200, '{}'];
    const { page } = await start({ clock: true });
    await page.fill('#loginEmail', 'alice@example.c');
    await page.click('#sendCodeBtn');
    expect(await boxes(page)).toEqual(['Enter a valid email address']);
    await page.fill('#loginEmail', '  Alice@Example.COM ');
    await page.click('#sendCodeBtn');
    await until(page, () => !document.getElementById('codeRow').classList.contains('hidden'));
    expect(JSON.parse(authSeen.at(-1).body)).toEqual({ email: 'alice@example.com' });
    expect(await text(page, 'resendBtn')).toBe('Resend in 60s');
    expect(await page.evaluate(() => document.getElementById('resendBtn').disabled)).toBe(true);
    await page.clock.runFor(1000);
    expect(await text(page, 'resendBtn')).toBe('Resend in 59s');
    await page.clock.runFor(59000);
    expect(await text(page, 'resendBtn')).toBe('↻ Resend code');
    expect(await page.evaluate(() => document.getElementById('resendBtn').disabled)).toBe(false);

    await page.fill('#loginCode', '12a456');
    await page.click('#verifyCodeBtn');
    expect((await boxes(page)).at(-1)).toBe('Enter the 6-digit code');
    await page.fill('#loginCode', '123456');
    await page.click('#verifyCodeBtn');
    await until(page, () => !document.getElementById('loggedCard').classList.contains('hidden'));
    expect(JSON.parse(authSeen.at(-1).body)).toEqual({ challengeId: 'ch-9', code: '123456' });
    expect(await text(page, 'loginEmailLabel')).toBe('alice@example.com');
    expect(JSON.parse(await page.evaluate(() => localStorage.getItem('lmf-auth')))).toEqual({ token: null, email: 'alice@example.com', challengeId: null });
    expect(await page.evaluate(() => window.__secrets.authToken)).toBe('tok-9');
    expect(await logLines(page)).toContain('📧 Verification code sent to alice@example.com');
    expect(await logLines(page)).toContain('✅ Signed in: alice@example.com');

    await page.click('#logoutBtn');
    await until(page, () => !document.getElementById('loginForm').classList.contains('hidden'));
    expect(authSeen.at(-1)).toMatchObject({ method: 'POST', url: '/auth/logout', auth: 'Bearer tok-9' });
    expect(await page.evaluate(() => localStorage.getItem('lmf-auth'))).toBeNull();
    expect(await page.evaluate(() => window.__secrets.authToken)).toBeUndefined();
    expect((await logLines(page)).at(-1)).toBe('👋 Signed out');
  });

  it('keeps the resend button in the UI language through language changes, counting or not', async () => {
    authAnswers['/auth/send-code'] = [200, '{"challengeId":"ch-1"}'];
    const { page } = await start({ clock: true, storage: { 'lmf-lang': 'de' } });
    // Before any code is sent the hidden button already speaks the page's language.
    expect(await text(page, 'resendBtn')).toBe(TEXTS['account.resendIn'].de.replace('{s}', '60'));
    await page.fill('#loginEmail', 'alice@example.com');
    await page.click('#sendCodeBtn');
    await until(page, () => !document.getElementById('codeRow').classList.contains('hidden'));
    await page.clock.runFor(1000);
    await page.selectOption('#langSelect', 'fr');
    expect(await text(page, 'resendBtn')).toBe('Renvoi dans 59 s');
    await page.clock.runFor(1000);
    expect(await text(page, 'resendBtn')).toBe('Renvoi dans 58 s');
    await page.clock.runFor(58000);
    expect(await text(page, 'resendBtn')).toBe('↻ Renvoyer le code');
    for (const code of ['es', 'ja']) {
      await page.selectOption('#langSelect', code);
      expect(await text(page, 'resendBtn'), code).toBe(TEXTS['account.resendNow'][code]);
    }
    expect(await page.evaluate(() => document.getElementById('resendBtn').disabled)).toBe(false);
  });

  it('shows the not-configured message for that service error', async () => {
    authAnswers['/auth/send-code'] = [503, '{"error":"auth_not_configured"}'];
    const { page } = await start();
    await page.fill('#loginEmail', 'a@b.co');
    await page.click('#sendCodeBtn');
    await page.waitForFunction(() => window.__boxes.length > 0);
    expect(await boxes(page)).toEqual(['Login service is not deployed yet (the Worker needs a Resend key + the USERS KV namespace).']);
  });

  it('restores a stored sign-in, sends its token with the script, and drops a refused one', async () => {
    authAnswers['/auth/me'] = [200, '{"ok":true,"email":"bob@example.com"}'];
    const stored = { storage: { 'lmf-auth': '{"token":null,"email":"bob@example.com","challengeId":null}' }, secrets: { authToken: 'tok-b' } };
    const first = await start(stored);
    await first.page.waitForFunction(() => [...document.querySelectorAll('#logArea > *')].some((n) => n.textContent.includes('Session restored')));
    expect(authSeen.at(-1)).toMatchObject({ method: 'GET', url: '/auth/me', auth: 'Bearer tok-b' });
    expect(await visible(first.page, 'loggedCard')).toBe(true);
    expect((await logLines(first.page)).at(-1)).toBe('🔐 Session restored: bob@example.com');
    await first.page.click('#crawlBtn');
    await first.page.waitForFunction(() => !document.getElementById('step2').classList.contains('hidden'));
    await first.page.click('#genScriptBtn');
    await first.page.waitForFunction(() => !document.getElementById('step3').classList.contains('hidden'));
    const [call] = await calls(first.page, 'generate_script');
    expect(call.args.req).toMatchObject({ provider: 'cloudflare', api_key: null, auth_token: 'tok-b' });

    authAnswers['/auth/me'] = [401, '{"error":"expired"}'];
    const second = await start(stored);
    await second.page.waitForFunction(() => localStorage.getItem('lmf-auth') === null);
    expect(await visible(second.page, 'loginForm')).toBe(true);
    expect(await second.page.evaluate(() => window.__secrets.authToken)).toBeUndefined();
  });

  it('moves secrets an older version stored in the clear into the secret store', async () => {
    authAnswers['/auth/me'] = [200, 'not json'];
    const { page } = await start({
      storage: {
        'lmf-settings': '{"provider":"byok","apiKey":"sk-old"}',
        'lmf-auth': '{"token":"tok-old","email":"c@example.com","challengeId":null}',
      },
    });
    expect(await page.evaluate(() => window.__secrets)).toEqual({ apiKey: 'sk-old', authToken: 'tok-old' });
    expect(JSON.parse(await page.evaluate(() => localStorage.getItem('lmf-settings'))).apiKey).toBe('');
    expect(JSON.parse(await page.evaluate(() => localStorage.getItem('lmf-auth'))).token).toBeNull();
    expect(await visible(page, 'loggedCard')).toBe(true);
    expect(await page.evaluate(() => document.getElementById('apiKeyInput').value)).toBe('sk-old');
  });

  it('opens in a plain browser without the bridge and explains why commands fail', async () => {
    const { page, errors } = await start({ bridge: false });
    await page.click('#crawlBtn');
    await page.waitForFunction(() => window.__boxes.length > 0);
    expect(await boxes(page)).toEqual(['Crawl failed: The Lumaframe bridge is not available: open this page in the Lumaframe app']);
    expect(errors).toEqual([]);
  });

  // ---- voice-over runs, media errors, secrets notice and layout ----

  const byok = { secrets: { apiKey: 'sk-own-key-7' }, storage: { 'lmf-settings': '{"provider":"byok"}' } };
  // Crawl and script with an own key, so no sign-in is needed.
  async function toScript(page) {
    await page.waitForFunction(() => document.getElementById('apiKeyInput').value !== '');
    await page.click('#crawlBtn');
    await page.waitForFunction(() => !document.getElementById('step2').classList.contains('hidden'));
    await page.click('#genScriptBtn');
    await page.waitForFunction(() => !document.getElementById('step3').classList.contains('hidden'));
  }
  const held = (page) => page.evaluate(() => window.__held.map((h) => h.name));
  const release = (page, value) => page.evaluate((v) => window.__held.shift().resolve(v), value);
  // The label of a busy (disabled) button, or null when it is usable.
  const busyLabel = (page, id) => page.evaluate((i) => (document.getElementById(i).disabled ? document.getElementById(i).textContent : null), id);
  const shown = (page, id) => page.evaluate((i) => !document.getElementById(i).classList.contains('hidden'), id);

  it('keeps an edit typed while the voice-over is made: the changed bar shows and compose re-voices', async () => {
    const answers = baseAnswers();
    answers.generate_voiceover = [{ hold: true }, { ok: true, value: '/shots/vo_2.mp3' }];
    const { page } = await start({ answers, ...byok });
    await toScript(page);
    await page.click('#genVoiceBtn');
    await until(page, () => window.__held.length === 1);
    await page.click('#step-2-btn');
    await page.fill('#ctaInput', 'Buy it today');
    await release(page, '/shots/vo_1.mp3');
    await page.waitForFunction(() => !document.getElementById('voiceResult').classList.contains('hidden'));
    expect(await shown(page, 'scriptEditedBar')).toBe(true);

    await page.click('#step-4-btn');
    await page.click('#composeBtn');
    await page.waitForFunction(() => !document.getElementById('videoResult').classList.contains('hidden'));
    expect(await logLines(page)).toContain('⚠️ Script v1 ≠ Audio v0 — auto-regenerating voiceover...');
    const texts = (await calls(page, 'generate_voiceover')).map((c) => c.args.req.text);
    expect(texts).toEqual(['Hook text\n\nProblem text\n\nProduct text\n\nBuy now', 'Hook text\n\nProblem text\n\nProduct text\n\nBuy it today']);
    expect((await calls(page, 'compose_video'))[0].args.req.audio_path).toBe('/shots/vo_2.mp3');
  });

  it('runs one voice-over at a time, whatever starts it, and keeps busy labels through a language change', async () => {
    const answers = baseAnswers();
    answers.generate_voiceover = [{ ok: true, value: '/shots/vo_1.mp3' }, { hold: true }];
    const { page } = await start({ answers, ...byok });
    await toScript(page);
    await page.click('#genVoiceBtn');
    await page.waitForFunction(() => !document.getElementById('voiceResult').classList.contains('hidden'));
    const voiceButtons = ['genVoiceBtn', 'regenVoiceFromScriptBtn'];

    // Compose re-voices the edited script; meanwhile no button starts a second voice-over.
    await page.click('#step-2-btn');
    await page.fill('#ctaInput', 'Buy it today');
    await page.click('#step-4-btn');
    await page.click('#composeBtn');
    await until(page, () => window.__held.length === 1);
    for (const id of [...voiceButtons, 'composeBtn']) expect(await busyLabel(page, id), id).toBe('Running...');
    await page.selectOption('#langSelect', 'de');
    for (const id of [...voiceButtons, 'composeBtn']) expect(await busyLabel(page, id), id).toBe('Läuft...');
    expect(await text(page, 'genScriptBtn')).toBe(TEXTS['step2.genBtn'].de);
    await release(page, '/shots/vo_2.mp3');
    await until(page, () => window.__calls.some((c) => c.name === 'compose_video'));
    await page.waitForFunction(() => !document.getElementById('composeBtn').disabled);
    expect(await text(page, 'genVoiceBtn')).toBe(TEXTS['step3.genBtn'].de);
    expect(await text(page, 'regenVoiceFromScriptBtn')).toBe(TEXTS['step2.regenVoice'].de);
    expect(await text(page, 'composeBtn')).toBe(TEXTS['step4.composeBtn'].de);

    // The button's voice-over: compose waits for it and then composes with it, without a second one.
    await page.click('#step-2-btn');
    await page.fill('#ctaInput', 'Buy it now');
    await page.click('#regenVoiceFromScriptBtn');
    await until(page, () => window.__held.length === 1);
    for (const id of voiceButtons) expect(await busyLabel(page, id), id).toBe('Läuft...');
    await page.click('#step-4-btn');
    await page.click('#composeBtn');
    await new Promise((r) => setTimeout(r, 300));
    expect(await held(page)).toEqual(['generate_voiceover']);
    expect(await calls(page, 'generate_voiceover')).toHaveLength(3);
    expect(await calls(page, 'compose_video')).toHaveLength(1);
    await release(page, '/shots/vo_3.mp3');
    await until(page, () => window.__calls.filter((c) => c.name === 'compose_video').length === 2);
    expect(await calls(page, 'generate_voiceover')).toHaveLength(3);
    expect((await calls(page, 'compose_video'))[1].args.req.audio_path).toBe('/shots/vo_3.mp3');
    expect((await logLines(page)).filter((l) => l.includes('auto-regenerating'))).toHaveLength(1);
  });

  it('says once in the log, in the UI language, that the video cannot be played', async () => {
    // The saved video reads as a PNG picture, which the player cannot play.
    const { page } = await start({ ...byok, storage: { ...byok.storage, 'lmf-lang': 'fr' } });
    await toScript(page);
    await page.click('#genVoiceBtn');
    await page.waitForFunction(() => !document.getElementById('voiceResult').classList.contains('hidden'));
    await page.click('#composeBtn');
    await page.waitForFunction(() => !document.getElementById('videoResult').classList.contains('hidden'));
    await until(page, () => document.getElementById('videoPlayer').error !== null);
    // A second try at the same file fails again without a second line.
    await page.evaluate(() => {
      window.__mediaErrors = 0;
      const player = document.getElementById('videoPlayer');
      player.addEventListener('error', () => (window.__mediaErrors += 1));
      player.load();
    });
    await until(page, () => window.__mediaErrors === 1);
    const failures = (await logLines(page)).filter((l) => l.startsWith('❌'));
    expect(failures).toHaveLength(1);
    const [videoLead] = TEXTS['log.videoPlayFail'].fr.split('{e}');
    expect(failures[0].startsWith(videoLead) && failures[0].length > videoLead.length, failures[0]).toBe(true);
  });

  it('ends a voice-over whose audio cannot be played as a failed step, keeping the earlier one', async () => {
    // The first voice-over plays; the next ones read as PNG pictures, which no player can play.
    const answers = baseAnswers();
    answers.generate_voiceover = [{ ok: true, value: '/shots/vo_1.mp3' }, { ok: true, value: '/shots/vo_1.png' }];
    const { page } = await start({ answers, ...byok });
    await toScript(page);
    await page.click('#genVoiceBtn');
    await page.waitForFunction(() => !document.getElementById('step4').classList.contains('hidden'));
    const playing = await page.evaluate(() => document.getElementById('voicePlayer').src);
    const label = await text(page, 'audioDurLabel');

    await page.click('#step-3-btn');
    const linesBefore = (await logLines(page)).length;
    await page.click('#genVoiceBtn');
    await until(page, () => window.__boxes.length > 0);
    await page.waitForFunction(() => !document.getElementById('genVoiceBtn').disabled);
    const lines = (await logLines(page)).slice(linesBefore);
    expect(lines[0]).toBe('Generating voiceover (en-US-AriaNeural)...');
    expect(lines.at(-1)).toMatch(/^❌ TTS failed: the voice-over cannot be played \(.+\)$/);
    expect(lines.filter((l) => l.startsWith('✅') || l.startsWith('❌'))).toEqual([lines.at(-1)]);
    const reason = lines.at(-1).slice('❌ TTS failed: '.length);
    expect(await boxes(page)).toEqual([`TTS failed: ${reason}\n\nHint: run 'pip install edge-tts'`]);
    expect(await visible(page, 'step3')).toBe(true);
    expect(await visible(page, 'step4')).toBe(false);
    // The earlier voice-over stays the one previewed; compose re-voices the edited script, takes
    // the unplayable one as a failure and, once the user agrees, composes with the earlier one.
    expect(await page.evaluate(() => document.getElementById('voicePlayer').src)).toBe(playing);
    expect(await text(page, 'audioDurLabel')).toBe(label);
    await page.click('#step-2-btn');
    await page.fill('#ctaInput', 'Buy it today');
    await page.click('#step-4-btn');
    await page.click('#composeBtn');
    await until(page, () => window.__calls.some((c) => c.name === 'compose_video'));
    expect((await boxes(page)).at(-1)).toBe(`confirm: ${TEXTS['alert.voiceMismatch'].en}`);
    const log = await logLines(page);
    expect(log).toContain(`❌ Auto-regenerate voice failed: ${reason}`);
    expect(log.filter((l) => l.startsWith('✅ Voiceover ready'))).toHaveLength(1);
    expect((await calls(page, 'compose_video'))[0].args.req.audio_path).toBe('/shots/vo_1.mp3');
  });


  it('says once that secrets will not be remembered when the shell keeps them in memory, never showing one', async () => {
    const { page } = await start(byok);
    await page.waitForFunction(() => document.getElementById('apiKeyInput').value !== '');
    await page.evaluate(() => {
      const tell = (payload) => window.__listeners.secrets?.forEach((cb) => cb(payload));
      tell({ remembered: true });
      for (let i = 0; i < 3; i++) tell({ remembered: false });
    });
    const log = await logLines(page);
    expect(log.filter((l) => l === TEXTS['log.secretsInMemory'].en)).toHaveLength(1);
    expect(log.some((l) => l.includes('sk-own-key-7'))).toBe(false);
  });

  it.each([
    [900, 600],
    [1200, 800],
  ])('keeps a readable log, one-line sign-in buttons, whole language names, dark selects and texts whole in their boxes at %i×%i in every language', async (width, height) => {
    authAnswers['/auth/send-code'] = [200, '{"challengeId":"c-1"}'];
    const { page } = await start({ viewport: { width, height } });
    mkdirSync(ARTIFACTS, { recursive: true });
    const problems = [];
    // The tallest sidebar: the code row open under the e-mail field.
    await page.fill('#loginEmail', 'someone@example.com');
    await page.click('#sendCodeBtn');
    await page.waitForFunction(() => !document.getElementById('codeRow').classList.contains('hidden'));
    await page.evaluate((ids) => ids.forEach((id) => document.getElementById(id).classList.remove('hidden')), WORK_PANELS);
    for (const { code } of UI_LANGUAGES) {
      await page.selectOption('#langSelect', code);
      for (let step = 1; step <= 4; step++) {
        await page.click(`#step-${step}-btn`);
        for (const problem of await page.evaluate(`(${LAYOUT_PROBE})()`)) problems.push(`${code} at ${width}×${height}, step ${step}: ${problem}`);
        await page.screenshot({ path: path.join(ARTIFACTS, `layout_${width}x${height}_${code}_step${step}.png`) });
      }
      await page.click('#step-1-btn');
      const m = await page.evaluate(
        ({ resendTexts }) => {
          const byId = (id) => document.getElementById(id);
          // Lines a button's text takes, and whether it spills out of the button.
          const lines = (button) => {
            const range = document.createRange();
            range.selectNodeContents(button);
            return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
          };
          const fits = (button) => ({ lines: lines(button), spills: button.scrollWidth > button.clientWidth });
          const buttons = { sendCodeBtn: fits(byId('sendCodeBtn')), verifyCodeBtn: fits(byId('verifyCodeBtn')) };
          const resend = byId('resendBtn');
          const kept = resend.textContent;
          resendTexts.forEach((t, i) => {
            resend.textContent = t;
            buttons[`resendBtn${i}`] = fits(resend);
          });
          resend.textContent = kept;
          byId('loggedCard').classList.remove('hidden');
          buttons.logoutBtn = fits(byId('logoutBtn'));
          byId('loggedCard').classList.add('hidden');

          const select = byId('langSelect');
          const style = getComputedStyle(select);
          const ctx = document.createElement('canvas').getContext('2d');
          ctx.font = style.font;
          const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
          const cut = [...select.options].map((o) => o.textContent).filter((name) => ctx.measureText(name).width > room);
          const input = getComputedStyle(byId('urlInput'));
          const selects = ['langSelect', 'voiceSelect'].map((id) => {
            const s = getComputedStyle(byId(id));
            const option = getComputedStyle(byId(id).options[0]);
            return {
              id,
              appearance: s.appearance,
              background: s.backgroundColor === input.backgroundColor,
              color: s.color === input.color,
              option: option.backgroundColor === input.backgroundColor,
            };
          });
          const aside = document.querySelector('aside');
          aside.scrollTop = aside.scrollHeight;
          const box = byId('logBox').getBoundingClientRect();
          return { buttons, cut, selects, log: { height: box.height, top: box.top, bottom: box.bottom } };
        },
        { resendTexts: [TEXTS['account.resendIn'][code].replace('{s}', '60'), TEXTS['account.resendNow'][code]] },
      );
      await page.screenshot({ path: path.join(ARTIFACTS, `layout_${width}x${height}_${code}_end.png`) });
      await page.evaluate(() => document.querySelector('aside').scrollTo(0, 0));
      await page.screenshot({ path: path.join(ARTIFACTS, `layout_${width}x${height}_${code}_top.png`) });
      const where = `${code} at ${width}×${height}`;
      for (const [id, fit] of Object.entries(m.buttons)) if (fit.lines !== 1 || fit.spills) problems.push(`${where}: ${id} ${JSON.stringify(fit)}`);
      if (m.cut.length) problems.push(`${where}: cut language names ${m.cut}`);
      for (const sel of m.selects)
        if (sel.appearance !== 'none' || !sel.background || !sel.color || !sel.option) problems.push(`${where}: ${JSON.stringify(sel)}`);
      // Readable: at least 10rem tall, and wholly in view once the sidebar is scrolled to its end.
      if (m.log.height < 160 || m.log.top < 0 || m.log.bottom > height + 0.5) problems.push(`${where}: log ${JSON.stringify(m.log)}`);
    }
    expect(problems).toEqual([]);
    // Sixty-four screenshots: far longer than a single action.
  }, 300000);
});
