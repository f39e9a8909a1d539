// The main window under Xvfb: it opens at its inner size with its minimum, shows the page,
// and a close request reaches the page as the event (which then closes the window).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, artifactsDir } from './lib/app.mjs';

const apps = [];
after(() => { for (const a of apps) a.kill(); });

test('the window opens at 1400 x 900 and hands the close request to the page', async () => {
  assert.ok(process.env.DISPLAY, 'run under xvfb-run');
  const app = await startApp([], {
    // Software rendering: Xvfb has no GPU.
    env: { LIBGL_ALWAYS_SOFTWARE: '1', WEBKIT_DISABLE_DMABUF_RENDERER: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
  });
  apps.push(app);
  const state = await app.waitForState((s) => s.window && s.window.width > 0 && s.eventClients >= 1,
    'the window and its page', 60000);
  assert.equal(state.mode, 'window');
  assert.deepEqual(state.window, { width: 1400, height: 900, minWidth: 1100, minHeight: 700 });
  assert.equal(state.title.startsWith('Folivra'), true);

  await new Promise((r) => setTimeout(r, 1500));  // let fonts and the first screen settle
  const shot = await app.control('GET', '/test/screenshot');
  assert.equal(shot.status, 200);
  const file = join(artifactsDir, 'window.png');
  writeFileSync(file, shot.body);
  console.log(`screenshot: ${file}`);

  const close = await app.control('POST', '/test/close-request');
  assert.deepEqual(close.body, { closed: false });
  const after = (await app.control('GET', '/test/state')).body;
  assert.equal(after.closeEventsSent, 1);
  // The page answers the event by closing the window (nothing is unsaved), which ends the run.
  const end = await app.waitForExit(20000);
  assert.equal(end.code, 0, app.stderr());
});
