// Installed by the window shell before the page's own script: the page's only way to the back
// end (see docs/bridge.md). The shell fills in the service base address at start.
(function () {
  'use strict';
  if (window.lumaframe) return;
  const pageDocument = document;
  const stringify = JSON.stringify;
  const BridgeEvent = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  function errorText(e) {
    return e && typeof e.message === 'string' ? e.message : String(e);
  }

  // Hands a message to the shell's side of the page (a script world of its own, where the
  // message channels live) as JSON text. Throws when the message cannot be written as JSON.
  function post(channel, message) {
    const text = stringify({ channel: channel, message: message });
    dispatch.call(pageDocument, new BridgeEvent('lumaframe-bridge-post', { detail: text }));
  }

  // Posts {id, ...message} on a channel and waits for the shell's answer.
  function call(channel, message) {
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        post(channel, Object.assign({ id: id }, message));
      } catch (e) {
        pending.delete(id);
        reject(channel === 'lumaframe' ? 'the arguments cannot be written as JSON' : errorText(e));
      }
    });
  }

  function hide(name, value) {
    Object.defineProperty(window, name, { value: value, writable: false, configurable: false });
  }

  hide('__lumaframeResolve', function (id, ok, value) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (ok) entry.resolve(value);
    else entry.reject(value);
  });

  hide('__lumaframeEmit', function (name, payload) {
    const set = listeners.get(name);
    if (!set) return;
    Array.from(set).forEach(function (callback) {
      try {
        callback(payload);
      } catch (e) {
        console.error(e);
      }
    });
  });

  function text(message) {
    return message === undefined ? '' : String(message);
  }

  const lumaframe = {
    invoke: function (name, args) {
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        return call('lumaframe', { name: String(name), bytes: true });
      }
      return call('lumaframe', { name: String(name), args: args === undefined ? {} : args });
    },
    listen: function (eventName, callback) {
      const name = String(eventName);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = function (payload) { callback(payload); };
      listeners.get(name).add(entry);
      return function () {
        const set = listeners.get(name);
        if (set) set.delete(entry);
      };
    },
    secrets: Object.freeze({
      get: function (key) {
        return call('lumaframeSecrets', { op: 'get', key: String(key) });
      },
      set: function (key, value) {
        return call('lumaframeSecrets', { op: 'set', key: String(key), value: String(value) })
          .then(function () {});
      },
      remove: function (key) {
        return call('lumaframeSecrets', { op: 'remove', key: String(key) }).then(function () {});
      },
    }),
    serviceBase: __LUMAFRAME_SERVICE_BASE__,
  };
  hide('lumaframe', Object.freeze(lumaframe));

  // Native message boxes: alert returns at once, confirm resolves with the user's choice.
  window.alert = function (message) {
    try {
      post('lumaframeDialog', { kind: 'alert', message: text(message) });
    } catch (e) {
      console.error(e);
    }
  };
  window.confirm = function (message) {
    return call('lumaframeDialog', { kind: 'confirm', message: text(message) });
  };

  // Links that ask for a new window go to the desktop's default handler.
  const OPENABLE = /^(https?:\/\/|mailto:|tel:)/;
  function onClick(event) {
    let element = event.target;
    while (element && !(element.tagName && element.tagName.toLowerCase() === 'a')) {
      element = element.parentElement || null;
    }
    if (!element) return;
    const href = element.href;
    if (href && OPENABLE.test(href) && element.target === '_blank') {
      event.preventDefault();
      try {
        post('lumaframeOpen', { url: String(href) });
      } catch (e) {
        console.error(e);
      }
    }
  }
  function installLinkListener() {
    document.body.addEventListener('click', onClick);
  }
  if (document.readyState === 'interactive' || document.readyState === 'complete') {
    installLinkListener();
  } else {
    document.addEventListener('DOMContentLoaded', installLinkListener);
  }
})();
