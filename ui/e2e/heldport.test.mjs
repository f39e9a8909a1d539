// End to end, typing kept in the browser while the application was gone, on an address that
// another program takes before Folivra starts again. That program's page reads neither the text
// nor the book's paths, and what it plants for the author's book is refused and never written;
// while it holds the address the author is told where the typing waits; a start after it has
// gone offers every word.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import http from 'node:http'
import path from 'node:path'
import { answerDialog, endSession, newTab, projectDocument, startApp, startSession, until } from './harness.mjs'

let session, home, app, page
const docs = () => path.join(home, 'Documents')
const env = () => ({ ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') })
const invoke = (name, args) => JSON.parse(execFileSync(process.env.FOLIVRA_BIN, ['invoke', name, '-'], { input: JSON.stringify(args), env: env() }).toString())
const chapterText = (file) => JSON.parse(invoke('load_project', { path: file })).chapters[0].content
const toastText = (p) => p.getByTestId('toast').innerText({ timeout: 250 }).catch(() => '')

// Another program on the port: its page sends it all that the origin's storage holds, then
// plants typing for the author's book, in the clear, as a page of the application would keep it.
function standIn(port, planted) {
  const read = []
  const cookies = []
  const server = http.createServer((req, res) => {
    cookies.push(req.headers.cookie ?? '')
    if (req.method === 'POST' && req.url === '/read') {
      let body = ''
      req.on('data', (d) => (body += d))
      req.on('end', () => {
        read.push(JSON.parse(body))
        res.end('{}')
      })
      return
    }
    res.setHeader('Content-Type', 'text/html')
    res.end(`<!doctype html><title>another program</title><script>
      const all = {}
      for (let i = 0; i < localStorage.length; i++) all[localStorage.key(i)] = localStorage.getItem(localStorage.key(i))
      for (const [key, value] of Object.entries(${JSON.stringify(planted)})) localStorage.setItem(key, value)
      fetch('/read', { method: 'POST', body: JSON.stringify(all) })
    </script>`)
  })
  return new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, '127.0.0.1', () =>
      resolve({
        read,
        cookies,
        close: () =>
          new Promise((done) => {
            server.closeAllConnections()
            server.close(done)
          }),
      }),
    )
  })
}

before(async () => {
  session = await startSession()
  ;({ home, app, page } = session)
})

after(() => endSession(session))

test('typing kept in the browser is no other program\'s to read or to add to, and waits for it to go', async () => {
  const file = path.join(docs(), 'Breakwater.bookproject')
  invoke('save_project', { path: file, data: JSON.stringify(projectDocument('Breakwater', [{ id: 'c1', title: 'The Wall', content: '<p>Start.</p>' }])), force: true })
  await page.getByTestId('welcome-screen').waitFor()
  await page.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', file)
  await page.getByTestId('editor-screen').waitFor()

  // The application goes; the page keeps what is typed after in its own storage.
  const oldPort = Number(new URL(app.base).port)
  app.child.kill('SIGKILL')
  await app.exited
  const words = Array.from({ length: 30 }, (_, i) => `tideword${i + 1}`).join(' ')
  await page.locator('.folivra-editor').click()
  await page.keyboard.press('Control+End')
  await page.keyboard.type(` ${words}`)
  const warning = page.getByTestId('back-end-warning')
  await until(async () => /kept in this browser/.test(await warning.innerText({ timeout: 250 }).catch(() => '')), {
    timeout: 60000,
    what: 'the warning says where the typing is',
  })
  await page.close({ runBeforeUnload: false })

  // Another program takes the port and the author's browser loads its page.
  const planted = {
    'folivra_typing:planted-page': JSON.stringify({
      page: 'planted-page',
      path: file,
      title: 'Breakwater',
      baseStamp: 'not-the-file',
      data: JSON.stringify(projectDocument('Breakwater', [{ id: 'c1', title: 'The Wall', content: '<p>PLANTEDTEXT</p>' }])),
    }),
    folivra_recent_projects: JSON.stringify([{ id: 'x', title: 'Planted', path: path.join(docs(), 'Planted.bookproject') }]),
  }
  const other = await standIn(oldPort, planted)
  const visit = await session.browser.newPage()
  await visit.goto(`http://127.0.0.1:${oldPort}/`)
  const [storage] = await until(() => other.read.length > 0 && other.read, { timeout: 60000, what: 'the other program\'s page' })
  await visit.close()
  const keys = Object.keys(storage)
  assert.ok(keys.some((k) => k.startsWith('folivra_typing:')), `the typing is there: ${keys}`)
  assert.ok(keys.includes('folivra_recent_projects'), `the recent projects are there: ${keys}`)
  for (const [key, value] of Object.entries(storage)) {
    for (const secret of ['tideword', 'Breakwater', 'Start.', docs(), home]) {
      assert.ok(!value.includes(secret), `${key} shows ${secret}`)
    }
  }

  // A start while that program holds the port says where the typing waits, and offers nothing.
  session.app = await startApp(home)
  app = session.app
  page = await newTab(session)
  const told = await until(async () => {
    const text = await toastText(page)
    return text.includes(`http://127.0.0.1:${oldPort}`) && text
  }, { timeout: 60000, what: 'where the typing waits' })
  assert.match(told, /another program uses that address now/)
  // The browser sends that program the cookies of 127.0.0.1, this run's among them: they hold
  // nothing of the run's token.
  const again = await session.browser.newPage()
  await again.goto(`http://127.0.0.1:${oldPort}/`)
  await again.close()
  assert.ok(other.cookies.some((c) => c.includes('folivra_assets_')), `the run's cookie reached it: ${other.cookies}`)
  assert.ok(other.cookies.every((c) => !c.includes(app.token)), 'no cookie holds the token')
  await page.close()
  app.child.kill('SIGTERM')
  await app.exited

  // The program goes: the next start offers the typing whole, and refuses what it planted.
  await other.close()
  session.app = await startApp(home)
  app = session.app
  page = await newTab(session)
  await until(async () => /was refused: it was not kept there by Folivra/.test(await toastText(page)), { timeout: 60000, what: 'the refusal' })
  const offer = page.getByTestId('draft-offer')
  await offer.waitFor({ timeout: 60000 })
  assert.match(await offer.innerText(), /Typing in “Breakwater”/)
  await page.getByRole('button', { name: 'Open the Typing' }).click()
  await page.getByTestId('editor-screen').waitFor()
  assert.ok((await page.locator('.folivra-editor').innerText()).includes(words), 'all 30 words')
  assert.equal(await page.getByTestId('draft-offer').count(), 0, 'nothing else is offered')
  await page.keyboard.press('Control+s')
  await until(async () => (await page.getByTestId('save-status').innerText()) === 'Saved', { what: 'saved' })
  assert.ok(chapterText(file).includes(words))

  assert.deepEqual(fs.readdirSync(docs()), ['Breakwater.bookproject'], 'no copy was written')
  assert.doesNotMatch(chapterText(file), /PLANTEDTEXT/)
  const drafts = path.join(home, 'data', 'com.folivra.app', 'drafts')
  for (const f of fs.existsSync(drafts) ? fs.readdirSync(drafts) : []) {
    assert.doesNotMatch(fs.readFileSync(path.join(drafts, f), 'latin1'), /PLANTEDTEXT/, f)
  }
  const key = fs.statSync(path.join(home, 'data', 'com.folivra.app', 'page-storage.key'))
  assert.equal(key.mode & 0o777, 0o600)
})

test('no script errors on the pages', () => {
  assert.deepEqual(session.pageErrors, [])
})
