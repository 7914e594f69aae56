// The four steps: crawl, script, voice-over and compose, with their previews, the reveal of the
// saved video, "New Video" and the progress bars. Every value from the crawled page is inserted as text.
import { state } from './state.js';
import { translate } from './texts.js';
import { voiceLanguage } from './voices.js';
import {
  SCRIPT_PARTS,
  buildComposeRequest,
  buildScriptRequest,
  composeSiteUrl,
  durationText,
  estimateText,
  highlightCount,
  outputVideoPath,
  planSubtitles,
  voiceOverFileName,
  voiceOverText,
} from './planning.js';
import { invoke, messageBox, questionBox } from './bridge.js';
import { addLog, byId, el, hide, setBusy, show, showStep, textElement, writeText } from './dom.js';
import { checkedRadio, saveSettings } from './preferences.js';
import { isSignedIn, requireSignIn } from './signin.js';
import { oneAtATime } from './one_at_a_time.js';
import { audioDuration, playFile } from './playback.js';

// How long the page waits for a new voice-over to tell its length or its fault. A healthy engine
// answers within a second; a busy machine can take well past ten, and a wait that ran out would let a
// voice-over that cannot be played pass as ready, so only a stalled engine reaches this.
const AUDIO_METADATA_WAIT_MS = 60000;

const errorText = (e) => String(e);

/** A file as a `data:` URL for the page's media elements, or the path itself when it cannot be read. */
export async function toDataUrl(path) {
  try {
    return await invoke('read_file_as_data_url', { path });
  } catch {
    return path;
  }
}

export function showTemplateLabel() {
  const names = { hero: 'tpl.hero', feature: 'tpl.feature', pricing: 'tpl.pricing' };
  writeText(byId('currentTplLabel'), names[state.template] ? translate(names[state.template]) : state.template);
}

// One line of the banner of missing tools: the bullet, then the text split into phrases on its
// own (and kept in the UI language). Split together with the bullet, a Japanese line is drawn by
// WebKit with a gap where its first phrase ends ("FFmpeg が␣見つかりません").
function bannerLine(key) {
  const text = textElement('span', '', translate(key));
  text.dataset.i18n = key;
  const line = el('li');
  line.append('• ', text);
  return line;
}

export async function checkEnvironment() {
  let env;
  try {
    env = await invoke('check_env');
  } catch {
    return;
  }
  const keys = [];
  if (!env?.ffmpeg) keys.push('env.ffmpeg');
  if (!env?.tts) keys.push('env.tts');
  if (!env?.browser) keys.push('env.browser');
  if (keys.length === 0) return;
  byId('envBannerItems').replaceChildren(...keys.map(bannerLine));
  show('envBanner');
  byId('envDismiss').onclick = () => hide('envBanner');
}

// ---- ① crawl -------------------------------------------------------------------------------

export async function renderShots(paths) {
  const grid = byId('screenshotGrid');
  grid.replaceChildren();
  if (!paths.length) {
    grid.appendChild(textElement('p', 'col-span-3 text-sm italic text-slate-500', translate('step1.noShots')));
    return;
  }
  for (const path of paths) {
    const img = el('img', 'shot-thumb');
    img.alt = 'shot';
    img.src = await toDataUrl(path);
    grid.appendChild(img);
  }
}

function chipRow(values, kind) {
  const row = el('div', 'hl-values');
  for (const value of values) row.appendChild(el('span', `hl-chip ${kind}`, value));
  return row;
}

function highlightBlock(labelKey, content) {
  const block = el('div', 'highlight-block');
  block.append(textElement('div', 'hl-label', translate(labelKey)), content);
  return block;
}

export function renderHighlights(highlights, brandColors) {
  const box = byId('highlightsBox');
  box.replaceChildren();
  if (!highlights) {
    box.classList.add('hidden');
    return;
  }
  const list = (v) => (Array.isArray(v) ? v.map(String) : []);
  const blocks = [];
  const colors = list(brandColors);
  if (colors.length) {
    const swatches = el('div', 'hl-values');
    for (const color of colors) {
      const swatch = el('span', 'brand-swatch');
      swatch.style.backgroundColor = color;
      swatch.title = color;
      swatches.appendChild(swatch);
    }
    blocks.push(highlightBlock('step1.hlBrand', swatches));
  }
  const kinds = [
    ['prices', 'step1.hlPrices', 'hl-price'],
    ['ratings', 'step1.hlRatings', 'hl-rating'],
    ['features', 'step1.hlFeatures', 'hl-feature'],
    ['ctas', 'step1.hlCtas', 'hl-cta'],
  ];
  for (const [field, labelKey, chipClass] of kinds) {
    const values = list(highlights[field]);
    if (values.length) blocks.push(highlightBlock(labelKey, chipRow(values, chipClass)));
  }
  if (!blocks.length) {
    box.classList.add('hidden');
    return;
  }
  box.append(textElement('div', 'text-xs font-semibold text-slate-400', translate('step1.highlightsTitle')), ...blocks);
  box.classList.remove('hidden');
}

