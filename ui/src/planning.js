// Pure workflow arithmetic: subtitle plan, speaking-time estimate, request records and paths.
import { firstWholeCharacters } from './characters.js';
import { voiceLanguage } from './voices.js';

/** The five script parts, in this order everywhere. */
export const SCRIPT_PARTS = ['hook', 'problem', 'product', 'proof', 'cta'];

const SUBTITLE_CHARS = 90;
const CONTENT_CHARS = 4000;

function roundHalfUp2(value) {
  // The tiny nudge keeps values such as 1.005 (stored just below) rounding up.
  return Math.round(value * 100 + 1e-9) / 100;
}

/**
 * One subtitle per non-blank script part, timed by the part's share of the duration (or of an
 * estimate when the duration is unknown), starting at 0.3 s.
 */
export function planSubtitles(script, duration) {
  const parts = SCRIPT_PARTS.map((k) => String(script?.[k] ?? '')).filter((t) => t.trim() !== '');
  if (parts.length === 0) return [];
  const total = parts.reduce((sum, t) => sum + t.length, 0);
  const known = typeof duration === 'number' && Number.isFinite(duration) && duration !== 0;
  const span = known ? duration : parts.reduce((sum, t) => sum + Math.max(1.5, 0.032 * t.length), 0);
  const plan = [];
  let t = 0.3;
  for (const text of parts) {
    const share = text.length / total;
    plan.push({ start: roundHalfUp2(t), text: firstWholeCharacters(text, SUBTITLE_CHARS) });
    t += Math.max(1.2, share * (span - 0.6));
  }
  return plan;
}

/** Characters spoken per second: slower for Chinese, Japanese and Korean. */
export function speakingRate(lang) {
  return lang === 'zh' || lang === 'ja' || lang === 'ko' ? 4 : 5;
}

/** The speaking-time estimate as shown: "59.8s" below a minute, else "1.0min". */
export function estimateText(totalChars, lang) {
  const seconds = totalChars / speakingRate(lang);
  return seconds < 60 ? `${seconds.toFixed(1)}s` : `${(seconds / 60).toFixed(1)}min`;
}

/** The voice-over text: the non-empty parts joined by a blank line. */
export function voiceOverText(script) {
  return SCRIPT_PARTS.map((k) => String(script?.[k] ?? '')).filter((t) => t !== '').join('\n\n');
}

/** A known duration as shown in labels ("12.3s"), or "?" when unknown. */
export function durationText(duration) {
  return typeof duration === 'number' && Number.isFinite(duration) ? `${duration.toFixed(1)}s` : '?';
}

/** Number of prices, ratings, features and calls to action together. */
export function highlightCount(highlights) {
  const h = highlights ?? {};
  return ['prices', 'ratings', 'features', 'ctas'].reduce((n, k) => n + (Array.isArray(h[k]) ? h[k].length : 0), 0);
}

/** The saved video's path inside `folder`, with the folder's own separator. */
export function outputVideoPath(folder, millis) {
  const separator = String(folder).includes('\\') ? '\\' : '/';
  return `${folder}${separator}Lumaframe_${millis}.mp4`;
}

export function voiceOverFileName(millis) {
  return `lumaframe_vo_${millis}.mp3`;
}

const orNull = (text) => (text ? text : null);

export function buildScriptRequest({ crawl, template, voice, provider, apiKey, baseUrl, model, authToken, siteImages }) {
  const req = {
    url_content: firstWholeCharacters(String(crawl?.cleaned_text ?? ''), CONTENT_CHARS),
    template,
    lang: voiceLanguage(voice),
    provider,
    api_key: orNull(apiKey),
    base_url: orNull(baseUrl),
    model: orNull(model),
    auth_token: orNull(authToken),
    site_images: siteImages ?? [],
  };
  // Absent highlights take the reader's empty default.
  if (crawl?.highlights) req.highlights = crawl.highlights;
  return req;
}

export function buildComposeRequest({ screenshots, audioPath, outputPath, subtitles, template, crawl, audioDuration, aspectRatio, siteUrl, siteImages }) {
  const brand = Array.isArray(crawl?.brand_colors) ? crawl.brand_colors[0] : null;
  return {
    screenshot_paths: screenshots,
    audio_path: audioPath,
    output_path: outputPath,
    subtitles,
    bgm_path: null,
    template,
    brand_color: brand ? brand : null,
    audio_duration: typeof audioDuration === 'number' && Number.isFinite(audioDuration) ? audioDuration : null,
    aspect_ratio: aspectRatio,
    site_url: orNull(siteUrl),
    title: orNull(crawl?.title),
    site_images: siteImages ?? [],
  };
}

/** The address sent with a compose: the crawled one, else the field's trimmed text, else null. */
export function composeSiteUrl(stateUrl, fieldText) {
  return stateUrl || String(fieldText ?? '').trim() || null;
}
