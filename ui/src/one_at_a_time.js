// Runs tasks strictly one after another: a task started while another runs waits for it.
// Used for the voice-over, whose files have one fixed name per process.

export function oneAtATime() {
  let tail = Promise.resolve();
  let pending = 0;
  return {
    /** Runs `task` once every task started before it has ended; answers its result. */
    run(task) {
      pending += 1;
      const result = tail.then(() => task());
      tail = result.then(
        () => {},
        () => {},
      );
      return result.finally(() => {
        pending -= 1;
      });
    },
    /** Resolves once every task started so far has ended. */
    idle() {
      return tail;
    },
    /** Tasks running or waiting. */
    get pending() {
      return pending;
    },
  };
}
