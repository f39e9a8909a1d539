// `folivra --serve --test-control` driven by headless Chromium: the page loads, a command goes
// through the bridge, requests without the token or from another origin are refused, and the
// close hand-off reaches the page as an event.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startApp, artifactsDir } from './lib/app.mjs';

const chromiumFlags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

async function openBrowser() {
  return chromium.launchPersistentContext(mkdtempSync(join(tmpdir(), 'folivra-chromium-')), {
    executablePath: '/usr/bin/chromium', headless: true, args: chromiumFlags,
  });
}

const apps = [];
const browsers = [];
after(async () => {
  for (const b of browsers) await b.close().catch(() => {});
  for (const a of apps) a.kill();
});

// The page's own call, as ui/src/bridge.ts makes it.
function pageInvoke(page, name, args, withToken = true) {
  return page.evaluate(async ({ name, args, withToken }) => {
    const token = document.querySelector('meta[name="folivra-token"]').getAttribute('content');
    const headers = { 'Content-Type': 'application/json' };
    if (withToken) headers['X-Folivra-Token'] = token;
    const res = await fetch(`/ipc/${encodeURIComponent(name)}`, { method: 'POST', headers, body: JSON.stringify(args) });
    return { status: res.status, answer: await res.json() };
  }, { name, args, withToken });
}

async function loadPage(app) {
  const browser = await openBrowser();
  browsers.push(browser);
  const page = browser.pages()[0] ?? await browser.newPage();
  const response = await page.goto(app.url);
  assert.equal(response.status(), 200);
  assert.match(response.headers()['content-security-policy'], /script-src 'self'/);
  assert.equal(await page.title(), 'Folivra');
  await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0);
  return { browser, page };
}

