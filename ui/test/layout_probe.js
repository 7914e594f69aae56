// Looks at the page's texts as a person sees them and lists what is wrong: a text that runs past
// the box it stands in, a text cut short with an ellipsis, a line broken inside a word, a gap drawn
// between two characters with no white space between them, a character torn between two text
// nodes (each half is drawn as an empty box). Only what is shown counts. One
// function expression, evaluated in the page by the layout tests (Chromium and the real window
// alike); it answers a list of problems, empty when all is well.
() => {
  const problems = [];
  const words = new Intl.Segmenter(document.documentElement.lang, { granularity: 'word' });
  const graphemes = new Intl.Segmenter(document.documentElement.lang, { granularity: 'grapheme' });
  const BOXES = '.template-card, .card, .step-nav-btn, button, #loginCard, #logBox, #envBanner, aside, main';
  const TEXTS = '[data-i18n], #currentTplLabel, #resendBtn, #audioDurLabel, .hl-label, #envBannerItems li';
  // Wider than kerning or letter spacing ever moves two characters apart; a blank is wider.
  const GAP = 2;
  const shown = (el) => el.getClientRects().length > 0 && !el.closest('.hidden');
  const name = (el) => el.id || el.dataset.i18n || el.className;

  // The content box of `el` in viewport coordinates (a scroll bar is not room for text).
  function contentBox(el) {
    const r = el.getBoundingClientRect();
    const s = getComputedStyle(el);
    const left = r.left + el.clientLeft + parseFloat(s.paddingLeft);
    return { left, right: r.left + el.clientLeft + el.clientWidth - parseFloat(s.paddingRight) };
  }

  // Each shown character of `el` with its offset in the text content and its box.
  function characters(el) {
    const out = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    let base = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const range = document.createRange();
      for (let i = 0; i < node.length; i++) {
        // A surrogate pair is one character.
        const size = node.data.codePointAt(i) > 0xffff ? 2 : 1;
        range.setStart(node, i);
        range.setEnd(node, i + size);
        const rect = [...range.getClientRects()].find((c) => c.width > 0);
        if (rect) out.push({ at: base + i, rect });
        i += size - 1;
      }
      base += node.length;
    }
    return out;
  }

  // Where the text nodes of `el` meet, as offsets into its text content.
  function nodeJoins(el) {
    const out = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    let base = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (base > 0) out.push(base);
      base += node.length;
    }
    return out;
  }

  for (const el of document.querySelectorAll(TEXTS)) {
    if (!shown(el) || !el.textContent.trim()) continue;
    const text = el.textContent;
    const where = `${name(el)} "${text}"`;
    const chars = characters(el);

    const box = contentBox(el.matches(BOXES) ? el : el.parentElement.closest(BOXES));
    if (chars.some(({ rect }) => rect.left < box.left - 0.5 || rect.right > box.right + 0.5))
      problems.push(`${where} runs past its box`);

    const style = getComputedStyle(el);
    if (style.textOverflow === 'ellipsis' && el.scrollWidth > el.clientWidth) problems.push(`${where} is cut`);

    const characterStarts = new Set([...graphemes.segment(text)].map((s) => s.index));
    for (const at of nodeJoins(el).filter((at) => !characterStarts.has(at)))
      problems.push(`${where} tears a character apart: ${JSON.stringify(text.slice(0, at))}|${JSON.stringify(text.slice(at))}`);

    // A line may start only after white space or where a word begins or ends; within a line,
    // characters with no white space between them touch.
    const bounds = new Set([...words.segment(text)].map((s) => s.index));
    for (let k = 1; k < chars.length; k++) {
      const previous = chars[k - 1].rect;
      const current = chars[k].rect;
      const at = chars[k].at;
      if (/\s/.test(text.slice(chars[k - 1].at, at))) continue;
      if (current.top < previous.bottom - previous.height / 2) {
        const gap = current.left - previous.right;
        if (gap > GAP) problems.push(`${where} has a gap of ${gap.toFixed(1)} px: "${text.slice(0, at)}|${text.slice(at)}"`);
      } else if (!bounds.has(at)) {
        problems.push(`${where} breaks inside a word: "${text.slice(0, at)}|${text.slice(at)}"`);
      }
    }
  }
  return problems;
}
