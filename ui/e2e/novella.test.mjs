// End to end: a novella typed in the office suite (a title page of centred lines, a copyright
// page that does not begin with the word, parts with an interlude between them) imported in
// headless Chromium against `folivra --serve`: its review, the structure guide, the contents of
// its EPUB and its print. Then what its exports leave of the project: two EPUBs carry one
// identifier, and neither leaving nor a restart asks about unsaved work, for the imported project
// and for one saved before projects had an identifier. Last, a book of poems whose few words
// suggest far fewer pages than it typesets to: its KDP paperback is exported.
import { after, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { NOVELLA } from '../src/testing/flatDocuments.mjs'
import {
  answerDialog,
  artefactDir,
  assertInOrder,
  endSession,
  epubEntries,
  linesOf,
  officeDocx,
  projectDocument,
  restartOnAnotherPort,
  squeezed,
  startExport,
  startSession,
  unzipped,
  until,
} from './harness.mjs'

let session
after(() => endSession(session))

const [TITLE, SUBTITLE, AUTHOR] = NOVELLA.book
const epubEntry = (file, name) => {
  const entry = epubEntries(file).find((e) => e.endsWith(name))
  assert.ok(entry, name)
  return unzipped(file, entry)
}
const identifierOf = (epub) => /<dc:identifier[^>]*>([^<]+)<\/dc:identifier>/.exec(epubEntry(epub, '.opf'))?.[1]

// Exports `id` through its checks into the session's Documents/`file`; gives the path and the
// checks' text.
async function exported(id, file) {
  const { home, app, page } = session
  await startExport(page, id)
  const checks = page.locator('[role="dialog"][data-step="preflight"]')
  await checks.waitFor()
  const text = await checks.innerText()
  const go = page.getByRole('button', { name: /^Continue( Anyway)?$/ })
  assert.ok(await go.isEnabled(), text)
  await go.click()
  const target = path.join(home, 'Documents', file)
  await answerDialog(app, 'plugin:dialog|save', target)
  await page.getByTestId('export-success').waitFor({ timeout: 180000 })
  await page.keyboard.press('Escape')
  await page.getByTestId('export-dialog').waitFor({ state: 'detached' })
  return { target, checks: text }
}

// Leaves the project for the welcome screen, which asks nothing, and restarts: no unsaved
// typing is offered.
async function leaveAndRestart() {
  const { page } = session
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByTestId('welcome-screen').waitFor()
  assert.equal(await page.getByRole('dialog', { name: 'Unsaved changes' }).count(), 0)
  const restarted = await restartOnAnotherPort(session)
  await restarted.getByTestId('welcome-screen').waitFor()
  await restarted.waitForTimeout(2000) // the moments in which an offer of kept typing would come
  assert.equal(await restarted.getByRole('dialog', { name: 'Unsaved typing found' }).count(), 0)
}

test('a novella with an interlude between its parts gives its title page, copyright, parts and chapters as written', async () => {
  session = await startSession()
  const { home, app, page } = session
  await page.keyboard.press('Control+i')
  await page.getByTestId('import-drop-zone').waitFor()
  await page.getByTestId('import-picker').setInputFiles(officeDocx(home, 'salt-road', NOVELLA.document()))
  await page.getByTestId('import-review').waitFor({ timeout: 60000 })

  // The review: the title page fills the fields, the copyright page and the dedication are front
  // matter, and each part, the interlude and each chapter is a body piece found by its heading.
  assert.match(await page.getByTestId('import-summary').innerText(), /^13 sections detected · 3 front matter · 9 chapters · 1 back matter/)
  assert.deepEqual(await page.getByTestId('import-group-front').getByTestId('import-row-title').allInnerTexts(), ['Copyright', 'Dedication', 'Prologue'])
  const body = page.getByTestId('import-group-body')
  assert.deepEqual(await body.getByTestId('import-row-title').allInnerTexts(), NOVELLA.body)
  assert.equal(await body.getByText('High').count(), NOVELLA.body.length)
  assert.equal(await page.getByLabel('PROJECT TITLE').inputValue(), TITLE)
  assert.equal(await page.getByLabel('AUTHOR').inputValue(), AUTHOR)
  await page.getByRole('button', { name: 'Create Project' }).click()

  // The guide counts the typed copyright page as the book's, and adds no other.
  await page.getByTestId('book-guide').waitFor({ timeout: 20000 })
  await page.getByTestId('genre-literary-fiction').click()
  await page.getByRole('button', { name: 'Continue →' }).click()
  await page.getByTestId('guide-section-copyright').getByText('✓ Already added').waitFor()
  await page.getByRole('button', { name: 'Create Book Structure' }).click()
  await page.getByTestId('editor-screen').waitFor()
  await page.keyboard.press('Control+s')
  await answerDialog(app, 'plugin:dialog|save', path.join(home, 'Documents', 'The Salt Road.bookproject'))
  await until(async () => (await page.getByTestId('save-status').innerText()) === 'Saved', { what: 'the first save', timeout: 60000 })

  // The EPUB: both navigation documents list the pieces in order; two exports, one identifier.
  const first = await exported('kdp', 'salt-road-1.epub')
  assert.ok(!first.checks.includes('No author name set'), first.checks)
  for (const nav of ['toc.ncx', 'toc.xhtml']) assertInOrder(epubEntry(first.target, nav).replace(/<[^>]*>/g, ' '), [...NOVELLA.body, 'Epilogue'], nav)
  const second = await exported('kdp', 'salt-road-2.epub')
  assert.match(identifierOf(first.target), /^urn:uuid:[0-9a-f-]{36}$/)
  assert.equal(identifierOf(second.target), identifierOf(first.target))

  // The print: the title page, the copyright text on one page, and each part, the interlude and
  // each chapter opening a page under its heading as written, with no chapter number of its own.
  const { target: pdf } = await exported('digital-pdf', 'salt-road.pdf')
  fs.copyFileSync(pdf, path.join(artefactDir(), 'novella.pdf'))
  const pages = spawnSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 }).stdout.split('\f').map(linesOf)
  assert.ok(pages.some((lines) => [TITLE, SUBTITLE, AUTHOR].every((t) => lines.some((l) => squeezed(l) === squeezed(t)))), 'the title page')
  assert.equal(pages.filter((lines) => lines.some((l) => l.includes('All rights reserved'))).length, 1)
  const opened = pages.flatMap((lines) => NOVELLA.body.filter((t) => lines.slice(0, 3).some((l) => squeezed(l) === squeezed(t))))
  assert.deepEqual(opened, NOVELLA.body)
  assert.deepEqual(pages.flat().filter((l) => /^CHAPTER\d+$/.test(squeezed(l))), [])
  // The contents page lists them by their headings too, without numbers the book does not print.
  const contents = pages.find((lines) => lines.some((l) => squeezed(l) === 'CONTENTS'))
  assert.ok(contents, 'the contents page')
  assertInOrder(contents.join('\n'), [...NOVELLA.body, 'Epilogue'], 'the contents page')
  assert.deepEqual(contents.filter((l) => /^Chapter \d+\b/.test(l)), [])

  // The exports changed nothing of the project.
  assert.equal(await page.getByTestId('save-status').innerText(), 'Saved')
  await leaveAndRestart()
  assert.deepEqual(session.pageErrors, [])
})

