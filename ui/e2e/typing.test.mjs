// End to end, typing in a book of large photographs: the typing the back end keeps between saves
// carries no picture, and when the application behind the page goes the page says so at once.
// The key-press latency is printed, not asserted (a loaded machine decides it, not the page).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { answerDialog, endSession, noisePng, projectDocument, startSession, until } from './harness.mjs'

let session, home, app, page
const env = () => ({ ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') })
const invoke = (name, args) => execFileSync(process.env.FOLIVRA_BIN, ['invoke', name, '-'], { input: JSON.stringify(args), env: env(), maxBuffer: 1 << 30 }).toString()

const prose = (n) => `<p>${'The tide came in over the grey stones while the lamps went out along the harbour wall. '.repeat(n)}</p>`
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor((p / 100) * values.length))]
const status = () => page.getByTestId('save-status').innerText()

before(async () => {
  session = await startSession()
  ;({ home, app, page } = session)
})

after(() => endSession(session))

test('typing in a book of large pictures keeps drafts without pictures', async () => {
  // Five photographs of about 4.5 MB, two of them in the chapter typed in: a book of 22.6 MB.
  const picture = (i) => `<p><img src="data:image/png;base64,${noisePng(1230, 1230, i + 7).toString('base64')}"></p>`
  const chapters = [
    { id: 'c1', title: 'The Harbour', content: prose(40) + picture(0) + prose(20) + picture(1) },
    { id: 'c2', title: 'The Storm', content: prose(40) + picture(2) },
    { id: 'c3', title: 'The Lamps', content: prose(40) + picture(3) + picture(4) },
  ]
  const file = path.join(home, 'Documents', 'Photographs.bookproject')
  invoke('save_project', { path: file, data: JSON.stringify(projectDocument('Photographs', chapters)), force: true })
  const bookBytes = fs.statSync(file).size

  const drafts = []
  page.on('request', (request) => {
    if (request.url().includes('/ipc/keep_draft')) drafts.push(request.postData() ?? '')
  })
  await page.getByTestId('welcome-screen').waitFor()
  await page.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', file)
  await page.getByTestId('editor-screen').waitFor()
  await page.locator('.folivra-editor').click()
  await page.keyboard.press('Control+End')

  // Each key's time until the page can take the next: the press, then a round through its
  // main thread. The typing runs past the longest wait for a draft, so drafts go meanwhile.
  const latencies = []
  const started = Date.now()
  const typing = () => Date.now() - started
  while ((typing() < 8000 || drafts.length < 2) && typing() < 90000) {
    const t0 = performance.now()
    await page.keyboard.press('k')
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)))
    latencies.push(performance.now() - t0)
  }
  await until(() => drafts.some((d) => d.includes('kkkk')), { timeout: 60000, what: 'a draft of the typing' })
  for (const body of drafts) {
    assert.ok(!/data:image\//.test(body), `a draft of ${body.length} bytes holds picture data`)
  }
  assert.ok(drafts.every((d) => d.length < 200_000), `draft sizes ${drafts.map((d) => d.length)}`)

  const savedFrom = performance.now()
  await page.keyboard.press('Control+s')
  await until(async () => (await status()) === 'Saved', { timeout: 120000, what: 'the save' })
  const saveMs = performance.now() - savedFrom
  console.log(
    `[measure] book ${(bookBytes / 1e6).toFixed(1)} MB: ${latencies.length} key presses, p50 ${percentile(latencies, 50).toFixed(1)} ms, ` +
      `p90 ${percentile(latencies, 90).toFixed(1)} ms, max ${Math.max(...latencies).toFixed(1)} ms; drafts ${drafts.map((d) => d.length).join(', ')} bytes; ` +
      `Ctrl+S ${saveMs.toFixed(0)} ms`,
  )
  assert.match(JSON.parse(JSON.parse(invoke('load_project', { path: file }))).chapters.find((c) => c.id === 'c1').content, /kkkk/)
})

test('the page says at once that the back end is gone, and keeps saying it', async () => {
  const warning = page.getByTestId('back-end-warning')
  assert.equal(await warning.count(), 0)
  app.child.kill('SIGKILL')
  await app.exited
  await page.locator('.folivra-editor').click()
  await page.keyboard.type(' typed after the end')
  await warning.waitFor({ timeout: 60000 })
  assert.match(await warning.innerText(), /Folivra is not answering/)
  await page.keyboard.type(' and more')
  await page.waitForTimeout(4000)
  assert.equal(await warning.count(), 1, 'the warning stays while nothing answers')
})
