import { afterEach, describe, expect, it } from 'vitest';
import {
  TEXTS,
  UI_LANGUAGE_CODES,
  chooseStartLanguage,
  translate,
  useUiLanguage,
} from '../src/texts.js';

afterEach(() => useUiLanguage('en'));

describe('translate', () => {
  it('falls back from the language to English to the key itself', () => {
    const table = { 'only.en': { en: 'English only' }, 'both': { en: 'Hello', de: 'Hallo' }, 'none': {} };
    useUiLanguage('de');
    expect(translate('both', undefined, table)).toBe('Hallo');
    expect(translate('only.en', undefined, table)).toBe('English only');
    expect(translate('none', undefined, table)).toBe('none');
    expect(translate('missing.key', undefined, table)).toBe('missing.key');
  });

  it('fills every occurrence of a placeholder and leaves unmatched ones alone', () => {
    const table = { t: { en: '{a}-{a} {b}' } };
    expect(translate('t', { a: 1, c: 'x' }, table)).toBe('1-1 {b}');
    expect(translate('step2.chars', { n: 0 })).toBe('0 chars');
  });

  it('uses the current UI language for the real table', () => {
    useUiLanguage('ko');
    expect(translate('step2.chars', { n: 12 })).toBe('12자');
    expect(translate('account.resendIn', { s: 60 })).toBe('60초 후 재전송');
    useUiLanguage('xx');
    expect(translate('btn.running')).toBe('Running...');
  });

  it('does not treat inherited object names as keys', () => {
    expect(translate('constructor')).toBe('constructor');
    expect(translate('toString')).toBe('toString');
  });
});

describe('text table', () => {
  const placeholders = (t) => (t.match(/\{[a-z]+\}/g) ?? []).sort();
  const breaks = (t) => (t.match(/\n/g) ?? []).length;
  // Emoji and circled numbers that open the English text.
  const lead = (t) => (t.match(/^[\p{Extended_Pictographic}\u2460-\u2473\u2190-\u21ff\u2713\u2022\ufe0f\u200d]+/u) ?? [''])[0];

  it('has every key in all eight languages, keeping placeholders, line breaks and leading emoji', () => {
    for (const [key, entry] of Object.entries(TEXTS)) {
      for (const code of UI_LANGUAGE_CODES) {
        const text = entry[code];
        expect(typeof text, `${key}/${code}`).toBe('string');
        expect(text.length, `${key}/${code}`).toBeGreaterThan(0);
        expect(placeholders(text), `${key}/${code}`).toEqual(placeholders(entry.en));
        expect(breaks(text), `${key}/${code}`).toBe(breaks(entry.en));
        expect(lead(text), `${key}/${code}`).toBe(lead(entry.en));
      }
    }
  });

  it('holds the English texts exactly for a sample of keys', () => {
    const expected = {
      'brand.tagline': 'URL → Short Video',
      'btn.running': 'Running...',
      'step1.highlightsTitle': '🔍 Auto-detected highlights — these feed the script',
      'step2.edited': '⚠️ Script changed — sync the voiceover and subtitles below',
      'alert.ttsFail': "TTS failed: {e}\n\nHint: run 'pip install edge-tts'",
      'alert.voiceMismatch': 'The script changed but the voiceover failed.\nSubtitles may drift out of sync.\nCompose anyway?',
      'alert.openFolderFail': "Couldn't open the folder. Your video was saved to:\n{p}",
      'env.tts': 'edge-tts not found — install it with: pip install edge-tts (requires Python)',
      'account.resendNow': '↻ Resend code',
    };
    for (const [key, text] of Object.entries(expected)) expect(TEXTS[key].en).toBe(text);
    expect(TEXTS['env.ffmpeg'].en.startsWith('FFmpeg not found — install it with: ')).toBe(true);
  });

  it('holds the rows given for all eight languages', () => {
    const rows = {
      'brand.tagline': ['URL → Short Video', '网址 → 短视频', 'URL → ショート動画', 'URL → 짧은 영상', 'URL → Kurzes Video', 'URL → Vidéo courte', 'URL → Video corto', 'URL → Vídeo curto'],
      'btn.running': ['Running...', '处理中...', '実行中...', '진행 중...', 'Läuft...', 'En cours...', 'Procesando...', 'Processando...'],
      'tpl.hero': ['Hero (balanced)', 'Hero（均衡）', 'Hero（バランス型）', 'Hero (균형형)', 'Hero (ausgewogen)', 'Hero (équilibré)', 'Hero (equilibrado)', 'Hero (equilibrado)'],
      'tpl.pricing': ['Pricing', 'Pricing（价格）', 'Pricing（価格）', 'Pricing (가격)', 'Pricing', 'Pricing', 'Pricing', 'Pricing'],
      'step2.chars': ['{n} chars', '{n} 字', '{n} 字', '{n}자', '{n} Z.', '{n} car.', '{n} car.', '{n} car.'],
      'step3.durLabel': ['· duration {d}', '· 时长 {d}', '· 長さ {d}', '· 길이 {d}', '· Länge {d}', '· durée {d}', '· duración {d}', '· duração {d}'],
      'voice.female': ['female', '女声', '女性', '여성', 'weiblich', 'féminine', 'femenina', 'feminina'],
      'voice.male': ['male', '男声', '男性', '남성', 'männlich', 'masculine', 'masculina', 'masculina'],
      'account.resendIn': ['Resend in {s}s', '{s} 秒后可重发', '{s}秒後に再送信可能', '{s}초 후 재전송', 'Erneut in {s} s', 'Renvoi dans {s} s', 'Reenviar en {s} s', 'Reenviar em {s} s'],
      'step4.portraitMeta': ['1080×1920 · TikTok/Reels/Shorts', '1080×1920 · TikTok/Reels/视频号', ...Array(6).fill('1080×1920 · TikTok/Reels/Shorts')],
      'step4.landscapeMeta': ['1920×1080 · YouTube/Bilibili', '1920×1080 · YouTube/B站', ...Array(6).fill('1920×1080 · YouTube/Bilibili')],
    };
    for (const [key, row] of Object.entries(rows)) {
      expect(UI_LANGUAGE_CODES.map((c) => TEXTS[key][c]), key).toEqual(row);
    }
  });

  it('keeps the fixed names in every language', () => {
    for (const code of UI_LANGUAGE_CODES) {
      expect(TEXTS['alert.ttsFail'][code]).toContain('pip install edge-tts');
      expect(TEXTS['env.tts'][code]).toContain('pip install edge-tts');
      expect(TEXTS['step2.providerByok'][code]).toContain('OpenRouter / Ollama');
      expect(TEXTS['step2.providerWorker'][code]).toContain('Cloudflare Worker');
      expect(TEXTS['step3.sub'][code]).toContain('Edge TTS');
      expect(TEXTS['tpl.feature'][code].startsWith('Feature')).toBe(true);
    }
  });
});

describe('chooseStartLanguage', () => {
  it.each([
    ['ja', 'de-DE', 'ja'],
    ['it', 'pt-BR', 'pt'],
    ['it', 'it-IT', 'en'],
    [null, 'ZH-cn', 'zh'],
    [null, '', 'en'],
    [null, undefined, 'en'],
  ])('stored %s, browser %s -> %s', (stored, browser, expected) => {
    expect(chooseStartLanguage(stored, browser)).toBe(expected);
  });
});
