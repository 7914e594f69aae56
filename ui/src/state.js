// The page state: one object for the page's lifetime. Only the settings and the sign-in are kept
// between runs (see settings.js and auth.js).
import { DEFAULT_SETTINGS } from './settings.js';
import { signedOutState } from './auth.js';

export const state = {
  url: '',
  crawl: null,
  script: null,
  screenshots: [],
  siteImages: [],
  audioPath: '',
  audioDuration: null,
  videoPath: '',
  scriptVersion: 0,
  audioVersion: -1,
  ...DEFAULT_SETTINGS,
  auth: signedOutState(),
};
