// Times the print export as an author waits for it in headless Chromium: the novel opened in the
// editor, a word typed (a book not exported before, as when the author goes on writing), the
// export dialog, the format's Export button, the pre-flight list, Continue, the file chosen in
// the save dialog, and the done message. Beside it, the back end's own time for the same
// request: the page's own arguments posted again from here to the same server, with the typed
// word replaced by another of its length, so that the back end typesets an edited book too.
//   node bench/ui_export.mjs BUILD_DIR [RUNS] [CHAPTERS] [TARGETS]
// TARGETS is a comma-separated list (default kdp-paperback,ingramspark). The wait is the time
// from the Export click to the pre-flight list plus the time from the file being chosen to the
// done message (the save dialog's time is the author's); its parts are printed too.
// Needs the test packages (scripts/install-deps: Chromium, ui/node_modules).
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { answerDialog, endSession, freshHome, pastTheSplash, startApp, startBrowser } from '../ui/e2e/harness.mjs'

const build = path.resolve(process.argv[2] ?? 'build')
const runs = Number(process.argv[3] ?? 5)
const bodyChapters = String(process.argv[4] ?? 43)
const targets = (process.argv[5] ?? 'kdp-paperback,ingramspark').split(',')
process.env.FOLIVRA_BIN ??= path.join(build, 'bin', 'folivra')

const median = (xs) => [...xs].sort((a, b) => a - b)[(xs.length - 1) >> 1]
const summary = (what, times) => {
  const t = [...times].sort((a, b) => a - b)
  console.log(`${what}: median ${median(t).toFixed(3)} s, min ${t[0].toFixed(3)} s, max ${t[t.length - 1].toFixed(3)} s (${t.length})`)
}
const titles = { 'kdp-paperback': 'KDP Paperback', ingramspark: 'IngramSpark', 'digital-pdf': 'Digital PDF' }

// Records, in the page's clock, the clicks on buttons, when the pre-flight list and the done
// message appear, and the timing of each bridge request.
function instrument() {
  window.__bench = { clicks: [], seen: {} }
  // The export's arguments as the page sends them, for posting them again from outside.
  const send = window.fetch
  window.fetch = (input, init) => {
    if (String(input).endsWith('/ipc/export_pdf')) window.__bench.sent = init?.body
    return send(input, init)
  }
  document.addEventListener(
    'click',
    (e) => {
      const button = e.target instanceof Element ? e.target.closest('button') : null
      if (button) window.__bench.clicks.push({ text: button.textContent, at: performance.now() })
    },
    true,
  )
  // Each time an element comes into the page (the dialog shows its last screen for a moment
  // when it opens again, so an appearance is taken only after the request).
  const present = {}
  new MutationObserver(() => {
    const seen = window.__bench.seen
    for (const [key, selector] of [
      ['chosen', '[data-testid^="format-"][aria-pressed="true"]'],
      ['preflight', '[role="dialog"][data-step="preflight"]'],
      ['success', '[data-testid="export-success"]'],
      ['error', '[data-testid="export-error"]'],
    ]) {
      const now = !!document.querySelector(selector)
      if (now && !present[key]) (seen[key] ??= []).push(performance.now())
      present[key] = now
    }
  }).observe(document.documentElement, { subtree: true, childList: true, attributes: true })
}