test('the page calls commands through the bridge and the token is required', async () => {
  const app = await startApp(['--serve']);
  apps.push(app);
  const { browser, page } = await loadPage(app);
  await page.screenshot({ path: join(artifactsDir, 'serve-first-page.png') });
  console.log(`screenshot: ${join(artifactsDir, 'serve-first-page.png')}`);

  const file = join(mkdtempSync(join(tmpdir(), 'folivra-e2e-')), 'exists.txt');
  writeFileSync(file, 'x');
  assert.deepEqual(await pageInvoke(page, 'file_exists', { path: file }), { status: 200, answer: { ok: true, value: true } });
  assert.deepEqual(await pageInvoke(page, 'file_exists', { path: file + '.missing' }),
    { status: 200, answer: { ok: true, value: false } });
  assert.deepEqual((await pageInvoke(page, 'plugin:app|version', {})).answer, { ok: true, value: '0.5.3' });
  assert.deepEqual((await pageInvoke(page, 'plugin:window|maximize', {})).answer,
    { ok: false, error: 'Command plugin:window|maximize not allowed by ACL' });

  // Same page, no token header: refused even though the cookie travels along.
  const refused = await pageInvoke(page, 'file_exists', { path: file }, false);
  assert.equal(refused.status, 403);
  assert.equal(refused.answer.ok, false);

  // Another origin that even knows the token cannot call: the check refuses its preflight.
  const other = await browser.newPage();
  await other.goto('about:blank');
  const foreign = await other.evaluate(async ({ origin, token }) => {
    try {
      const res = await fetch(`${origin}/ipc/file_exists`, {
        method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Folivra-Token': token }, body: '{"path":"/"}',
      });
      return `answered ${res.status}`;
    } catch (e) {
      return 'blocked';
    }
  }, { origin: app.origin, token: app.token });
  assert.equal(foreign, 'blocked');

  // Outside the browser: wrong Host or Origin are refused whatever the token.
  for (const headers of [{ Origin: 'http://evil.example' }, { Origin: 'null' }]) {
    const res = await fetch(`${app.origin}/ipc/file_exists`, {
      method: 'POST', headers: { ...headers, 'X-Folivra-Token': app.token, 'Content-Type': 'application/json' }, body: '{}',
    });
    assert.equal(res.status, 403);
  }

  // Links: a new-window link or a Ctrl-click goes to the desktop's handler, only for the
  // opener's schemes; nothing is opened for a file link.
  await page.evaluate(() => {
    const add = (id, href, target, top) => {
      const a = document.createElement('a');
      a.id = id; a.href = href; a.textContent = id;
      if (target) a.target = target;
      a.style.cssText = `position:fixed;top:${top}px;left:0;z-index:99999;display:block;padding:4px;background:#fff`;
      document.body.appendChild(a);
    };
    add('blank-link', 'https://example.invalid/blank', '_blank', 0);
    add('ctrl-link', 'mailto:author@example.invalid', '', 40);
    add('file-link', 'file:///etc/hostname', '_blank', 80);
  });
  for (const [id, modifiers] of [['blank-link', []], ['ctrl-link', ['Control']], ['file-link', []]]) {
    await page.locator(`#${id}`).click({ modifiers });
    await page.evaluate((id) => document.getElementById(id).remove(), id);
  }
  const deadline = Date.now() + 5000;
  let opened = [];
  while (Date.now() < deadline && opened.length < 2) {
    opened = (await app.control('GET', '/test/opened')).body;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.deepEqual(opened, [{ kind: 'url', target: 'https://example.invalid/blank' },
    { kind: 'url', target: 'mailto:author@example.invalid' }]);
  for (const p of browser.pages()) if (p !== page) await p.close();

  // The author asks to close: the window stays, the page hears it and closes the window itself.
  await page.evaluate(() => {
    window.__closeEvents = [];
    const token = document.querySelector('meta[name="folivra-token"]').getAttribute('content');
    const source = new EventSource(`/events?token=${token}`);
    source.addEventListener('folivra:close-requested', (e) => window.__closeEvents.push(e.data));
    return new Promise((resolve) => source.addEventListener('open', resolve));
  });
  await app.waitForState((s) => s.eventClients >= 2, 'the page\'s event streams');
  const close = await app.control('POST', '/test/close-request');
  assert.deepEqual(close.body, { closed: false });
  await page.waitForFunction(() => window.__closeEvents.length === 1, null, { timeout: 60000 });
  assert.deepEqual(await page.evaluate(() => window.__closeEvents), ['null']);
  const end = await app.waitForExit();
  assert.equal(end.code, 0, app.stderr());
});

test('while an update installs the close goes through without asking the page', async () => {
  const app = await startApp(['--serve']);
  apps.push(app);
  const { page } = await loadPage(app);
  await app.waitForState((s) => s.eventClients >= 1, 'the page\'s event stream');
  assert.deepEqual((await pageInvoke(page, 'prepare_update_install', {})).answer, { ok: true, value: null });
  const close = await app.control('POST', '/test/close-request');
  assert.deepEqual(close.body, { closed: true });
  const state = app.waitForExit();
  assert.equal((await state).code, 0);
});

test('a bridge that cannot listen ends the start with the fixed failure message', async () => {
  const { createServer } = await import('node:net');
  const { spawnSync } = await import('node:child_process');
  const taken = createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  const port = taken.address().port;
  const run = spawnSync(process.env.FOLIVRA_BIN, ['--serve', '--port', String(port)], { encoding: 'utf8', timeout: 20000 });
  taken.close();
  assert.equal(run.status, 101);
  assert.match(run.stderr, new RegExp(`folivra: error while running the application: cannot listen on 127\\.0\\.0\\.1:${port}`));
});

test('a second copy of the application cannot listen on the port of the first', async () => {
  const { spawnSync } = await import('node:child_process');
  const { freshHome } = await import('./lib/app.mjs');
  const first = await startApp(['--serve']);
  apps.push(first);
  const port = new URL(first.url).port;
  const run = spawnSync(process.env.FOLIVRA_BIN, ['--serve', '--port', port],
    { encoding: 'utf8', timeout: 20000, env: { ...process.env, ...freshHome() } });
  assert.equal(run.status, 101, run.stderr);
  assert.match(run.stderr, new RegExp(`cannot listen on 127\\.0\\.0\\.1:${port}`));
  // Every request to the port reaches the first copy, which knows its token.
  for (let i = 0; i < 20; i++) {
    assert.equal((await first.control('GET', '/test/state')).status, 200, `request ${i}`);
  }
});