function showPageSummary(crawl) {
  byId('pageTitle').textContent = crawl.title ? crawl.title : '(no title)';
  const summary = byId('pageHighlights');
  summary.replaceChildren();
  if (crawl.description) summary.appendChild(el('p', 'text-xs text-slate-400', crawl.description));
  const h2s = Array.isArray(crawl.h2s) ? crawl.h2s : [];
  if (h2s.length) summary.appendChild(chipRow(h2s.slice(0, 6).map(String), 'hl-feature'));
}

export async function onCrawl() {
  const url = byId('urlInput').value.trim();
  if (!url) {
    messageBox(translate('alert.needUrl'));
    return;
  }
  state.url = url;
  setBusy('crawlBtn', true);
  addLog(`Crawling ${url} (text + screenshots)...`);
  try {
    const crawl = await invoke('crawl_url', { url, lang: voiceLanguage(state.voice) });
    state.crawl = crawl;
    state.screenshots = Array.isArray(crawl?.screenshot_paths) ? crawl.screenshot_paths : [];
    state.siteImages = Array.isArray(crawl?.site_image_paths) ? crawl.site_image_paths : [];
    showPageSummary(crawl ?? {});
    show('crawlResult');
    await renderShots([...state.screenshots, ...state.siteImages]);
    renderHighlights(crawl?.highlights, crawl?.brand_colors);
    addLog(
      `✅ Crawled: "${crawl?.title ?? ''}" — ${state.screenshots.length} shot(s) + ` +
        `${state.siteImages.length} site image(s), ${highlightCount(crawl?.highlights)} highlights found`,
    );
    showStep(2);
  } catch (e) {
    addLog(`❌ Crawl failed: ${errorText(e)}`);
    messageBox(translate('alert.crawlFail', { e: errorText(e) }));
  } finally {
    setBusy('crawlBtn', false);
  }
}

// ---- ② script ------------------------------------------------------------------------------

export function onScriptEdited() {
  if (!state.script) return;
  state.scriptVersion += 1;
  let total = 0;
  for (const part of SCRIPT_PARTS) {
    const text = byId(`${part}Input`).value;
    state.script[part] = text;
    writeText(byId(`count-${part}`), translate('step2.chars', { n: text.length }));
    total += text.length;
  }
  byId('scriptEstDur').textContent = estimateText(total, voiceLanguage(state.voice));
  if (state.audioPath) show('scriptEditedBar');
}

export async function onGenerateScript() {
  if (!state.crawl) {
    messageBox(translate('alert.needCrawl'));
    return;
  }
  state.provider = checkedRadio('aiProvider') ?? 'cloudflare';
  state.apiKey = byId('apiKeyInput').value.trim();
  state.baseUrl = byId('baseUrlInput').value.trim();
  state.model = byId('modelInput').value.trim();
  saveSettings();
  if ((state.provider === 'cloudflare' || !state.apiKey) && !isSignedIn()) {
    requireSignIn();
    return;
  }
  setBusy('genScriptBtn', true);
  addLog(`Generating script via ${state.provider} (template=${state.template})...`);
  try {
    const req = buildScriptRequest({
      crawl: state.crawl,
      template: state.template,
      voice: state.voice,
      provider: state.provider,
      apiKey: state.apiKey,
      baseUrl: state.baseUrl,
      model: state.model,
      authToken: state.auth.token,
      siteImages: state.siteImages,
    });
    const script = await invoke('generate_script', { req });
    state.script = script ?? {};
    show('scriptResult');
    for (const part of SCRIPT_PARTS) byId(`${part}Input`).value = String(state.script[part] ?? '');
    onScriptEdited();
    const len = (part) => String(state.script[part] ?? '').length;
    addLog(
      `✅ Script — 5 parts: Hook(${len('hook')}) + Problem(${len('problem')}) + Product(${len('product')}) + ` +
        `Proof(${len('proof')}) + CTA(${len('cta')})`,
    );
    if (state.script.source === 'fallback') addLog(`⚠️ ${translate('script.aiUnavailable')}`);
    state.scriptVersion = 0;
    state.audioVersion = -1;
    showStep(3);
  } catch (e) {
    addLog(`❌ Script failed: ${errorText(e)}`);
    messageBox(translate('alert.scriptFail', { e: errorText(e) }));
  } finally {
    setBusy('genScriptBtn', false);
  }
}

// ---- ③ voice-over --------------------------------------------------------------------------

// One voice-over at a time, whoever starts it: its files have one name per process. While one
// runs or waits, both voice-over buttons stay busy.
const voiceOvers = oneAtATime();
const VOICE_BUTTONS = ['genVoiceBtn', 'regenVoiceFromScriptBtn'];

/** Makes the voice-over; answers { ok: true } or { ok: false, error }. */
export async function onGenerateVoice() {
  if (!state.script) {
    messageBox(translate('alert.needScript'));
    return { ok: false, error: 'no script' };
  }
  for (const id of VOICE_BUTTONS) setBusy(id, true);
  try {
    return await voiceOvers.run(makeVoiceOver);
  } finally {
    if (voiceOvers.pending === 0) for (const id of VOICE_BUTTONS) setBusy(id, false);
  }
}

