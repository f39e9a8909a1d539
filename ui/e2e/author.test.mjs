// End to end, as an author meets the application: one project open in two tabs, closing a tab
// with unsaved work, and typing in a long chapter (the per-key time is printed, not asserted).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { answerDialog, artefactDir, endSession, pastTheSplash, projectDocument, startSession, until } from './harness.mjs'

let session, home, app, browser, page
const projectPath = () => path.join(home, 'Documents', 'Two Tabs.bookproject')
const longPath = () => path.join(home, 'Documents', 'Long Chapter.bookproject')

// Runs one back-end command through the real binary, in the session's home.
function invoke(name, args) {
  const out = execFileSync(process.env.FOLIVRA_BIN, ['invoke', name, '-'], {
    input: JSON.stringify(args),
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') },
  })
  return JSON.parse(out.toString())
}
const chapterText = (file, id) => {
  const doc = JSON.parse(invoke('load_project', { path: file }))
  return doc.chapters.find((c) => c.id === id).content
}

async function openInPage(p, file) {
  await p.getByTestId('welcome-screen').waitFor()
  await p.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', file)
  await p.getByTestId('editor-screen').waitFor()
}
async function newTab() {
  const tab = await browser.newPage()
  tab.on('pageerror', (e) => session.pageErrors.push(e.message))
  await tab.goto(app.url)
  await pastTheSplash(tab)
  return tab
}
const status = (p) => p.getByTestId('save-status').innerText()
const typeAtEnd = async (p, text) => {
  await p.locator('.folivra-editor').click()
  await p.keyboard.press('Control+End')
  await p.keyboard.type(text)
}
const typeAndSave = async (p, text) => {
  await typeAtEnd(p, text)
  await p.keyboard.press('Control+s')
}
const saved = (p, what) => until(async () => (await status(p)) === 'Saved', { what })

before(async () => {
  session = await startSession()
  ;({ home, app, browser, page } = session)
  const doc = projectDocument('Two Tabs', [{ id: 'c1', title: 'The Harbour', content: '<p>Start.</p>' }])
  invoke('save_project', { path: projectPath(), data: JSON.stringify(doc), force: true })
})

after(() => endSession(session))

test('a save never replaces what another tab saved meanwhile; the author chooses', async () => {
  const other = await newTab()
  await openInPage(page, projectPath())
  await openInPage(other, projectPath())

  // The second tab saves first.
  await typeAndSave(other, ' From the second tab.')
  await saved(other, 'second tab saved')

  // The first tab's save (Ctrl+S here; the auto-save takes the same road) is stopped and asks.
  await typeAndSave(page, ' From the first tab.')
  const question = page.getByRole('dialog', { name: 'Project changed elsewhere' })
  await question.waitFor()
  await page.screenshot({ path: path.join(artefactDir(), 'author-save-conflict.png') })
  assert.match(chapterText(projectPath(), 'c1'), /From the second tab\./)
  assert.doesNotMatch(chapterText(projectPath(), 'c1'), /From the first tab/)
  assert.notEqual(await status(page), 'Saved')

  // Cancel keeps both versions as they are; the next save asks again.
  await question.getByRole('button', { name: 'Cancel' }).click()
  await question.waitFor({ state: 'detached' })
  await page.keyboard.press('Control+s')
  await question.waitFor()

  // A copy keeps the first tab's text in a new file and leaves the other file alone.
  const copy = path.join(home, 'Documents', 'Two Tabs (first tab).bookproject')
  await question.getByRole('button', { name: 'Save as a Copy…' }).click()
  await answerDialog(app, 'plugin:dialog|save', copy)
  await question.waitFor({ state: 'detached' })
  await saved(page, 'copy saved')
  assert.match(chapterText(copy, 'c1'), /From the first tab\./)
  assert.match(chapterText(projectPath(), 'c1'), /From the second tab\./)

  // The second tab goes on with its own file; after a third tab's change it may overwrite...
  const third = await newTab()
  await openInPage(third, projectPath())
  await typeAndSave(third, ' Third.')
  await saved(third, 'third tab saved')
  await typeAndSave(other, ' Overwriting.')
  const otherQuestion = other.getByRole('dialog', { name: 'Project changed elsewhere' })
  await otherQuestion.getByRole('button', { name: 'Overwrite' }).click()
  await saved(other, 'overwritten')
  assert.match(chapterText(projectPath(), 'c1'), /From the second tab\. Overwriting\./)
  assert.doesNotMatch(chapterText(projectPath(), 'c1'), /Third/)

  // ...or reload the file as it now is, dropping its own change.
  await typeAndSave(third, ' Dropped.')
  const thirdQuestion = third.getByRole('dialog', { name: 'Project changed elsewhere' })
  await thirdQuestion.getByRole('button', { name: 'Reload' }).click()
  await thirdQuestion.waitFor({ state: 'detached' })
  await until(async () => (await third.locator('.folivra-editor').innerText()).includes('Overwriting.'), { what: 'reloaded text' })
  assert.equal(await status(third), 'Saved')
  assert.doesNotMatch(await third.locator('.folivra-editor').innerText(), /Dropped/)
  await third.close()
  await other.close()
})

