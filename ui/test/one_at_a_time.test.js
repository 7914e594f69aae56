import { describe, expect, it } from 'vitest';
import { oneAtATime } from '../src/one_at_a_time.js';

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('oneAtATime', () => {
  it('starts a task only after the one before it has ended, whether it failed or not', async () => {
    const gate = oneAtATime();
    const seen = [];
    let endFirst;
    const first = gate.run(() => new Promise((resolve) => {
      seen.push('first');
      endFirst = resolve;
    }));
    const second = gate.run(async () => {
      seen.push('second');
      throw new Error('speech tool failed');
    });
    const third = gate.run(async () => {
      seen.push('third');
      return 3;
    });
    await tick();
    expect(seen).toEqual(['first']);
    expect(gate.pending).toBe(3);
    endFirst(1);
    expect(await first).toBe(1);
    await expect(second).rejects.toThrow('speech tool failed');
    expect(await third).toBe(3);
    expect(seen).toEqual(['first', 'second', 'third']);
    expect(gate.pending).toBe(0);
  });

  it('is idle at once when nothing runs, else once every task started so far has ended', async () => {
    const gate = oneAtATime();
    await gate.idle();
    let end;
    gate.run(() => new Promise((resolve) => (end = resolve)));
    gate.run(() => Promise.reject(new Error('ignored here'))).catch(() => {});
    let idle = false;
    gate.idle().then(() => (idle = true));
    await tick();
    expect(idle).toBe(false);
    end();
    await gate.idle();
    expect(idle).toBe(true);
    expect(gate.pending).toBe(0);
  });
});