const session = { home: freshHome() }
try {
  const request = path.join(session.home, 'book.json')
  execFileSync(path.join(build, 'bench', 'print_export_bench'), ['--chapters', bodyChapters, '--write-request', request, path.join(session.home, 'out.pdf')])
  const book = JSON.parse(fs.readFileSync(request, 'utf8'))
  const chapters = JSON.parse(book.chapters)
  const document = { appVersion: '1.0.0', metadata: JSON.parse(book.metadata), projectSettings: { genre: null }, chapters, chapterOrder: chapters.map((c) => c.id), activeChapterId: chapters[0].id, activeThemeId: 'classic' }
  const project = path.join(session.home, 'Documents', 'novel.bookproject')

  session.app = await startApp(session.home)
  const app = session.app
  const post = async (name, args) => {
    const start = performance.now()
    const reply = await (await fetch(new URL(`ipc/${name}`, app.base), { method: 'POST', headers: { 'X-Folivra-Token': app.token, 'Content-Type': 'application/json' }, body: JSON.stringify(args) })).json()
    if (!reply.ok) throw new Error(`${name}: ${reply.error}`)
    return (performance.now() - start) / 1000
  }
  // Saved by the back end as a command line does, outside the page's chosen files.
  execFileSync(process.env.FOLIVRA_BIN, ['invoke', 'save_project', '-'], {
    input: JSON.stringify({ path: project, data: JSON.stringify(document), force: true }),
    env: { ...process.env, HOME: session.home, XDG_DATA_HOME: path.join(session.home, 'data'), XDG_CONFIG_HOME: path.join(session.home, 'config') },
  })
  session.browser = await startBrowser(session.home)
  const page = await session.browser.newPage()
  page.setDefaultTimeout(300000)
  await page.goto(app.url)
  await pastTheSplash(page)
  await page.getByTestId('welcome-screen').waitFor()
  await page.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', project)
  await page.getByTestId('editor-screen').waitFor()
  await page.evaluate(instrument)

  for (const target of targets) {
    const figures = { selection: [], wait: [], preflight: [], afterChoice: [], toRequest: [], request: [], afterReply: [], backEnd: [] }
    for (let i = 0; i < runs; i++) {
      await page.evaluate(() => {
        window.__bench.clicks = []
        window.__bench.seen = {}
        performance.clearResourceTimings()
      })
      const word = `zq${10000 + i}`
      await page.locator('.folivra-editor').click()
      await page.keyboard.press('Control+End')
      await page.keyboard.type(` ${word}`)
      await page.getByRole('button', { name: 'Export', exact: true }).click()
      await page.getByTestId('export-dialog').waitFor()
      await page.getByTestId(`format-${target}`).click()
      await page.getByRole('button', { name: `Export ${titles[target]}`, exact: true }).click()
      const dialog = page.locator('[role="dialog"][data-step="preflight"]')
      await dialog.waitFor()
      await dialog.getByRole('button', { name: /^Continue/ }).click()
      const file = path.join(session.home, 'Documents', `novel-${target}-${i}.pdf`)
      await answerDialog(app, 'plugin:dialog|save', file)
      const chosen = Date.now()  // the answer is given: the author has chosen the file
      await page.waitForFunction(() => {
        const entry = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/ipc/export_pdf'))
        return entry && entry.responseEnd > 0 && document.querySelector('[data-testid="export-success"], [data-testid="export-error"]')
      })
      const t = await page.evaluate((title) => {
        const b = window.__bench
        const exportClick = b.clicks.find((c) => c.text.startsWith('Export ') && c.text !== 'Export').at
        const formatClick = b.clicks.find((c) => c.text.startsWith(title)).at
        const exported = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/ipc/export_pdf'))
        const after = (key, at) => (b.seen[key] ?? []).find((t) => t > at)
        const success = after('success', exported.startTime)
        const done = success ?? after('error', exported.startTime)
        // In the page's clock, and the done message in the machine's clock (milliseconds).
        return {
          ok: success !== undefined,
          preflight: after('preflight', exportClick) - exportClick,
          selection: after('chosen', formatClick) - formatClick,
          requestStart: exported.startTime,
          requestEnd: exported.responseEnd,
          done,
          doneAt: performance.timeOrigin + done,
          requestStartAt: performance.timeOrigin + exported.startTime,
        }
      }, titles[target])
      if (!t.ok) throw new Error(`${target}: ${await page.getByTestId('export-error-text').innerText()}`)
      figures.selection.push(t.selection / 1000)
      figures.preflight.push(t.preflight / 1000)
      figures.afterChoice.push((t.doneAt - chosen) / 1000)
      figures.wait.push((t.preflight + t.doneAt - chosen) / 1000)
      figures.toRequest.push((t.requestStartAt - chosen) / 1000)
      figures.request.push((t.requestEnd - t.requestStart) / 1000)
      figures.afterReply.push((t.done - t.requestEnd) / 1000)
      await page.getByTestId('export-success').getByRole('button', { name: 'Close' }).click()
      await page.getByTestId('export-dialog').waitFor({ state: 'detached' })
      // The same arguments posted from here: the back end's time for the same book.
      const sent = JSON.parse(await page.evaluate(() => window.__bench.sent))
      if (!sent.chapters.includes(word)) throw new Error('the typed word is not in the export')
      figures.backEnd.push(await post('export_pdf', { ...sent, chapters: sent.chapters.replace(word, word.replace('zq', 'zr')) }))
    }
    console.log(`${target} (${bodyChapters} body chapters):`)
    summary('  the format card clicked to it drawn chosen (its pre-flight checks made)', figures.selection)
    summary('  the wait (Export click to pre-flight, file chosen to done)', figures.wait)
    summary('    Export click to the pre-flight list', figures.preflight)
    summary('    file chosen to the done message', figures.afterChoice)
    summary('      file chosen to the request sent (the payload built)', figures.toRequest)
    summary('      the export_pdf request, as the page sent it', figures.request)
    summary('      the reply to the done message', figures.afterReply)
    summary('  the back end (the same request posted from outside the page)', figures.backEnd)
    console.log(`  wait / back end: ${(median(figures.wait) / median(figures.backEnd)).toFixed(2)}`)
  }
} finally {
  await endSession(session)
}