test('closing a tab with unsaved changes asks first, and what was typed reaches the file', async () => {
  // Nothing unsaved: no question.
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await openInPage(page, projectPath())
  const asked = []
  const onDialog = (d) => {
    asked.push(d.type())
    void d.dismiss() // stay on the page
  }
  page.on('dialog', onDialog)
  await page.reload()
  await page.getByTestId('welcome-screen').waitFor()
  assert.deepEqual(asked, [])

  // Unsaved typing: reloading asks; staying keeps the text, and the save started meanwhile.
  await openInPage(page, projectPath())
  await typeAtEnd(page, ' Typed before a reload.')
  await page.reload({ timeout: 3000 }).catch(() => undefined) // stays: the question was dismissed
  await until(() => asked.length === 1, { what: 'the question before unloading' })
  assert.deepEqual(asked, ['beforeunload'])
  assert.match(await page.locator('.folivra-editor').innerText(), /Typed before a reload\./)
  await until(() => chapterText(projectPath(), 'c1').includes('Typed before a reload.'), { what: 'saved while asking' })
  page.off('dialog', onDialog)

  // Leaving the page (the author confirmed) sends what is unsaved on the way out.
  await saved(page, 'saved')
  await typeAtEnd(page, ' Typed before leaving.')
  page.on('dialog', (d) => void d.accept())
  await page.goto('about:blank')
  await until(() => chapterText(projectPath(), 'c1').includes('Typed before leaving.'), { what: 'saved on the way out' })
  await page.goto(app.url)
  await pastTheSplash(page)

  // A tab closed without the question (the browser going away) still sends the change.
  const closing = await newTab()
  await openInPage(closing, projectPath())
  await typeAtEnd(closing, ' Typed before closing.')
  await closing.close({ runBeforeUnload: false })
  await until(() => chapterText(projectPath(), 'c1').includes('Typed before closing.'), { what: 'sent from a closing tab' })
})

test('typing in a 20,000-word chapter (prints the time per key)', async () => {
  const sentence = 'The tide came in over the grey stones while the lamps of the harbour went out one by one. '
  const paragraph = `<p>${sentence.repeat(3).trim()}</p>` // 54 words
  const content = paragraph.repeat(Math.ceil(20000 / 54))
  const doc = projectDocument('Long Chapter', [{ id: 'long', title: 'The Long Night', content }])
  invoke('save_project', { path: longPath(), data: JSON.stringify(doc), force: true })
  await page.getByTestId('welcome-screen').waitFor()
  await openInPage(page, longPath())
  await until(async () => (await page.locator('.folivra-editor p').count()) > 300, { what: 'the long chapter' })
  await page.locator('.folivra-editor p').nth(150).click()
  await page.keyboard.press('End')

  // From each key going down to the frame after its change is drawn.
  await page.evaluate(() => {
    window.__keyTimes = []
    document.addEventListener(
      'keydown',
      () => {
        const start = performance.now()
        requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - start), 0))
      },
      true,
    )
  })
  const typed = ' and the keeper climbed the stair to light them again'
  for (const key of typed) {
    await page.keyboard.type(key)
    await page.waitForTimeout(40)
  }
  await page.waitForTimeout(1500)
  const times = await page.evaluate(() => window.__keyTimes)
  const sorted = [...times].sort((a, b) => a - b)
  const median = sorted[Math.floor(sorted.length / 2)]
  const p90 = sorted[Math.floor(sorted.length * 0.9)]
  console.log(`typing in a 20,000-word chapter: ${times.length} keys, median ${median.toFixed(1)} ms, 90th percentile ${p90.toFixed(1)} ms per key`)
  assert.equal(times.length, typed.length)
  // The text reaches the store and the file.
  await page.keyboard.press('Control+s')
  await saved(page, 'long chapter saved')
  assert.match(chapterText(longPath(), 'long'), /and the keeper climbed the stair to light them again/)
})

