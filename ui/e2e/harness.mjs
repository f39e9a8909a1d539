// Starts the real application in serve mode (with test control unless asked otherwise), and a
// headless Chromium on it.
import { spawn, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import readline from 'node:readline'
import zlib from 'node:zlib'
import { chromium } from 'playwright-core'

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export function artefactDir() {
  const dir = process.env.FOLIVRA_E2E_OUT || path.join(os.tmpdir(), 'folivra-ui-e2e')
  fs.mkdirSync(dir, { recursive: true })
  return dir
}

// A home of its own for one run: documents, application data and the browser profile.
export function freshHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'folivra-e2e-'))
  for (const sub of ['Documents', 'data', 'config', 'profile']) fs.mkdirSync(path.join(home, sub))
  fs.writeFileSync(path.join(home, 'config', 'user-dirs.dirs'), `XDG_DOCUMENTS_DIR="${path.join(home, 'Documents')}"\n`)
  return home
}

// `env` gives more of the application's environment, from its home.
export async function startApp(home, { testControl = true, env = () => ({}) } = {}) {
  const bin = process.env.FOLIVRA_BIN
  if (!bin) throw new Error('FOLIVRA_BIN is not set')
  const child = spawn(bin, ['--serve', ...(testControl ? ['--test-control'] : []), '--port', '0'], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      ...env(home),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let stderr = ''
  child.stderr.on('data', (d) => (stderr += d))
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })))
  const line = await new Promise((resolve, reject) => {
    const rl = readline.createInterface({ input: child.stdout })
    const timer = setTimeout(() => reject(new Error(`no address printed; stderr: ${stderr}`)), 15000)
    rl.once('line', (l) => {
      clearTimeout(timer)
      resolve(l)
    })
    child.once('exit', () => reject(new Error(`application ended before serving; stderr: ${stderr}`)))
  })
  const match = /serving (http:\/\/127\.0\.0\.1:(\d+)\/)\?token=([0-9a-f]+)/.exec(line)
  if (!match) throw new Error(`unexpected first line: ${line}`)
  const [, base, , token] = match
  const control = async (method, route, body) => {
    const response = await fetch(new URL(route, base), {
      method,
      headers: { 'X-Folivra-Token': token, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const type = response.headers.get('content-type') ?? ''
    return type.includes('json') ? response.json() : response.text()
  }
  return { child, exited, url: `${base}?token=${token}`, base, token, control, stderr: () => stderr }
}

export async function startBrowser(home) {
  const context = await chromium.launchPersistentContext(path.join(home, 'profile'), {
    executablePath: process.env.FOLIVRA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1400, height: 900 },
    args: CHROMIUM_ARGS,
  })
  return context
}

export async function until(check, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, interval))
  }
}

// Answers the next native dialog (save, open or message box) of `app` with `value` once it is
// asked; gives the request as the shell recorded it.
export async function answerDialog(app, command, value) {
  const asked = await until(
    async () => (await app.control('GET', '/test/dialogs')).find((d) => !d.answered && d.command === command),
    { what: `dialog ${command}` },
  )
  await app.control('POST', '/test/dialog-answer', { value })
  return asked
}

// Waits until the page's first screen is up and the splash over it is gone. The splash is
// there from the page's first render: a page still loading its script has neither yet, and a
// wait for the splash to go would end at once.
export async function pastTheSplash(page) {
  await page.waitForFunction(() => document.querySelector('[data-testid="splash"], [data-testid$="-screen"]') !== null)
  await page.getByTestId('splash').waitFor({ state: 'detached' })
}

// One author's session: a fresh home, the application, a browser and its page past the splash.
// Script errors of the page are collected in `pageErrors`.
export async function startSession(options) {
  const session = { home: freshHome(), pageErrors: [] }
  session.app = await startApp(session.home, options)
  await openFirstPage(session)
  return session
}

// A browser on the session's home and its first page on the application, past the splash.
async function openFirstPage(session) {
  session.browser = await startBrowser(session.home)
  session.page = await session.browser.newPage()
  // A wait ends with a failure only when what it waits for never comes: a loaded machine or two
  // cores may take far longer than the library's 30 s to open a screen.
  session.page.setDefaultTimeout(120000)
  session.page.on('pageerror', (e) => session.pageErrors.push(e.message))
  await session.page.goto(session.app.url)
  await pastTheSplash(session.page)
}

// Another tab of the session's browser on the session's application, past the splash.
export async function newTab(session) {
  const page = await session.browser.newPage()
  page.setDefaultTimeout(120000)
  page.on('pageerror', (e) => session.pageErrors.push(e.message))
  await page.goto(session.app.url)
  await pastTheSplash(page)
  return page
}

// The session's application ends and a new run starts on another port, with a browser whose
// profile is new: nothing of the old origin's storage can help. Gives the new run's first page,
// past the splash.
export async function restartOnAnotherPort(session) {
  await session.browser.close().catch(() => undefined)
  session.app.child.kill('SIGTERM')
  await session.app.exited
  session.app = await startApp(session.home)
  fs.rmSync(path.join(session.home, 'profile'), { recursive: true, force: true })
  fs.mkdirSync(path.join(session.home, 'profile'))
  await openFirstPage(session)
  return session.page
}

