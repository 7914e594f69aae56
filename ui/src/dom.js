// Small document helpers shared by the page modules: element lookup, visibility, the log,
// busy buttons, step navigation and the text application. Page-derived values always go in as text.
import { currentUiLanguage, translate } from './texts.js';
import { phrasesOf } from './phrases.js';

export function byId(id) {
  return document.getElementById(id);
}

export function show(id) {
  byId(id)?.classList.remove('hidden');
}

export function hide(id) {
  byId(id)?.classList.add('hidden');
}

/** Creates an element with classes and, optionally, its text content. */
export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

/**
 * Writes one of the page's own texts (in the UI language) into `node`: its phrases with a break
 * chance between them, where the style sheet lets the lines break (see `.phrases`). A text that
 * stays on one line is written whole: WebKit draws a Japanese line split after "·" with a gap.
 */
export function writeText(node, text) {
  let phrases = phrasesOf(String(text), currentUiLanguage());
  const oneLine = () => node.isConnected && /^(nowrap|pre)$/.test(getComputedStyle(node).whiteSpace);
  if (phrases.length > 1 && oneLine()) phrases = [String(text)];
  node.replaceChildren(...phrases.flatMap((phrase, i) => (i ? [document.createElement('wbr'), phrase] : [phrase])));
  node.classList.add('phrases');
}

/** Creates an element holding one of the page's own texts (see `writeText`). */
export function textElement(tag, className, text) {
  const node = el(tag, className);
  writeText(node, text);
  return node;
}

/** Appends one time-stamped line to the log and scrolls it into view. */
export function addLog(text) {
  const area = byId('logArea');
  if (!area) return;
  const time = new Date().toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });
  area.appendChild(el('div', 'log-line', `[${time}] ${text}`));
  const box = byId('logBox') ?? area;
  box.scrollTop = box.scrollHeight;
}

/**
 * Marks a button busy (disabled, "Running...") or releases it with its label back. A busy button
 * is marked, so that a change of UI language writes its busy label in the new language.
 */
export function setBusy(id, busy) {
  const button = byId(id);
  if (!button) return;
  if (busy) {
    if (button.dataset.busy) return;
    button.dataset.busy = '1';
    button.disabled = true;
    button.dataset.originalText = button.textContent;
    writeText(button, translate('btn.running'));
    return;
  }
  delete button.dataset.busy;
  button.disabled = false;
  if (button.dataset.i18n) writeText(button, translate(button.dataset.i18n));
  else if (button.dataset.originalText !== undefined) writeText(button, button.dataset.originalText);
}

/** Shows section n (1 to 4) and marks the step buttons before it done. */
export function showStep(n) {
  for (let k = 1; k <= 4; k++) {
    const button = byId(`step-${k}-btn`);
    if (button) {
      button.classList.toggle('active', k === n);
      button.classList.toggle('done', k < n);
      button.querySelector('.step-check')?.classList.toggle('hidden', !(k < n));
    }
    byId(`step${k}`)?.classList.toggle('hidden', k !== n);
  }
}

/** Sets every translated text and placeholder under `root`; a busy button keeps its busy label. */
export function applyTexts(root, params) {
  for (const node of root.querySelectorAll('[data-i18n]'))
    writeText(node, translate(node.dataset.busy ? 'btn.running' : node.dataset.i18n, params));
  for (const node of root.querySelectorAll('[data-i18n-ph]')) node.placeholder = translate(node.dataset.i18nPh, params);
}
