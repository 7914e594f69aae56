// The page's players (voice-over preview and finished video): a player that cannot play the file
// it was given says so in the log, once for that file however often it is retried.
import { translate } from './texts.js';
import { addLog } from './dom.js';

const MEDIA_ERROR_NAMES = {
  1: 'MEDIA_ERR_ABORTED',
  2: 'MEDIA_ERR_NETWORK',
  3: 'MEDIA_ERR_DECODE',
  4: 'MEDIA_ERR_SRC_NOT_SUPPORTED',
};

/** The reason of a media element's error: the engine's message, else the error's name. */
export function mediaErrorText(error) {
  const message = typeof error?.message === 'string' ? error.message.trim() : '';
  if (message) return message;
  return MEDIA_ERROR_NAMES[error?.code] ?? 'unknown media error';
}

// Players whose current file has not yet failed.
const armed = new WeakSet();

/** Logs `textKey` (its {e} is the reason) when `player` fails on a file given by `playFile`. */
export function reportPlaybackErrors(player, textKey) {
  player.addEventListener('error', () => {
    if (!player.error || !armed.has(player)) return;
    armed.delete(player);
    addLog(translate(textKey, { e: mediaErrorText(player.error) }));
  });
}

/**
 * Tries `url` in an audio player of its own, so the page's player keeps what it shows: resolves
 * with the duration in seconds (null when the metadata tells none, or not within `waitMs`),
 * rejects with the reason when the file cannot be played.
 */
export function audioDuration(url, waitMs) {
  return new Promise((resolve, reject) => {
    const probe = new Audio();
    probe.preload = 'metadata';
    let settled = false;
    const finish = (settle, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      // Lets the engine drop its decoder for the probe now rather than when it is collected.
      probe.removeAttribute('src');
      probe.load();
      settle(value);
    };
    const timer = setTimeout(() => finish(resolve, null), waitMs);
    probe.addEventListener('loadedmetadata', () =>
      finish(resolve, Number.isFinite(probe.duration) && probe.duration > 0 ? probe.duration : null),
    );
    probe.addEventListener('error', () => finish(reject, mediaErrorText(probe.error)));
    probe.src = url;
  });
}

/** Gives `player` a new file (a URL). */
export function playFile(player, url) {
  armed.add(player);
  player.src = url;
}
