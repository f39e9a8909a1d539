// End to end, as a new author meets the application: a manuscript keeps its shape on import (its
// title lines fill the book's metadata, its footnotes stay with their chapter, the structure
// guide puts its pages around the imported ones), no typing is lost when a page closes on a file
// another tab saved, and what the page keeps survives a restart on another port.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { answerDialog, artefactDir, endSession, importForReview, pandocDocx as pandoc, pastTheSplash, restartOnAnotherPort, startSession, until } from './harness.mjs'

const out = artefactDir()
let session, home, app, page

const shot = (name) => page.screenshot({ path: path.join(out, `shape-${name}.png`) })
const rowTitles = () => page.getByTestId('import-row-title').allInnerTexts()
const sidebarTitles = () => page.locator('[data-testid="chapter-sidebar"] [data-testid="chapter-title"]').allInnerTexts()
const editorHtml = () => page.locator('.folivra-editor').innerHTML()
const env = () => ({ ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') })
const invoke = (name, args) => JSON.parse(execFileSync(process.env.FOLIVRA_BIN, ['invoke', name, '-'], { input: JSON.stringify(args), env: env() }).toString())


before(async () => {
  session = await startSession()
  ;({ home, app, page } = session)
})

after(() => endSession(session))

const importFile = (file) => importForReview(page, file)

test('a small manuscript keeps its title page, its footnotes and its front matter in order', async () => {
  const file = pandoc(
    [
      '---',
      'title: The Salt Road',
      'subtitle: A Novel',
      'author: Mara Quill',
      '---',
      '',
      '# Dedication',
      '',
      'For the lighthouse keepers.',
      '',
      '# Acknowledgements',
      '',
      'To the harbour master.',
      '',
      '# Chapter One',
      '',
      'The salt road ran *north*[^1] along the cliffs.',
      '',
      'By morning the fog had lifted.[^2]',
      '',
      '# Chapter Two',
      '',
      'Night fell.',
      '',
      '[^1]: North by the compass.',
      '[^2]: It always did.',
      '',
    ].join('\n'),
    path.join(home, 'Documents', 'salt.docx'),
  )
  await importFile(file)
  // The Title, Subtitle and Author lines are the title page's, not a chapter.
  assert.deepEqual(await rowTitles(), ['Dedication', 'Acknowledgements', '', ''])
  assert.equal(await page.locator('input').first().inputValue(), 'The Salt Road')
  assert.equal(await page.getByPlaceholder('Your name').inputValue(), 'Mara Quill')
  await shot('1-review')
  await page.getByRole('button', { name: 'Create Project' }).click()

  await page.getByTestId('book-guide').waitFor({ timeout: 10000 })
  await page.getByTestId('genre-literary-fiction').click()
  await page.getByRole('button', { name: 'Continue →' }).click()
  // The imported acknowledgements are the genre's "Acknowledgments".
  await page.getByTestId('guide-section-ack').getByText('✓ Already added').waitFor()
  await page.getByRole('button', { name: 'Create Book Structure' }).click()
  await page.getByTestId('editor-screen').waitFor()
  const sidebar = await sidebarTitles()
  assert.deepEqual(sidebar.slice(0, 3), ['Title Page', 'Copyright Page', 'Dedication'], sidebar.join(', '))
  assert.equal(sidebar.filter((t) => /^acknowledge?ments$/i.test(t)).length, 1, sidebar.join(', '))
  await shot('2-sidebar')

  // Both notes stay in Chapter One, numbered there; the back matter holds only its own text.
  await page.getByTestId('chapter-sidebar').getByText('Chapter 1', { exact: true }).click()
  await until(async () => (await editorHtml()).includes('salt road'), { what: 'chapter one' })
  const one = await editorHtml()
  assert.match(one, /<em>north<\/em><sup>1<\/sup>/)
  assert.match(one, /lifted\.<sup>2<\/sup>/)
  assert.match(one, /<h3>Notes<\/h3><ol><li><p>North by the compass\.<\/p><\/li><li><p>It always did\.<\/p><\/li><\/ol>/)
  // A Ctrl+click on a marker goes to its note, one in the note back to the marker.
  const selected = () => page.evaluate(() => window.getSelection().anchorNode?.parentElement?.closest('p')?.textContent ?? '')
  await page.locator('.folivra-editor sup', { hasText: '2' }).click({ modifiers: ['Control'] })
  await until(async () => (await selected()) === 'It always did.', { what: 'the note' })
  await page.locator('.folivra-editor li', { hasText: 'It always did.' }).click({ modifiers: ['Control'] })
  await until(async () => (await selected()).endsWith('lifted.2'), { what: 'the marker' })
  // The chapter as the editor holds it makes an EPUB whose markers and notes link both ways.
  const epub = path.join(home, 'Documents', 'notes.epub')
  const fixtures = path.join(import.meta.dirname, '..', '..', 'src', 'tests', 'epub_fixtures')
  const theme = JSON.stringify(JSON.parse(fs.readFileSync(path.join(fixtures, 'themes.json'), 'utf8')).classic)
  const chapters = JSON.stringify([{ id: 'one', title: '', type: 'body', content: one }])
  const metadata = fs.readFileSync(path.join(fixtures, 'sparse.metadata.json'), 'utf8')
  assert.equal(invoke('export_epub', { path: epub, chapters, metadata, theme, variant: 'kdp', coverMime: null }), 'ok')
  const xhtml = spawnSync('unzip', ['-p', epub], { encoding: 'utf8', maxBuffer: 64 << 20 }).stdout
  assert.match(xhtml, /<a epub:type="noteref" href="#note-2" id="note-ref-2"><sup>2<\/sup><\/a>/)
  assert.match(xhtml, /<li id="note-2" epub:type="endnote"><p>It always did\. <a href="#note-ref-2" class="note-back">/)
  const check = spawnSync('java', ['-jar', '/usr/share/java/epubcheck.jar', epub], { encoding: 'utf8' })
  assert.match(check.stdout + check.stderr, /0 fatals \/ 0 errors \/ 0 warnings/, check.stdout + check.stderr)
  await page.getByTestId('chapter-sidebar').getByText('Acknowledgements', { exact: true }).click()
  await until(async () => (await editorHtml()).includes('harbour master'), { what: 'acknowledgements' })
  assert.doesNotMatch(await editorHtml(), /compass|always did|↑/)

  // The book's title is the tab's title too.
  await until(async () => (await page.title()) === 'Folivra — The Salt Road', { what: 'tab title' })

  // Writing mode has a button for the notes panel.
  await page.keyboard.press('Control+Shift+W')
  await page.getByTestId('writing-rail').waitFor()
  await page.getByTestId('notes-button').click()
  await page.getByText('Chapter Notes').waitFor()
  await shot('3-writing-notes')
  await page.getByTestId('notes-button').click()
  await page.getByText('Chapter Notes').waitFor({ state: 'detached' })
  await page.keyboard.press('Control+Shift+W')
  await page.getByRole('toolbar', { name: 'Formatting' }).waitFor()
})

test('a manuscript with a title and 47 numbered chapters gives 47 chapters, the first printed as Chapter 1', async () => {
  const paragraph = 'The tide came in over the grey stones while the lamps of the harbour went out one by one. '.repeat(8)
  const chapters = Array.from({ length: 47 }, (_, i) => `# Chapter ${i + 1}\n\n${i === 0 ? 'FIRSTWORDS ' : ''}${paragraph}\n\n${paragraph}\n`)
  const md = ['---', 'title: The Long Harbour', 'author: Ann Lee', '---', '', ...chapters].join('\n')
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByRole('button', { name: "Don't Save" }).click()
  await page.getByTestId('welcome-screen').waitFor()
  await importFile(pandoc(md, path.join(home, 'Documents', 'long.docx')))
  await until(async () => (await page.getByTestId('import-summary').innerText()).includes('47 chapters'), { what: 'summary' })
  // The review makes only the rows in view, so the count is the summary's; the title line opens no row.
  const titles = await rowTitles()
  assert.ok(titles.length > 0 && titles.length <= 47)
  assert.ok(!titles.includes('The Long Harbour'))
  await page.getByRole('button', { name: 'Create Project' }).click()
  await page.getByTestId('book-guide').waitFor({ timeout: 10000 })
  await page.keyboard.press('Escape')
  await page.getByTestId('editor-screen').waitFor()

  await page.getByRole('button', { name: 'Export', exact: true }).click()
  await page.getByTestId(`format-kdp-paperback`).click()
  await page.locator('[role="dialog"][data-step="formats"] button', { hasText: /^Export / }).click()
  await page.locator('[role="dialog"][data-step="preflight"]').waitFor()
  await page.locator('[role="dialog"][data-step="preflight"] button', { hasText: /^Continue/ }).click()
  const target = path.join(home, 'Documents', 'long-kdp.pdf')
  await answerDialog(app, 'plugin:dialog|save', target)
  await page.getByTestId('export-success').waitFor({ timeout: 180000 })
  const text = spawnSync('pdftotext', ['-layout', target, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 }).stdout
  const pages = text.split('\f')
  // The drop cap sets the first letter apart.
  const first = pages.find((p) => p.includes('IRSTWORDS'))
  assert.ok(first, 'the first chapter is printed')
  assert.match(first, /CHAPTER 1\b/)
  assert.doesNotMatch(text, /CHAPTER 48/)
  assert.match(text, /CHAPTER 47/)
  await page.getByTestId('export-success').getByRole('button', { name: 'Close' }).click()

  // The Kindle size estimate, fonts counted, is near the size of the EPUB it describes.
  await page.getByRole('button', { name: 'Export', exact: true }).click()
  await page.getByTestId('format-kdp').click()
  const panel = page.getByTestId('options-kdp')
  await until(async () => /~[\d,]+ KB/.test(await panel.innerText()), { what: 'estimate' })
  await until(async () => Number(/~([\d,]+) KB/.exec(await panel.innerText())[1].replace(/,/g, '')) > 200, { what: 'fonts counted' })
  const estimateKb = Number(/~([\d,]+) KB/.exec(await panel.innerText())[1].replace(/,/g, ''))
  await page.locator('[role="dialog"][data-step="formats"] button', { hasText: /^Export / }).click()
  await page.getByRole('button', { name: 'Continue Anyway', exact: true }).click()
  const epub = path.join(home, 'Documents', 'long-kdp.epub')
  await answerDialog(app, 'plugin:dialog|save', epub)
  await page.getByTestId('export-success').waitFor({ timeout: 60000 })
  const realKb = fs.statSync(epub).size / 1024
  assert.ok(Math.abs(estimateKb - realKb) <= 0.2 * realKb, `estimated ${estimateKb} KB, exported ${Math.round(realKb)} KB`)
  await page.getByTestId('export-success').getByRole('button', { name: 'Close' }).click()
})

test('typing that a page could not save as it reloaded is kept in a named copy', async () => {
  const file = path.join(home, 'Documents', 'Two Tabs.bookproject')
  const doc = {
    metadata: { title: 'Two Tabs', author: 'Ada Quill' },
    projectSettings: { genre: null },
    chapterOrder: ['c1'],
    chapters: [
      {
        id: 'c1', title: 'The Harbour', type: 'body', content: '<p>Start.</p>', images: [], wordCount: 1,
        settings: { startPage: 'recto', showChapterNumber: true, dropCap: false, includeInToc: true, customSubtitle: null },
        modified: new Date().toISOString(), trashed: false, trashedAt: null, templateId: null, notes: '', status: 'draft',
      },
    ],
    activeChapterId: 'c1',
    activeThemeId: 'classic',
  }
  invoke('save_project', { path: file, data: JSON.stringify(doc), force: true })
  // A fresh page (the unsaved import before it is let go), which opens the file and knows its stamp.
  const leave = (d) => void d.accept()
  page.on('dialog', leave)
  await page.goto(app.url)
  page.off('dialog', leave)
  await pastTheSplash(page)
  await page.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', file)
  await page.getByTestId('editor-screen').waitFor()

  // Tab B saves the same file.
  const other = await session.browser.newPage()
  await other.goto(app.url)
  await pastTheSplash(other)
  await other.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', file)
  await other.getByTestId('editor-screen').waitFor()
  await other.locator('.folivra-editor').click()
  await other.keyboard.press('Control+End')
  await other.keyboard.type(' From tab B.')
  await other.keyboard.press('Control+s')
  await until(async () => (await other.getByTestId('save-status').innerText()) === 'Saved', { what: 'tab B saved' })
  await other.close()

  // Tab A types and reloads; the author confirms leaving.
  await page.locator('.folivra-editor').click()
  await page.keyboard.press('Control+End')
  await page.keyboard.type(' TYPEDBEFORERELOAD')
  const accept = (d) => void d.accept()
  page.on('dialog', accept)
  await page.reload()
  page.off('dialog', accept)
  await pastTheSplash(page)
  const toast = page.getByTestId('toast')
  await toast.waitFor({ timeout: 15000 })
  const told = await toast.innerText()
  const copy = /folder:\s*(\/.*\.bookproject)\s*$/.exec(told)?.[1]
  assert.ok(copy, told)
  assert.match(path.basename(copy), /^Two Tabs \(unsaved changes \d{4}-\d\d-\d\d \d\d\.\d\d\)( \d+)?\.bookproject$/)
  assert.match(invoke('load_project', { path: copy }), /TYPEDBEFORERELOAD/)
  assert.match(invoke('load_project', { path: file }), /From tab B\./)
  assert.doesNotMatch(invoke('load_project', { path: file }), /TYPEDBEFORERELOAD/)
})

test('the recent list survives a restart on another port', async () => {
  await page.getByTestId('welcome-screen').waitFor()
  await page.getByTestId('recent-project').first().waitFor()
  const before = await page.getByTestId('recent-project').allInnerTexts()
  page = await restartOnAnotherPort(session)
  app = session.app
  await page.getByTestId('recent-project').first().waitFor()
  assert.deepEqual(await page.getByTestId('recent-project').allInnerTexts(), before)
  await shot('4-recents-after-restart')
})
