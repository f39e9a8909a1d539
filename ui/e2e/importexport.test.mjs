// End to end: a Word manuscript written by pandoc is imported, reviewed and made a project, and
// the book is exported as EPUB, print PDF and Word document through the native save dialog of
// `folivra --serve --test-control`. Screenshots of each step are kept.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { answerDialog as answerDialogOf, artefactDir, endSession, startExport, startSession, until } from './harness.mjs'
import JSZip from 'jszip'
import { bombDocx, withDeclaredSizes } from '../src/testing/docxFixtures.mjs'

const out = artefactDir()
let home, app, page, pageErrors, session

const shot = (name) => page.screenshot({ path: path.join(out, `import-export-${name}.png`) })
const rowTitles = () => page.getByTestId('import-row-title').allInnerTexts()

const answerDialog = (command, value) => answerDialogOf(app, command, value)

const MANUSCRIPT = `
# Dedication

For the lighthouse keepers.

# Chapter One

The salt road ran *north* along the cliffs -- "always north," she said, and it's true...

\\* \\* \\*

By morning the fog had lifted.

# Chapter 2: The Second Day

The **second** day was calm 🌊.

RULE-HERE

Night fell.

# About the Author

She lives by the sea.
`

before(async () => {
  session = await startSession()
  ;({ home, app, page, pageErrors } = session)
})

after(() => endSession(session))

// The pandoc manuscript as Word would leave it: a scene break drawn as a horizontal rule, and
// the document's title and author in its core properties.
async function manuscriptFile() {
  const file = path.join(home, 'Documents', 'salt_road-draft.docx')
  const made = spawnSync('pandoc', ['-f', 'markdown-smart', '-t', 'docx', '-o', file], { input: MANUSCRIPT, encoding: 'utf8' })
  assert.equal(made.status, 0, made.stderr)
  const zip = await JSZip.loadAsync(fs.readFileSync(file))
  const xml = await zip.file('word/document.xml').async('string')
  const rule =
    '<w:p><w:r><w:pict><v:rect xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" ' +
    'style="width:0;height:1.5pt" o:hralign="center" o:hrstd="t" o:hr="t" fillcolor="#a0a0a0" stroked="f"/></w:pict></w:r></w:p>'
  const marked = xml.replace(/<w:p>(?:(?!<w:p>)[\s\S])*?RULE-HERE[\s\S]*?<\/w:p>/, rule)
  assert.notEqual(marked, xml)
  zip.file('word/document.xml', marked)
  zip.file(
    'docProps/core.xml',
    '<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" ' +
      'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>The Salt Road</dc:title><dc:creator>Mara Quill</dc:creator></cp:coreProperties>',
  )
  fs.writeFileSync(file, await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' }))
  return file
}

test('a file that is not a Word document is refused and the drop zone stays', async () => {
  await page.keyboard.press('Control+i')
  await page.getByTestId('import-drop-zone').waitFor()
  await until(async () => (await app.control('GET', '/test/state')).title === 'Folivra — Import', { what: 'import title' })
  await shot('1-drop')
  const bogus = path.join(home, 'Documents', 'broken.docx')
  fs.writeFileSync(bogus, 'this is not a zip package')
  await page.getByTestId('import-picker').setInputFiles(bogus)
  await page.getByText('This file could not be imported. It may be corrupted or not a valid .docx file.').waitFor({ timeout: 15000 })
  await page.getByTestId('import-drop-zone').waitFor()
  await page.getByTestId('import-picker').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('x') })
  await page.getByText('Only .docx import is supported in this version. Support for .epub, .odt, .txt, and .md is coming soon.').waitFor()
  assert.equal(await page.getByTestId('import-parsing').count(), 0)
})

test('a Word file that unpacks to far more than it says is refused in its worker, and the page stays live', async () => {
  // Some 40 KB on disk, 40 MB of markup unpacked, while its directory claims 100 bytes.
  const bomb = path.join(home, 'Documents', 'bomb.docx')
  fs.writeFileSync(bomb, withDeclaredSizes(await bombDocx(40 * 1024 * 1024)))
  assert.ok(fs.statSync(bomb).size < 1024 * 1024)
  await page.getByTestId('import-picker').setInputFiles(bomb)
  await page.getByText('This file could not be imported: its text unpacks to more than 32.0 MB.').waitFor({ timeout: 30000 })
  await page.getByTestId('import-drop-zone').waitFor()
  assert.equal(await page.evaluate(() => document.querySelectorAll('[data-testid="import-drop-zone"]').length), 1)
  await shot('1-refused-bomb')
})

