// Test hook (LUMAFRAME_BRIDGE_PROBE=1): exercises the bridge from inside the page and reports
// each result as one line; the shell prints them on standard error as "[probe] ...".
(async function () {
  const report = (line) => window.webkit.messageHandlers.lumaframeProbe.postMessage(String(line));
  const show = (value) => JSON.stringify(value === undefined ? null : value);
  const lf = window.lumaframe;
  async function call(label, name, args) {
    try {
      report(label + ' ok ' + show(await lf.invoke(name, args)));
    } catch (e) {
      report(label + ' err ' + show(e));
    }
  }
  try {
    report('page ' + show({ href: location.href, title: document.title,
                            charset: document.characterSet, bridge: typeof lf,
                            serviceBase: lf && lf.serviceBase }));
    // Local storage outlives the program: report what an earlier run left, leave a new mark.
    report('storage ' + show({ before: localStorage.getItem('lumaframeProbe') }));
    localStorage.setItem('lumaframeProbe', 'run-' + Date.now());
    report('storage-mark ' + show(localStorage.getItem('lumaframeProbe')));

    // The page's own style sheets and module scripts load from the embedded files.
    const modules = {};
    for (const script of document.querySelectorAll('script[type="module"][src]')) {
      try {
        await import(script.src);
        modules[script.getAttribute('src')] = 'ok';
      } catch (e) {
        modules[script.getAttribute('src')] = String(e);
      }
    }
    const sheets = Array.from(document.querySelectorAll('link[rel="stylesheet"]'))
      .map((link) => [link.getAttribute('href'), link.sheet !== null]);
    report('resources ' + show({ modules: modules, sheets: sheets }));
    for (const path of [location.pathname, '/no-such-file.js']) {
      try {
        const r = await fetch(path);
        const body = await r.text();
        report('fetch ' + show({ path: path, status: r.status,
                                 type: r.headers.get('content-type'), length: body.length }));
      } catch (e) {
        report('fetch ' + show({ path: path, error: String(e) }));
      }
    }

    await call('check_env', 'check_env');
    await call('get_temp_dir', 'get_temp_dir', { ignored: true });
    await call('unknown', 'no_such_command', {});
    await call('case', 'Check_env', {});
    await call('missing_key', 'open_path', { Path: '/tmp' });
    await call('bytes', 'open_path', new Uint8Array([1, 2, 3]));
    await call('not_object', 'open_path', 'text');
    // Half an emoji (a lone surrogate) in a page's string reaches the back end as U+FFFD.
    await call('lone_surrogate', 'open_path', { path: '/nonexistent/x\ud83d' });
    await call('lone_surrogate_name', 'check_env\udc00', {});

    // Many calls in flight at once: every one is answered, once.
    const names = [];
    for (let i = 0; i < 8; i++) names.push(i % 2 ? 'get_temp_dir' : 'check_env');
    const settled = await Promise.allSettled(names.map((n) => lf.invoke(n)));
    report('concurrent ' + show(settled.map((s, i) => names[i] + ':' + s.status)));

    await lf.secrets.set('probeKey', 'probe-secret-value');
    const got = await lf.secrets.get('probeKey');
    await lf.secrets.remove('probeKey');
    const gone = await lf.secrets.get('probeKey');
    report('secrets ' + show({ roundTrip: got === 'probe-secret-value', removed: gone === null }));
    await lf.secrets.set('probeHalf', 'x\ud83dy');
    report('lone_surrogate_secret ' + show(await lf.secrets.get('probeHalf')));
    await lf.secrets.remove('probeHalf');
    // What the page's log says about them.
    const logLines = Array.from(document.querySelectorAll('#logArea > *'), (line) => line.textContent);
    report('log ' + show(logLines));

    // Link clicks: which ones the shell takes over (the page listener below keeps the webview
    // where it is for the others).
    const taken = [];
    window.addEventListener('click', (e) => { taken.push(e.defaultPrevented); e.preventDefault(); });
    const links = [['https://example.com/a', '_blank'], ['mailto:someone@example.com', '_blank'],
                   ['tel:+15551234', '_blank'], ['https://example.com/b', ''],
                   ['file:///tmp/x', '_blank'], ['', '_blank']];
    for (const [href, target] of links) {
      const a = document.createElement('a');
      if (href) a.setAttribute('href', href);
      if (target) a.setAttribute('target', target);
      const inner = document.createElement('span');
      a.appendChild(inner);
      document.body.appendChild(a);
      inner.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      a.remove();
    }
    report('links ' + show(taken));

    alert('Probe message');
    report('alert returned');
    report('confirm ' + show(await confirm('Probe question?')));
  } catch (e) {
    report('error ' + show(String(e)));
  }
  report('done');
})();
