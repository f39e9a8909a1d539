// Times the served interface in headless Chromium as an author meets it: from opening the
// address to the welcome screen being drawn, and a load_project of the novel made from the page
// (request, reply and parsing of the answer), over several runs.
//   node bench/ui_open.mjs BUILD_DIR [RUNS]
// Needs the test packages (scripts/install-deps: Chromium, ui/node_modules).
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { endSession, freshHome, startApp, startBrowser } from '../ui/e2e/harness.mjs'

const build = path.resolve(process.argv[2] ?? 'build')
const runs = Number(process.argv[3] ?? 7)
process.env.FOLIVRA_BIN ??= path.join(build, 'bin', 'folivra')

const summary = (what, times) => {
  const t = [...times].sort((a, b) => a - b)
  console.log(`${what}: median ${t[(t.length - 1) >> 1].toFixed(4)} s, min ${t[0].toFixed(4)} s, max ${t[t.length - 1].toFixed(4)} s (${t.length})`)
}

const session = { home: freshHome() }
try {
  // The novel as a project file, saved through the back end.
  const request = path.join(session.home, 'book.json')
  execFileSync(path.join(build, 'bench', 'print_export_bench'), ['--write-request', request, path.join(session.home, 'out.pdf')])
  const book = JSON.parse(fs.readFileSync(request, 'utf8'))
  const chapters = JSON.parse(book.chapters)
  const document = { metadata: JSON.parse(book.metadata), chapters, chapterOrder: chapters.map((c) => c.id) }
  const project = path.join(session.home, 'Documents', 'novel.bookproject')

  session.app = await startApp(session.home, { testControl: false })
  session.browser = await startBrowser(session.home)
  const rendered = []
  const loaded = []
  for (let i = 0; i < runs; i++) {
    const page = await session.browser.newPage()
    const start = performance.now()
    await page.goto(session.app.url)
    await page.getByTestId('welcome-screen').waitFor({ state: 'attached', timeout: 30000 })
    rendered.push((performance.now() - start) / 1000)
    if (i === 0) {
      const saved = await page.evaluate(
        async ([token, args]) => (await fetch('/ipc/save_project', { method: 'POST', headers: { 'X-Folivra-Token': token, 'Content-Type': 'application/json' }, body: args })).json(),
        [session.app.token, JSON.stringify({ path: project, data: JSON.stringify(document), force: true })],
      )
      if (!saved.ok) throw new Error(`save_project: ${saved.error}`)
    }
    loaded.push(
      await page.evaluate(
        async ([token, args]) => {
          const start = performance.now()
          const reply = await (await fetch('/ipc/load_project', { method: 'POST', headers: { 'X-Folivra-Token': token, 'Content-Type': 'application/json' }, body: args })).json()
          if (!reply.ok) throw new Error(reply.error)
          JSON.parse(reply.value)
          return (performance.now() - start) / 1000
        },
        [session.app.token, JSON.stringify({ path: project })],
      ),
    )
    await page.close()
  }
  summary('first render (welcome screen)', rendered)
  summary('load_project of the novel, from the page', loaded)
} finally {
  await endSession(session)
}