test('a pandoc manuscript is detected, reviewed and made a project', async () => {
  await page.getByTestId('import-picker').setInputFiles(await manuscriptFile())
  await page.getByTestId('import-parsing').waitFor()
  await page.getByText('salt_road-draft.docx').waitFor()
  await shot('2-parsing')
  await page.getByTestId('import-review').waitFor({ timeout: 15000 })
  // "Chapter One" is only a label: the chapter is numbered and untitled; "Chapter 2: The Second
  // Day" keeps its title. Each body row shows the number it will print.
  assert.deepEqual(await rowTitles(), ['Dedication', '', 'The Second Day', 'About the Author'])
  assert.deepEqual(await page.getByTestId('import-row-number').allInnerTexts(), ['Chapter 1', 'Chapter 2'])
  assert.equal(await page.getByTestId('import-row-untitled').innerText(), 'untitled: prints its number alone')
  assert.equal(
    await page.getByTestId('import-summary').innerText(),
    '4 sections detected · 1 front matter · 2 chapters · 1 back matter · 39 words total',
  )
  // The document's own title and author fill the fields (the file name would give "salt road draft").
  assert.equal(await page.locator('input').first().inputValue(), 'The Salt Road')
  assert.equal(await page.getByPlaceholder('Your name').inputValue(), 'Mara Quill')
  await shot('3-review')

  // Rename a chapter by double-clicking it.
  await page.getByTestId('import-row-title').filter({ hasText: 'The Second Day' }).dblclick()
  await page.keyboard.press('Control+a')
  await page.keyboard.type('Calm Waters')
  await page.keyboard.press('Enter')
  await until(async () => (await rowTitles()).includes('Calm Waters'), { what: 'renamed row' })

  await page.getByRole('button', { name: 'Create Project' }).click()
  await page.getByTestId('import-done').getByText('4 chapters imported · Setting up book structure…').waitFor()
  await shot('4-done')
  await until(async () => (await app.control('GET', '/test/state')).title === 'Folivra — Book Structure', { what: 'structure guide' })
  await page.keyboard.press('Escape')
  await page.getByTestId('editor-screen').waitFor()
  const sidebar = await page.locator('[data-testid="chapter-sidebar"] [data-testid="chapter-title"]').allInnerTexts()
  // The untitled chapter goes by its number in the sidebar too.
  assert.deepEqual(sidebar, ['Dedication', 'Chapter 1', 'Calm Waters', 'About the Author'])
  await page.getByTestId('chapter-sidebar').getByTestId('chapter-untitled').click()
  const html = await page.locator('.folivra-editor').innerHTML()
  assert.match(html, /<em>north<\/em>/)
  assert.match(html, /cliffs — “always north,” she said, and it’s true…/)
  assert.match(html, /scene-break/)
  // Word's horizontal rule came in as a scene break.
  await page.getByTestId('chapter-sidebar').getByText('Calm Waters', { exact: true }).click()
  await until(async () => /Night fell\./.test(await page.locator('.folivra-editor').innerHTML()), { what: 'second chapter' })
  assert.match(await page.locator('.folivra-editor').innerHTML(), /calm 🌊\.<\/p><div[^>]*class="scene-break"[^>]*><\/div><p>Night fell\./)
  await shot('5-editor')
})

async function chooseFormat(id, { continueLabel } = {}) {
  await startExport(page, id)
  if (continueLabel) {
    await page.locator('[role="dialog"][data-step="preflight"]').waitFor()
    return page.getByRole('button', { name: continueLabel, exact: true })
  }
  return null
}

test('the book is exported as a Kindle EPUB', async () => {
  const go = await chooseFormat('kdp', { continueLabel: 'Continue Anyway' })
  await page.getByText('No cover image. KDP requires one.').waitFor()
  await shot('6-preflight')
  await go.click()
  const target = path.join(home, 'Documents', 'The Salt Road-KDP.epub')
  const dialog = await answerDialog('plugin:dialog|save', target)
  assert.equal(dialog.args.defaultPath, 'The Salt Road-KDP.epub')
  assert.deepEqual(dialog.args.filters, [{ name: 'ePub', extensions: ['epub'] }])
  await page.getByTestId('export-success').waitFor({ timeout: 30000 })
  await page.getByText('Kindle eBook exported successfully').waitFor()
  await shot('7-epub-success')
  await page.getByTestId('export-success').getByRole('button', { name: 'Close' }).click()
  await page.getByText('✓ Exported The Salt Road-KDP.epub').waitFor()
  const text = spawnSync('unzip', ['-p', target], { encoding: 'utf8', maxBuffer: 64 << 20 }).stdout
  for (const expected of ['The Salt Road', 'Mara Quill', 'Calm Waters', 'About the Author', 'By morning the fog had lifted.']) {
    assert.ok(text.includes(expected), expected)
  }
})

