// End to end: manuscripts that carry a contents list typed after the title page, written by
// pandoc and by the office suite, are imported in headless Chromium against
// `folivra --serve --test-control` and exported. The typed list opens no chapters: the review
// shows it as one front-matter section, the chapters are numbered as the manuscript numbers
// them, and the print contents, the EPUB's navigation and the Word file list every chapter and
// the back matter.
import { afterEach, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { answerDialog as answerDialogOf, assertInOrder, endSession, startExport, startSession, until } from './harness.mjs'

let home, app, page, pageErrors, session
const answerDialog = (command, value) => answerDialogOf(app, command, value)

const NUMBERS = ['One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten', 'Eleven', 'Twelve', 'Thirteen',
  'Fourteen', 'Fifteen', 'Sixteen', 'Seventeen', 'Eighteen', 'Nineteen', 'Twenty', 'Twenty-One', 'Twenty-Two']
const TITLES = ['Low Water', 'The Ferry', 'Salt', 'Ashore', 'Night Tide', 'The Lamp Room', 'Fog Bell', 'Driftwood', 'The Ledger',
  'Gulls', 'Spring Tide', 'The Chart', 'Rope and Tar', 'The Keeper', 'Breakwater', 'Shoals', 'The Letter', 'Rain',
  'Slack Water', 'The Crossing', 'Landfall', 'High Water']
const BACK = ['Acknowledgements', 'About the Author']
const heading = (i) => `Chapter ${NUMBERS[i]}: ${TITLES[i]}`
const text = (i) => `The tide turned in chapter ${i + 1}, and the harbour lights came on one by one along the quay.`

// The typed list after the title page: plain lines from pandoc, lines with dot leaders and page
// numbers from the office suite.
const MARKDOWN = [
  '---', 'title: The Salt Road', 'author: Mara Quill', '---', '',
  '# Contents', '',
  ...[...TITLES.map((_, i) => heading(i)), ...BACK].flatMap((line) => [line, '']),
  ...TITLES.flatMap((_, i) => [`# ${heading(i)}`, '', text(i), '']),
  '# Acknowledgements', '', 'To the harbour master.', '',
  '# About the Author', '', 'She lives by the sea.', '',
].join('\n')

const HTML =
  '<html><body><h1>Contents</h1>' +
  [...TITLES.map((_, i) => heading(i)), ...BACK].map((line, i) => `<p>${line} ........ ${i * 11 + 1}</p>`).join('') +
  TITLES.map((_, i) => `<h1>${heading(i)}</h1><p>${text(i)}</p>`).join('') +
  '<h1>Acknowledgements</h1><p>To the harbour master.</p><h1>About the Author</h1><p>She lives by the sea.</p></body></html>'

// Each manuscript in a session of its own: a fresh home, application and page.
afterEach(async () => {
  if (session) await endSession(session)
  session = null
})

function run(command, args, options = {}) {
  const done = spawnSync(command, args, { encoding: 'utf8', timeout: 180000, ...options })
  assert.equal(done.status, 0, `${command}: ${done.stderr || done.stdout}`)
}

function officeDocx(html, file) {
  const dir = path.dirname(file)
  const source = path.join(dir, 'office-manuscript.html')
  fs.writeFileSync(source, html)
  const profile = fs.mkdtempSync(path.join(home, 'office-'))
  run('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'docx:MS Word 2007 XML', '--outdir', dir, source])
  fs.renameSync(path.join(dir, 'office-manuscript.docx'), file)
}

// The pre-flight step continues with "Continue" when every check passed and "Continue Anyway"
// past warnings; which one shows depends on the book, not on what this walk checks.
async function chooseFormat(id, throughPreflight) {
  await startExport(page, id)
  if (throughPreflight) {
    await page.locator('[role="dialog"][data-step="preflight"]').waitFor()
    await page.getByRole('button', { name: /^Continue( Anyway)?$/ }).click()
  }
}

async function exported(id, file, throughPreflight) {
  await chooseFormat(id, throughPreflight)
  const target = path.join(home, 'Documents', file)
  await answerDialog('plugin:dialog|save', target)
  await page.getByTestId('export-success').waitFor({ timeout: 180000 })
  await page.keyboard.press('Escape')
  await page.getByTestId('export-dialog').waitFor({ state: 'detached' })
  return target
}

const unzipped = (file, entry) => spawnSync('unzip', ['-p', file, entry], { encoding: 'utf8', maxBuffer: 64 << 20 }).stdout
const words = (s) => s.replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ')
const listed = [...TITLES, ...BACK]

for (const [maker, make] of [
  ['pandoc', (file) => run('pandoc', ['-f', 'markdown-smart', '-t', 'docx', '-o', file], { input: MARKDOWN })],
  ['the office suite', (file) => officeDocx(HTML, file)],
]) {
  test(`a manuscript by ${maker} with a typed contents list imports as its 22 chapters, and every export lists them and the back matter`, async () => {
    session = await startSession()
    ;({ home, app, page, pageErrors } = session)
    const name = maker === 'pandoc' ? 'pandoc' : 'office'
    const file = path.join(home, 'Documents', `salt-road-${name}.docx`)
    make(file)
    await page.keyboard.press('Control+i')
    await page.getByTestId('import-drop-zone').waitFor()
    await page.getByTestId('import-picker').setInputFiles(file)
    await page.getByTestId('import-review').waitFor({ timeout: 60000 })

    // The table makes the rows in view: the first ones, then the last ones once scrolled down.
    const shown = await page.getByTestId('import-row-title').allInnerTexts()
    assert.deepEqual(shown, ['Contents', ...TITLES, ...BACK].slice(0, shown.length))
    const numbers = await page.getByTestId('import-row-number').allInnerTexts()
    assert.deepEqual(numbers, TITLES.map((_, i) => `Chapter ${i + 1}`).slice(0, numbers.length))
    // The list is one front-matter section, "Contents (typed list, replaced by the book's own)".
    const front = page.getByTestId('import-group-front')
    assert.deepEqual(await front.getByTestId('import-row-title').allInnerTexts(), ['Contents'])
    assert.equal(await front.getByTestId('import-row-note').innerText(), "(typed list, replaced by the book's own)")
    assert.match(await page.getByTestId('import-summary').innerText(), /^25 sections detected · 1 front matter · 22 chapters · 2 back matter/)
    await page.getByTestId('import-table').evaluate((t) => t.scrollTo(0, t.scrollHeight))
    await page.getByTestId('import-row-number').filter({ hasText: 'Chapter 22' }).waitFor()
    const last = await page.getByTestId('import-row-title').allInnerTexts()
    assert.deepEqual(last.slice(-3), ['High Water', ...BACK])

    await page.getByRole('button', { name: 'Create Project' }).click()
    await until(async () => (await app.control('GET', '/test/state')).title === 'Folivra — Book Structure', { what: 'structure guide', timeout: 20000 })
    await page.keyboard.press('Escape')
    await page.getByTestId('editor-screen').waitFor()

    // The print book: its contents page lists every chapter and the back matter; the first
    // chapter opens with its own text.
    const pdf = await exported('digital-pdf', `salt-road-${name}.pdf`, true)
    const pages = spawnSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 }).stdout.split('\f')
    const contents = pages.findIndex((p) => /C\s*O\s*N\s*T\s*E\s*N\s*T\s*S/.test(p))
    assert.ok(contents >= 0, `a contents page in: ${pages.slice(0, 4).join('|').slice(0, 600)}`)
    const contentsText = pages.slice(contents, contents + 3).join('\n')
    assertInOrder(contentsText, [...TITLES.map((t, i) => `Chapter ${i + 1}`), ...BACK], 'print contents')
    for (const title of listed) assert.ok(contentsText.includes(title), `print contents: ${title}`)
    // The label is letter-spaced, and the first letter is a drop cap.
    const label = (n) => new RegExp(`C\\s*H\\s*A\\s*P\\s*T\\s*E\\s*R\\s*${n}(?!\\d)`)
    const first = pages.findIndex((p) => label(1).test(p))
    assert.ok(first > contents && pages[first].includes(TITLES[0]) && pages[first].includes('harbour lights'), `chapter 1 opens the text: ${pages[first]}`)
    assert.equal(pages.filter((p) => label('\\d+').test(p)).length, 22)

    // The Kindle EPUB: both navigation documents list every chapter and the back matter.
    const epub = await exported('kdp', `salt-road-${name}.epub`, true)
    const entries = spawnSync('unzip', ['-Z1', epub], { encoding: 'utf8' }).stdout.split('\n')
    for (const nav of ['toc.ncx', 'toc.xhtml']) {
      const entry = entries.find((e) => e.endsWith(nav))
      assert.ok(entry, nav)
      assertInOrder(words(unzipped(epub, entry)), listed, nav)
    }

    // The Word manuscript: its contents page lists them too, and no chapter is empty.
    const docx = await exported('docx', `salt-road-${name}-export.docx`)
    const doc = words(unzipped(docx, 'word/document.xml'))
    // Each chapter's first letter is its drop cap, set apart.
    assertInOrder(doc, ['Contents', ...listed, ...TITLES.map((_, i) => text(i).slice(1)), 'To the harbour master.', 'She lives by the sea.'], 'Word file')
    assert.deepEqual(pageErrors, [])
  })
}