test('the print preview scrolls its text below the running head and above the folio', async () => {
  // What was typed a moment ago is in the preview at once.
  await page.keyboard.type(' Lanternlight.')
  await page.keyboard.press('Control+Shift+P')
  const area = page.locator('.folivra-print-page')
  await area.waitFor()
  assert.match(await page.locator('.folivra-print-content').innerText(), /Lanternlight\./)
  await area.evaluate((el) => (el.scrollTop = el.scrollHeight / 2))
  const boxes = await page.evaluate(() => {
    const box = (sel) => document.querySelector(sel).getBoundingClientRect()
    const lines = [...document.querySelectorAll('.folivra-print-content p')].map((p) => p.getBoundingClientRect())
    return { area: box('.folivra-print-page'), head: box('[data-testid="print-running-head"]'), folio: box('[data-testid="print-folio"]'), lines }
  })
  assert.ok(boxes.area.top >= boxes.head.bottom, JSON.stringify(boxes))
  assert.ok(boxes.area.bottom <= boxes.folio.top, JSON.stringify(boxes))
  // Text is there, scrolled past the top of the area (clipped by it, not drawn over the head).
  assert.ok(boxes.lines.some((l) => l.top < boxes.area.top && l.bottom > boxes.area.top))
  await page.keyboard.press('Escape')
  await page.getByRole('toolbar', { name: 'Formatting' }).waitFor()
})

test('the publishing pages use the page count of the exported PDF, and say so', async () => {
  const pageLine = () => page.getByTestId('spine-line').innerText()
  const source = (scope) => scope.getByTestId('page-count-source').first().getAttribute('data-source')
  const openPublish = async (tab) => {
    await page.getByRole('button', { name: 'Publish', exact: true }).click()
    await page.getByTestId('publish-dialog').waitFor()
    await page.getByRole('tab', { name: tab }).click()
  }
  await openPublish('KDP Paperback')
  const estimated = Number(/based on (\d+) pages/.exec(await pageLine())[1])
  assert.equal(await source(page.getByTestId('page-kdp-paperback')), 'estimate')
  await page.keyboard.press('Escape')
  await page.getByTestId('publish-dialog').waitFor({ state: 'detached' })

  await page.getByRole('button', { name: 'Export', exact: true }).click()
  await page.getByTestId('export-dialog').waitFor()
  await page.getByTestId('format-kdp-paperback').click()
  await page.locator('[role="dialog"][data-step="formats"] button', { hasText: /^Export / }).click()
  await page.locator('[role="dialog"][data-step="preflight"]').waitFor()
  await page.getByRole('button', { name: /^Continue/ }).click()
  const pdf = path.join(home, 'Documents', 'Long Chapter.pdf')
  await answerDialog(app, 'plugin:dialog|save', pdf)
  await page.getByTestId('export-success').waitFor({ timeout: 120000 })
  await page.getByTestId('export-success').getByRole('button', { name: 'Close' }).click()
  const real = Number(execFileSync('qpdf', ['--show-npages', pdf]).toString().trim())

  await openPublish('KDP Paperback')
  assert.match(await pageLine(), new RegExp(`based on ${real} pages`))
  assert.equal(await source(page.getByTestId('page-kdp-paperback')), 'file')
  assert.match(await page.getByTestId('page-kdp-paperback').getByTestId('page-count-source').innerText(), /Long Chapter\.pdf/)
  console.log(`page count: estimate ${estimated}, exported file ${real}`)
  // IngramSpark needs its own PDF/X file: until then its page is an estimate, and says so.
  await page.getByRole('tab', { name: 'IngramSpark' }).click()
  assert.equal(await source(page.getByTestId('page-ingramspark')), 'estimate')
  assert.equal(await page.getByTestId('page-ingramspark').getByTestId('page-count').innerText(), `about ${estimated}`)
  await page.getByRole('tab', { name: 'Goodreads' }).click()
  assert.equal(await page.getByTestId('page-goodreads').getByTestId('page-count').innerText(), String(real))
  await page.keyboard.press('Escape')
  await page.getByTestId('publish-dialog').waitFor({ state: 'detached' })

  // The record of the export goes into the file with the project's next save (an export never
  // saves by itself), so a reopened project still bases the spine on the exported file's pages.
  await page.keyboard.press('Control+s')
  const savedPages = () => JSON.parse(invoke('load_project', { path: longPath() })).exportedFiles?.pdfPages?.['kdp-paperback']
  await until(async () => savedPages() === real, { what: 'the export record saved with the project' })
  await saved(page, 'the project saved')
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await openInPage(page, longPath())
  await openPublish('KDP Paperback')
  assert.match(await pageLine(), new RegExp(`based on ${real} pages`))
  assert.equal(await source(page.getByTestId('page-kdp-paperback')), 'file')
  await page.keyboard.press('Escape')
})

test('no script errors on the pages', () => {
  assert.deepEqual(session.pageErrors, [])
})
