// Starts the application for a test and talks to its bridge and test-control endpoint.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const artifactsDir = process.env.FOLIVRA_ARTIFACTS ?? join(tmpdir(), 'folivra-e2e-artifacts');
mkdirSync(artifactsDir, { recursive: true });

// A home of its own per run, so that data folders and local storage start empty.
export function freshHome() {
  const home = mkdtempSync(join(tmpdir(), 'folivra-e2e-home-'));
  return {
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
  };
}

export async function startApp(args, { env = {}, timeoutMs = 30000 } = {}) {
  const bin = process.env.FOLIVRA_BIN;
  if (!bin) throw new Error('FOLIVRA_BIN is not set');
  const proc = spawn(bin, [...args, '--port', '0', '--test-control'], {
    env: { ...process.env, ...freshHome(), ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  // Helper processes of the web view may hold the pipes a little longer: stop reading at exit.
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => {
    proc.stdout.destroy();
    proc.stderr.destroy();
    resolve({ code, signal });
  }));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no address printed; stderr:\n${stderr}`)), timeoutMs);
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/folivra: serving (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{64})/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    proc.on('exit', () => reject(new Error(`the application ended early; stderr:\n${stderr}`)));
  });
  const parsed = new URL(url);
  const app = {
    proc, url, exited,
    origin: parsed.origin,
    token: parsed.searchParams.get('token'),
    stderr: () => stderr,
    async control(method, path, body) {
      const res = await fetch(app.origin + path, {
        method,
        headers: { 'X-Folivra-Token': app.token, 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const type = res.headers.get('content-type') ?? '';
      return { status: res.status, body: type.startsWith('application/json') ? await res.json() : Buffer.from(await res.arrayBuffer()) };
    },
    async waitForState(predicate, what, timeoutMs = 30000) {
      const end = Date.now() + timeoutMs;
      let state;
      while (Date.now() < end) {
        state = (await app.control('GET', '/test/state')).body;
        if (predicate(state)) return state;
        await new Promise((r) => setTimeout(r, 100));
      }
      throw new Error(`timed out waiting for ${what}; last state ${JSON.stringify(state)}`);
    },
    async waitForExit(timeoutMs = 15000) {
      let timer;
      const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error('the application did not end')), timeoutMs); });
      try {
        return await Promise.race([exited, late]);
      } finally {
        clearTimeout(timer);
      }
    },
    kill() { if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM'); },
  };
  return app;
}