test('a KDP paperback of a short book is refused with the page count of the typeset book', async () => {
  // The words only suggest a page count: the checks warn, and the back end judges the typeset book.
  const go = await chooseFormat('kdp-paperback', { continueLabel: 'Continue Anyway' })
  await page.getByText('Cover is uploaded to KDP separately — this PDF does not include it.').waitFor()
  await page.getByText('KDP Profile A in B&W white requires at least 24 pages; the word count suggests about 1.', { exact: false }).waitFor()
  await shot('8-paperback-preflight')
  await go.click()
  await answerDialog('plugin:dialog|save', path.join(home, 'Documents', 'The Salt Road-KDP-6x9.pdf'))
  const refusal = page.getByTestId('export-error-text')
  await refusal.waitFor({ timeout: 120000 })
  const typeset = /^KDP Profile A in B&W white requires at least 24 pages; this book has (\d+) pages\.$/.exec(await refusal.innerText())
  assert.ok(typeset && Number(typeset[1]) > 1 && Number(typeset[1]) < 24, await refusal.innerText())
  await page.keyboard.press('Escape')
  await page.getByTestId('export-dialog').waitFor({ state: 'detached' })
})

test('the digital PDF is exported, or the back end says why not', async () => {
  const go = await chooseFormat('digital-pdf', { continueLabel: 'Continue Anyway' })
  // The print fonts have no wave emoji: the pre-flight says so before the export, by chapter.
  await page
    .getByText('The chapter “Calm Waters” uses characters the print fonts cannot draw (🌊); they would print as empty boxes.')
    .waitFor()
  await go.click()
  const target = path.join(home, 'Documents', 'The Salt Road-Digital-6x9.pdf')
  const dialog = await answerDialog('plugin:dialog|save', target)
  assert.equal(dialog.args.defaultPath, 'The Salt Road-Digital-6x9.pdf')
  const outcome = await until(
    async () => ((await page.getByTestId('export-success').count()) ? 'success' : (await page.getByTestId('export-error').count()) ? 'error' : null),
    { timeout: 120000, what: 'PDF export outcome' },
  )
  await shot(`9-pdf-${outcome}`)
  if (outcome === 'success') {
    assert.equal(fs.readFileSync(target).subarray(0, 5).toString(), '%PDF-')
    await page.getByTestId('export-success').getByRole('button', { name: 'Close' }).click()
  } else {
    // The message comes through as the back end wrote it; no file is left behind.
    const message = await page.getByTestId('export-error-text').innerText()
    assert.ok(message.trim().length > 0)
    assert.doesNotMatch(message, /invalid args|missing required key|Unknown error/)
    assert.ok(!fs.existsSync(target))
    await page.getByRole('button', { name: 'Try Again' }).click()
    await page.locator('[role="dialog"][data-step="formats"]').waitFor()
    await page.keyboard.press('Escape')
  }
  await page.getByTestId('export-dialog').waitFor({ state: 'detached' })
})

test('the manuscript is exported as a Word document', async () => {
  await chooseFormat('docx')
  const target = path.join(home, 'Documents', 'The Salt Road.docx')
  const dialog = await answerDialog('plugin:dialog|save', target)
  assert.equal(dialog.args.defaultPath, 'The Salt Road.docx')
  await page.getByTestId('export-success').waitFor({ timeout: 30000 })
  await shot('10-docx-success')
  await page.keyboard.press('Escape')
  await page.getByTestId('export-dialog').waitFor({ state: 'detached' })
  const doc = spawnSync('unzip', ['-p', target, 'word/document.xml'], { encoding: 'utf8' }).stdout
  for (const expected of ['Dedication', 'Calm Waters', 'CHAPTER 2', '* * *', 'She lives by the sea.']) assert.ok(doc.includes(expected), expected)
  // The template-free chapters print no section names; the untitled chapter is its label.
  assert.ok(!doc.includes('>Untitled<'))
  assert.match(doc, /<w:pgSz w:w="8640" w:h="12960"/)
  const core = spawnSync('unzip', ['-p', target, 'docProps/core.xml'], { encoding: 'utf8' }).stdout
  assert.match(core, /<dc:title>The Salt Road<\/dc:title>/)
  assert.match(core, /<dc:creator>Mara Quill<\/dc:creator>/)
})

test('no script errors on the page', () => {
  assert.deepEqual(pageErrors, [])
})