async function makeVoiceOver() {
  const script = state.script;
  if (!script) return { ok: false, error: 'no script' };
  // The voice-over is made from the script as it is now: edits typed while it is made leave
  // it out of date.
  const version = state.scriptVersion;
  const text = voiceOverText(script);
  addLog(`Generating voiceover (${state.voice})...`);
  try {
    const path = await invoke('generate_voiceover', {
      req: { text, voice: state.voice, output_path: voiceOverFileName(Date.now()) },
    });
    const url = await toDataUrl(path);
    // Ready only when the page can play it; one that cannot leaves the earlier voice-over in place.
    const duration = await audioDuration(url, AUDIO_METADATA_WAIT_MS).catch((reason) => {
      throw `the voice-over cannot be played (${reason})`;
    });
    state.audioPath = path;
    state.audioDuration = duration;
    playFile(byId('voicePlayer'), url);
    const d = durationText(duration);
    writeText(byId('audioDurLabel'), translate('step3.durLabel', { d }));
    // A script generated meanwhile is another script: this voice-over is not its voice-over.
    state.audioVersion = state.script === script ? version : -1;
    if (state.audioVersion === state.scriptVersion) hide('scriptEditedBar');
    else if (state.script) show('scriptEditedBar');
    show('voiceResult');
    addLog(`✅ Voiceover ready (${d}) — ${path}`);
    showStep(4);
    return { ok: true };
  } catch (e) {
    addLog(`❌ TTS failed: ${errorText(e)}`);
    messageBox(translate('alert.ttsFail', { e: errorText(e) }));
    return { ok: false, error: errorText(e) };
  }
}

// ---- ④ compose -----------------------------------------------------------------------------

export async function onCompose() {
  if (!state.audioPath && voiceOvers.pending === 0) {
    messageBox(translate('alert.needVoice'));
    return;
  }
  // Busy from the start: a second click must not start a second re-voicing or compose.
  setBusy('composeBtn', true);
  try {
    await composeWithCurrentVoice();
  } finally {
    setBusy('composeBtn', false);
  }
}

async function composeWithCurrentVoice() {
  // A voice-over that runs now decides whether there is one and whether it is current.
  await voiceOvers.idle();
  if (!state.audioPath) {
    messageBox(translate('alert.needVoice'));
    return;
  }
  if (state.scriptVersion !== state.audioVersion) {
    addLog(
      `⚠️ Script v${state.scriptVersion} ≠ Audio v${state.audioVersion} — auto-regenerating voiceover...`,
    );
    const voice = await onGenerateVoice();
    if (!voice.ok) {
      addLog(`❌ Auto-regenerate voice failed: ${voice.error}`);
      if (!(await questionBox(translate('alert.voiceMismatch')))) return;
    }
  }
  addLog(`Composing video (template=${state.template})...`);
  try {
    if (!state.screenshots.length) throw new Error('No screenshot frames available');
    const subtitles = planSubtitles(state.script, state.audioDuration);
    const folder = await invoke('get_output_dir');
    const req = buildComposeRequest({
      screenshots: state.screenshots,
      audioPath: state.audioPath,
      outputPath: outputVideoPath(folder, Date.now()),
      subtitles,
      template: state.template,
      crawl: state.crawl,
      audioDuration: state.audioDuration,
      aspectRatio: state.aspectRatio,
      siteUrl: composeSiteUrl(state.url, byId('urlInput').value),
      siteImages: state.siteImages,
    });
    const saved = await invoke('compose_video', { req });
    state.videoPath = saved;
    show('videoResult');
    playFile(byId('videoPlayer'), await toDataUrl(saved));
    addLog(`✅ Video saved: ${saved}`);
  } catch (e) {
    addLog(`❌ Compose failed: ${errorText(e)}`);
    messageBox(translate('alert.composeFail', { e: errorText(e) }));
  }
}

export async function onOpenVideo() {
  if (!state.videoPath) {
    messageBox(translate('alert.noVideo'));
    return;
  }
  try {
    await invoke('open_path', { path: state.videoPath });
  } catch (e) {
    addLog(`⚠️ Reveal failed: ${errorText(e)}`);
    messageBox(translate('alert.openFolderFail', { p: state.videoPath }));
  }
}

export function onNewVideo() {
  state.crawl = null;
  state.script = null;
  state.audioPath = null;
  state.audioDuration = null;
  hide('scriptEditedBar');
  hide('voiceResult');
  hide('videoResult');
  showStep(1);
  addLog('🔄 Started new video — previous work cleared');
}

export function onProgress(payload) {
  const { step, percent, message } = payload ?? {};
  const pct = Math.round(Number(percent) || 0);
  const bar = step ? byId(`bar-${step}`) : null;
  if (bar) bar.style.width = `${pct}%`;
  if (message) addLog(`  ⏳ ${message} (${pct}%)`);
}
