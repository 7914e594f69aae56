import { describe, expect, it } from 'vitest';
import {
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
} from '../src/planning.js';

const text = (n, ch = 'a') => ch.repeat(n);

// Characters of more than one code unit, each of which a cut must keep whole or leave out whole.
const JOINED = [
  ['a surrogate pair', '\u{1F680}'],
  ['a keycap', '1\uFE0F\u20E3'],
  ['a combining mark', 'e\u0301'],
  ['a joined family', '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}'],
  ['a flag', '\u{1F1FA}\u{1F1F8}'],
  ['a skin tone', '\u{1F44D}\u{1F3FD}'],
  ['an ideographic variation', '\u845B\u{E0100}'],
  ['a voiced kana', '\u304B\u3099'],
  ['a Devanagari vowel sign', '\u0915\u093F'],
  ['a CRLF line end', '\r\n'],
];

describe('planSubtitles', () => {
  it('times parts by an estimate when the duration is unknown', () => {
    const script = { hook: text(50), problem: '', product: text(100), proof: text(50), cta: '' };
    const plan = planSubtitles(script, null);
    expect(plan.map((s) => s.start)).toEqual([0.3, 1.75, 4.65]);
    expect(plan.map((s) => s.text)).toEqual([text(50), text(100).slice(0, 90), text(50)]);
  });

  it('times parts by a known duration and cuts texts to 90 code units', () => {
    const script = { hook: text(120, 'h'), problem: text(80, 'p'), product: text(200, 'r'), proof: text(60, 'o'), cta: text(40, 'c') };
    const plan = planSubtitles(script, 20);
    expect(plan.map((s) => s.start)).toEqual([0.3, 4.96, 8.06, 15.82, 18.15]);
    expect(plan[0].text).toBe(text(90, 'h'));
    expect(plan[2].text).toBe(text(90, 'r'));
    expect(plan[1].text).toBe(text(80, 'p'));
  });

  it('cuts texts only between whole characters, within the 90 code units', () => {
    for (const [, character] of JOINED) {
      for (let before = 90 - character.length; before < 90; before++) {
        const kept = text(before);
        const [subtitle] = planSubtitles({ hook: kept + character + text(20, 'z') }, 12);
        expect(subtitle.text, `${JSON.stringify(character)} after ${before}`).toBe(
          before + character.length === 90 ? kept + character : kept,
        );
      }
    }
  });

  it('treats a duration of 0 as unknown', () => {
    const script = { hook: text(50), problem: '', product: text(100), proof: text(50), cta: '' };
    expect(planSubtitles(script, 0)).toEqual(planSubtitles(script, null));
  });

  it('leaves out blank parts but keeps untrimmed text, and gives no entry for an empty script', () => {
    const plan = planSubtitles({ hook: '   ', problem: ' hi ', product: '', proof: '', cta: '' }, null);
    expect(plan).toEqual([{ start: 0.3, text: ' hi ' }]);
    expect(planSubtitles({ hook: '', problem: ' ', product: '', proof: '', cta: '' }, 12)).toEqual([]);
    expect(planSubtitles(null, null)).toEqual([]);
  });

  it('gives every kept part at least 1.2 s', () => {
    const plan = planSubtitles({ hook: text(1), problem: text(1000), product: '', proof: '', cta: '' }, 2);
    expect(plan[1].start).toBe(1.5);
  });
});

describe('voice-over text', () => {
  it('joins non-empty parts with a blank line, keeping parts of spaces', () => {
    expect(voiceOverText({ hook: 'A', problem: '', product: '   ', proof: 'B', cta: 'C' })).toBe('A\n\n   \n\nB\n\nC');
  });
});

describe('estimateText', () => {
  it.each([
    [299, 'en', '59.8s'],
    [300, 'en', '1.0min'],
    [239, 'ja', '59.8s'],
    [240, 'ja', '1.0min'],
    [239, 'zh', '59.8s'],
    [240, 'ko', '1.0min'],
    [0, 'de', '0.0s'],
    [900, 'fr', '3.0min'],
  ])('%i characters in %s -> %s', (chars, lang, expected) => {
    expect(estimateText(chars, lang)).toBe(expected);
  });
});

