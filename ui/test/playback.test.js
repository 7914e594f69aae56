import { describe, expect, it } from 'vitest';
import { mediaErrorText } from '../src/playback.js';

describe('mediaErrorText', () => {
  it.each([
    [{ code: 4, message: 'MEDIA_ELEMENT_ERROR: Format error' }, 'MEDIA_ELEMENT_ERROR: Format error'],
    [{ code: 4, message: '' }, 'MEDIA_ERR_SRC_NOT_SUPPORTED'],
    [{ code: 3 }, 'MEDIA_ERR_DECODE'],
    [{ code: 2, message: '  ' }, 'MEDIA_ERR_NETWORK'],
    [{ code: 1 }, 'MEDIA_ERR_ABORTED'],
    [{ code: 9 }, 'unknown media error'],
    [null, 'unknown media error'],
  ])('%o -> %s', (error, expected) => {
    expect(mediaErrorText(error)).toBe(expected);
  });
});
