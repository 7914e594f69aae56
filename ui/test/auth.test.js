// Sign-in calls against a small service on 127.0.0.1, through Node's own fetch.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import http from 'node:http';
import {
  checkSession,
  failureText,
  isValidCode,
  isValidEmail,
  normalizeCode,
  normalizeEmail,
  parseAuth,
  sendCode,
  serializeAuth,
  signOutRemote,
  verifyCode,
} from '../src/auth.js';

describe('e-mail and code checks', () => {
  it.each([
    ['  Alice@Example.COM ', true],
    ['a@b.co', true],
    ['a@b.c', false],
    ['a@sub.b.c.de', true],
    ['a@mail.example.c', true],
    ['a.b@x.y.z', true],
    ['a@b@c.com', false],
    ['a b@c.com', false],
    ['@c.com', false],
    ['a@.com', false],
  ])('%j valid: %s', (typed, valid) => {
    expect(isValidEmail(normalizeEmail(typed))).toBe(valid);
  });

  it('lower-cases and trims the address', () => {
    expect(normalizeEmail('  Alice@Example.COM ')).toBe('alice@example.com');
  });

  it.each([
    [' 123456 ', true],
    ['12345', false],
    ['12345a', false],
    ['1234567', false],
    ['１２３４５６', false],
  ])('code %j valid: %s', (typed, valid) => {
    expect(isValidCode(normalizeCode(typed))).toBe(valid);
  });
});

describe('stored sign-in record', () => {
  it('never writes the token', () => {
    const text = serializeAuth({ token: 'secret-token', email: 'a@b.co', challengeId: null });
    expect(text).not.toContain('secret-token');
    expect(JSON.parse(text)).toEqual({ token: null, email: 'a@b.co', challengeId: null });
  });

  it('reads a record and refuses unreadable ones', () => {
    expect(parseAuth('{"email":"a@b.co"}')).toEqual({ token: null, email: 'a@b.co', challengeId: null });
    expect(parseAuth('{"token":"t","email":"a@b.co","challengeId":"c"}')).toEqual({ token: 't', email: 'a@b.co', challengeId: 'c' });
    expect(parseAuth('nope')).toBeNull();
    expect(parseAuth('null')).toBeNull();
    expect(parseAuth(null)).toBeNull();
  });
});

describe('service calls', () => {
  let server;
  let base;
  const seen = [];
  // Each path answers from this table; tests change it.
  const answers = {};

  beforeAll(async () => {
    server = http.createServer((req, res) => {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', () => {
        seen.push({ method: req.method, url: req.url, auth: req.headers.authorization, type: req.headers['content-type'], body });
        const [status, text] = answers[req.url] ?? [404, '{"error":"no route"}'];
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(text);
      });
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${server.address().port}`;
  });

  afterAll(() => new Promise((r) => server.close(r)));

  it('sends the code as JSON and reads the challenge', async () => {
    answers['/auth/send-code'] = [200, '{"ok":true,"challengeId":"ch-1"}'];
    const answer = await sendCode(fetch, base, 'a@b.co');
    expect(answer.challengeId).toBe('ch-1');
    const last = seen.at(-1);
    expect(last).toMatchObject({ method: 'POST', url: '/auth/send-code', type: 'application/json' });
    expect(JSON.parse(last.body)).toEqual({ email: 'a@b.co' });
  });

  it('fails with the service error, or the default text when it gives none', async () => {
    answers['/auth/send-code'] = [503, '{"error":"auth_not_configured: missing key"}'];
    await expect(sendCode(fetch, base, 'a@b.co')).rejects.toThrow('auth_not_configured: missing key');
    answers['/auth/send-code'] = [500, '{}'];
    await expect(sendCode(fetch, base, 'a@b.co')).rejects.toThrow('send failed');
    answers['/auth/verify'] = [400, '{}'];
    await expect(verifyCode(fetch, base, 'ch-1', '123456')).rejects.toThrow('verify failed');
    answers['/auth/send-code'] = [200, 'not json'];
    await expect(sendCode(fetch, base, 'a@b.co')).rejects.toBeInstanceOf(Error);
  });

  it('verifies with the challenge and the code', async () => {
    answers['/auth/verify'] = [200, '{"token":"tok","email":"a@b.co"}'];
    const answer = await verifyCode(fetch, base, 'ch-1', '123456');
    expect(answer).toEqual({ token: 'tok', email: 'a@b.co' });
    expect(JSON.parse(seen.at(-1).body)).toEqual({ challengeId: 'ch-1', code: '123456' });
  });

  it('restores, refuses or keeps a stored sign-in by the /auth/me answer', async () => {
    answers['/auth/me'] = [200, '{"ok":true,"email":"a@b.co"}'];
    expect(await checkSession(fetch, base, 'tok')).toEqual({ state: 'valid', email: 'a@b.co' });
    expect(seen.at(-1)).toMatchObject({ method: 'GET', auth: 'Bearer tok' });
    answers['/auth/me'] = [200, '{"ok":false}'];
    expect(await checkSession(fetch, base, 'tok')).toEqual({ state: 'refused' });
    answers['/auth/me'] = [401, '{"error":"expired"}'];
    expect(await checkSession(fetch, base, 'tok')).toEqual({ state: 'refused' });
    answers['/auth/me'] = [200, '<html>'];
    expect(await checkSession(fetch, base, 'tok')).toEqual({ state: 'unknown' });
  });

  it('keeps the sign-in when the service cannot be reached', async () => {
    const closed = http.createServer();
    await new Promise((r) => closed.listen(0, '127.0.0.1', r));
    const deadBase = `http://127.0.0.1:${closed.address().port}`;
    await new Promise((r) => closed.close(r));
    expect(await checkSession(fetch, deadBase, 'tok')).toEqual({ state: 'unknown' });
    await expect(signOutRemote(fetch, deadBase, 'tok')).resolves.toBeUndefined();
    await expect(sendCode(fetch, deadBase, 'a@b.co')).rejects.toBeInstanceOf(Error);
  });

  it('signs out with the bearer token', async () => {
    answers['/auth/logout'] = [500, 'boom'];
    await signOutRemote(fetch, base, 'tok');
    expect(seen.at(-1)).toMatchObject({ method: 'POST', url: '/auth/logout', auth: 'Bearer tok' });
  });
});

describe('failureText', () => {
  it('gives the message of an error and a plain text unchanged', () => {
    expect(failureText(new Error('boom'))).toBe('boom');
    expect(failureText('plain')).toBe('plain');
  });
});
