// Application script: the start sequence that wires the page together.
import './style.css';
import { state } from './state.js';
import { languageName, translate } from './texts.js';
import { pickVoice } from './voices.js';
import { hasBridge, listen } from './bridge.js';
import { addLog, byId, showStep } from './dom.js';
import {
  applyPageTexts,
  checkRadio,
  detectUiLanguage,
  fillLangSelect,
  fillVoiceSelect,
  initSettings,
  saveSettings,
  setUiLanguage,
  showProviderFields,
} from './preferences.js';
import { initSignIn, showResendLabel } from './signin.js';
import { reportPlaybackErrors } from './playback.js';
import {
  checkEnvironment,
  onCompose,
  onCrawl,
  onGenerateScript,
  onGenerateVoice,
  onNewVideo,
  onOpenVideo,
  onProgress,
  onScriptEdited,
  renderHighlights,
  showTemplateLabel,
} from './workflow.js';
import { SCRIPT_PARTS } from './planning.js';

function onUiLanguageChange(event) {
  const code = setUiLanguage(event.target.value);
  state.voice = pickVoice(code, state.voice);
  saveSettings();
  fillVoiceSelect();
  applyPageTexts();
  showTemplateLabel();
  showResendLabel();
  if (state.crawl) renderHighlights(state.crawl.highlights, state.crawl.brand_colors);
  addLog(`🌐 Language → ${languageName(code)} (${code})`);
}

function bindRadios(group, onChange) {
  for (const radio of document.querySelectorAll(`input[name="${group}"]`)) {
    radio.addEventListener('change', () => {
      if (radio.checked) onChange(radio.value);
    });
  }
}

function bindHandlers() {
  byId('langSelect').addEventListener('change', onUiLanguageChange);
  byId('urlInput').addEventListener('input', (e) => {
    state.url = e.target.value;
  });
  byId('crawlBtn').addEventListener('click', onCrawl);
  byId('genScriptBtn').addEventListener('click', onGenerateScript);
  byId('genVoiceBtn').addEventListener('click', onGenerateVoice);
  byId('regenVoiceFromScriptBtn').addEventListener('click', onGenerateVoice);
  byId('composeBtn').addEventListener('click', onCompose);
  byId('openVideoBtn').addEventListener('click', onOpenVideo);
  byId('newVideoBtn').addEventListener('click', onNewVideo);
  for (let k = 1; k <= 4; k++) byId(`step-${k}-btn`).addEventListener('click', () => showStep(k));

  bindRadios('aiProvider', (value) => {
    state.provider = value;
    saveSettings();
    showProviderFields();
  });
  bindRadios('videoTemplate', (value) => {
    state.template = value;
    saveSettings();
    showTemplateLabel();
    addLog(`Template → ${value}`);
  });
  bindRadios('aspectRatio', (value) => {
    state.aspectRatio = value;
    saveSettings();
    addLog(`Video size → ${value}`);
  });
  byId('voiceSelect').addEventListener('change', (e) => {
    state.voice = e.target.value;
    saveSettings();
  });
  for (const part of SCRIPT_PARTS) byId(`${part}Input`).addEventListener('input', onScriptEdited);
}

// The shell says with each secret it handles whether the secrets outlive this run; when they
// do not (no secret service answered), the log says so once. It never carries a secret.
function listenSecretsKeptInMemory() {
  let told = false;
  listen('secrets', (payload) => {
    if (told || payload?.remembered !== false) return;
    told = true;
    addLog(translate('log.secretsInMemory'));
  });
}

export function initPage() {
  setUiLanguage(detectUiLanguage());
  initSettings();
  fillLangSelect();
  fillVoiceSelect();
  applyPageTexts();
  showTemplateLabel();

  checkEnvironment();
  bindHandlers();

  checkRadio('videoTemplate', state.template);
  checkRadio('aspectRatio', state.aspectRatio);
  checkRadio('aiProvider', state.provider);
  showProviderFields();

  reportPlaybackErrors(byId('voicePlayer'), 'log.voicePlayFail');
  reportPlaybackErrors(byId('videoPlayer'), 'log.videoPlayFail');
  listenSecretsKeptInMemory();

  listen('progress', (payload) => {
    console.log('[LMF progress]', payload);
    onProgress(payload);
  });
  console.log('[LMF] progress listener registered, bridge =', hasBridge());

  initSignIn();
  showStep(1);
}

document.addEventListener('DOMContentLoaded', initPage);