// A project document as the page saves one, its chapters given by id, title and content.
export function projectDocument(title, chapters) {
  return {
    appVersion: '1.0.0',
    metadata: { title, author: 'Ada Quill' },
    projectSettings: { genre: null },
    chapterOrder: chapters.map((c) => c.id),
    chapters: chapters.map((c) => ({
      type: 'body',
      settings: { startPage: 'recto', showChapterNumber: true, dropCap: false, includeInToc: true, customSubtitle: null },
      images: [],
      wordCount: 0,
      modified: new Date().toISOString(),
      trashed: false,
      trashedAt: null,
      templateId: null,
      notes: '',
      status: 'draft',
      ...c,
    })),
    activeChapterId: chapters[0].id,
    activeThemeId: 'classic',
  }
}

export async function endSession(session) {
  if (!session) return
  await session.browser?.close().catch(() => undefined)
  if (session.app && session.app.child.exitCode === null) session.app.child.kill('SIGTERM')
  fs.rmSync(session.home, { recursive: true, force: true })
}

// A Word file written by pandoc from `markdown`, at `file`.
export function pandocDocx(markdown, file) {
  const made = spawnSync('pandoc', ['-f', 'markdown-smart', '-t', 'docx', '-o', file], { input: markdown, encoding: 'utf8' })
  if (made.status !== 0) throw new Error(`pandoc failed: ${made.stderr}`)
  return file
}

// Opens the import screen, picks `file` and waits for the review of what was detected.
export async function importForReview(page, file) {
  await page.keyboard.press('Control+i')
  await page.getByTestId('import-drop-zone').waitFor()
  await page.getByTestId('import-picker').setInputFiles(file)
  await page.getByTestId('import-review').waitFor({ timeout: 60000 })
}

// Opens the export dialog and starts the export of format `id` (the pre-flight step follows for
// the formats that have one).
export async function startExport(page, id) {
  await page.getByRole('button', { name: 'Export', exact: true }).click()
  await page.getByTestId('export-dialog').waitFor()
  await page.getByTestId(`format-${id}`).click()
  await page.locator('[role="dialog"][data-step="formats"] button', { hasText: /^Export / }).click()
}

// An RGB PNG whose raw rows (a filter byte, then three bytes a pixel) `rows` gives.
export function encodePng(width, height, rows) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
    const length = Buffer.alloc(4)
    length.writeUInt32BE(data.length)
    const crc = Buffer.alloc(4)
    crc.writeUInt32BE(zlib.crc32(body))
    return Buffer.concat([length, body, crc])
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header.set([8, 2, 0, 0, 0], 8) // 8-bit RGB
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, { level: 1 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

// A PNG of one colour, `width` by `height` pixels.
export function solidPng(width, height) {
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x80)])
  return encodePng(width, height, Buffer.concat(Array.from({ length: height }, () => row)))
}

// A photograph as far as its size goes: a PNG of noise, which no compression makes smaller.
export function noisePng(width, height, seed) {
  const rows = Buffer.alloc((width * 3 + 1) * height)
  let x = seed >>> 0 || 1
  for (let i = 0; i < rows.length; i++) {
    x ^= x << 13
    x ^= x >>> 17
    x ^= x << 5
    rows[i] = i % (width * 3 + 1) === 0 ? 0 : x & 0xff
  }
  return encodePng(width, height, rows)
}

// Fails unless the entries stand in `haystack` in order, each after the one before it.
export function assertInOrder(haystack, entries, what) {
  let at = 0
  for (const entry of entries) {
    const next = haystack.indexOf(entry, at)
    if (next < 0) throw new Error(`${what}: "${entry}" after position ${at}`)
    at = next + entry.length
  }
}

// ---- What the tests read of the files an export writes --------------------------------------------
// A line of printed text with its spaces taken out, in capitals: letter-spaced headings compare.
export const squeezed = (line) => line.replace(/\s+/g, '').toUpperCase()
export const linesOf = (text) => text.split('\n').map((l) => l.trim()).filter(Boolean)
export const unzipped = (file, entry) => spawnSync('unzip', ['-p', file, entry], { encoding: 'utf8', maxBuffer: 256 << 20 }).stdout
export const epubEntries = (file) => spawnSync('unzip', ['-Z1', file], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean)

// The office suite's flat document `text` saved as Documents/`name`.docx of `home`, as an author
// saves one; gives its path.
export function officeDocx(home, name, text) {
  const dir = path.join(home, 'Documents')
  const source = path.join(dir, `${name}.fodt`)
  fs.writeFileSync(source, text)
  const profile = fs.mkdtempSync(path.join(home, 'office-'))
  const done = spawnSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'docx', '--outdir', dir, source], {
    encoding: 'utf8',
    timeout: 180000,
  })
  if (done.status !== 0) throw new Error(`soffice failed: ${done.stderr}`)
  return path.join(dir, `${name}.docx`)
}