test('a project saved without an EPUB identifier gets one on opening, and its exports ask nothing', async () => {
  const { home, app } = session
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') }
  const file = path.join(home, 'Documents', 'Tidelines.bookproject')
  const doc = projectDocument('Tidelines', [{ id: 'p1', title: 'Low Tide', content: '<p>The water goes out.</p>', wordCount: 4 }])
  assert.equal(doc.epubIdentifier, undefined)
  execFileSync(process.env.FOLIVRA_BIN, ['invoke', 'save_project', '-'], { input: JSON.stringify({ path: file, data: JSON.stringify(doc), force: true }), env })
  const { page } = session
  await page.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', file)
  await page.getByTestId('editor-screen').waitFor()
  assert.equal(await page.getByTestId('save-status').innerText(), 'Saved')

  const one = await exported('kdp', 'tidelines-1.epub')
  const two = await exported('kdp', 'tidelines-2.epub')
  assert.match(identifierOf(one.target), /^urn:uuid:/)
  assert.equal(identifierOf(two.target), identifierOf(one.target))
  assert.equal(await page.getByTestId('save-status').innerText(), 'Saved')
  await leaveAndRestart()
  assert.deepEqual(session.pageErrors, [])
})

test('a book of poems whose words suggest a few pages exports a KDP paperback of the pages it typesets to', async () => {
  const { home, app } = session
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') }
  const stanza = '<p>The water goes out<br>and leaves the stones<br>bare to the wind</p>'
  const poems = Array.from({ length: 14 }, (_, i) => ({ id: `p${i}`, title: `Tide ${i + 1}`, content: stanza.repeat(3), wordCount: 36 }))
  const file = path.join(home, 'Documents', 'Tidelines Poems.bookproject')
  const doc = projectDocument('Tidelines Poems', poems)
  execFileSync(process.env.FOLIVRA_BIN, ['invoke', 'save_project', '-'], { input: JSON.stringify({ path: file, data: JSON.stringify(doc), force: true }), env })
  const { page } = session
  await page.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', file)
  await page.getByTestId('editor-screen').waitFor()

  const { target, checks } = await exported('kdp-paperback', 'tidelines-poems.pdf')
  assert.match(checks, /requires at least 24 pages; the word count suggests about \d+\./)
  const pages = Number(/Pages:\s+(\d+)/.exec(spawnSync('pdfinfo', [target], { encoding: 'utf8' }).stdout)?.[1])
  assert.ok(pages >= 24, `${pages} pages`)
  assert.deepEqual(session.pageErrors, [])
})