describe('paths and labels', () => {
  it('uses the folder\'s own separator for the saved video', () => {
    expect(outputVideoPath('C:\\Users\\me\\Videos\\Lumaframe', 1700000000000)).toBe('C:\\Users\\me\\Videos\\Lumaframe\\Lumaframe_1700000000000.mp4');
    expect(outputVideoPath('/home/me/Videos/Lumaframe', 42)).toBe('/home/me/Videos/Lumaframe/Lumaframe_42.mp4');
    expect(voiceOverFileName(7)).toBe('lumaframe_vo_7.mp3');
  });

  it('shows a known duration with one decimal and an unknown one as "?"', () => {
    expect(durationText(12.345)).toBe('12.3s');
    expect(durationText(null)).toBe('?');
    expect(durationText(NaN)).toBe('?');
  });

  it('counts prices, ratings, features and CTAs but not logos', () => {
    expect(highlightCount({ prices: ['$1'], ratings: ['4.5'], features: ['a', 'b'], ctas: ['Buy'], logos: ['x', 'y'] })).toBe(5);
    expect(highlightCount(undefined)).toBe(0);
  });

  it('sends the crawled address, else the field text, else null', () => {
    expect(composeSiteUrl('https://a.example', 'https://b.example')).toBe('https://a.example');
    expect(composeSiteUrl('', '  https://b.example ')).toBe('https://b.example');
    expect(composeSiteUrl('', '   ')).toBeNull();
  });
});

describe('request records', () => {
  const crawl = {
    title: 'Shop',
    cleaned_text: 'x'.repeat(5000),
    highlights: { prices: ['$9'], ratings: [], features: [], ctas: [], logos: [] },
    brand_colors: ['#112233', 'red'],
  };

  it('builds a ScriptRequest with the voice language and nulls for empty fields', () => {
    const req = buildScriptRequest({
      crawl, template: 'pricing', voice: 'de-DE-TanjaNeural', provider: 'cloudflare',
      apiKey: '', baseUrl: '', model: '', authToken: 'tok', siteImages: ['/s/1.png'],
    });
    expect(req).toEqual({
      url_content: 'x'.repeat(4000), template: 'pricing', lang: 'de', provider: 'cloudflare',
      api_key: null, base_url: null, model: null, auth_token: 'tok', site_images: ['/s/1.png'],
      highlights: crawl.highlights,
    });
    expect(buildScriptRequest({ crawl, voice: '', apiKey: 'k', authToken: null }).auth_token).toBeNull();
  });

  it.each(JOINED)('cuts the crawled text before %s that does not fit in the 4,000 code units', (_, character) => {
    for (let before = 4000 - character.length - 1; before <= 4000; before++) {
      const page = text(before) + character + text(50, 'z');
      const req = buildScriptRequest({ crawl: { cleaned_text: page }, voice: 'en-US-AriaNeural' });
      const expected = before + character.length <= 4000 ? page.slice(0, 4000) : text(before);
      // The shared run of 'a' is left out of the comparison, so that a failure reads.
      const run = before - 1;
      expect(req.url_content.startsWith(text(run))).toBe(true);
      expect(req.url_content.slice(run), `${JSON.stringify(character)} after ${before}`).toBe(expected.slice(run));
      expect(req.url_content.isWellFormed()).toBe(true);
    }
  });

  it.each([
    ['longer ASCII', text(4500)],
    ['ASCII of exactly 4,000', text(4000)],
    ['shorter ASCII', text(3999)],
    ['lines of ASCII', 'Line of text.\n'.repeat(400)],
    ['kana and ideographs', 'あ漢'.repeat(2100)],
    ['precomposed accents', 'é'.repeat(4001)],
    ['an emoji well before the cut', `\u{1F680}${text(4200)}`],
    ['an empty text', ''],
  ])('cuts %s at 4,000 code units, as a plain slice does', (_, page) => {
    expect(buildScriptRequest({ crawl: { cleaned_text: page }, voice: '' }).url_content).toBe(page.slice(0, 4000));
  });

  it('builds a ComposeRequest with every field', () => {
    const req = buildComposeRequest({
      screenshots: ['/s/a.png'], audioPath: '/s/vo.mp3', outputPath: '/o/v.mp4', subtitles: [],
      template: 'hero', crawl, audioDuration: null, aspectRatio: '1:1', siteUrl: 'https://x.example', siteImages: [],
    });
    expect(req).toEqual({
      screenshot_paths: ['/s/a.png'], audio_path: '/s/vo.mp3', output_path: '/o/v.mp4', subtitles: [],
      bgm_path: null, template: 'hero', brand_color: '#112233', audio_duration: null, aspect_ratio: '1:1',
      site_url: 'https://x.example', title: 'Shop', site_images: [],
    });
    const bare = buildComposeRequest({ screenshots: [], crawl: { title: '', brand_colors: [] }, audioDuration: 3.5, siteUrl: null });
    expect(bare.brand_color).toBeNull();
    expect(bare.title).toBeNull();
    expect(bare.audio_duration).toBe(3.5);
    expect(bare.site_url).toBeNull();
  });
});
