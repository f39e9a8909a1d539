// End to end: a manuscript as authors type it, written by pandoc: a copyright page and a dedication
// without headings, each on a page of its own, scene breaks marked "#" as the standard manuscript
// format marks them, and 25 chapters headed "Chapter n: Title". Imported in headless Chromium
// against `folivra --serve --test-control`, with the structure guide's defaults accepted, its KDP
// paperback reads as the manuscript: the untitled pages are front matter, the first chapter prints
// as CHAPTER 1, no "#" is left, there is one copyright page, and no page holds only a heading.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import path from 'node:path'
import { answerDialog, endSession, importForReview, pandocDocx, startExport, startSession } from './harness.mjs'

let session, home, app, page

before(async () => {
  session = await startSession()
  ;({ home, app, page } = session)
})

after(() => endSession(session))

const TITLES = ['The Harbour', 'Low Water', 'The Ferry', 'Salt', 'Ashore', 'Night Tide', 'The Lamp Room', 'Fog Bell', 'Driftwood',
  'The Ledger', 'Gulls', 'Spring Tide', 'The Chart', 'Rope and Tar', 'The Keeper', 'Breakwater', 'Shoals', 'The Letter', 'Rain',
  'Slack Water', 'The Crossing', 'Landfall', 'Neap Tide', 'The Beacon', 'High Water']
const PAGE_BREAK = '```{=openxml}\n<w:p><w:r><w:br w:type="page"/></w:r></w:p>\n```'
const prose = (i, n) => `In chapter ${i + 1} the tide turned at dusk, and the harbour lights came on one by one along the quay (${n}).`

const MARKDOWN = [
  '---', 'title: The Salt Road', 'author: Mara Quill', '---', '',
  'Copyright © 2026 Mara Quill', '', 'All rights reserved.', '', 'ISBN 978-0-00-000000-2', '',
  PAGE_BREAK, '',
  'For Anna, who kept the light burning.', '',
  PAGE_BREAK, '',
  ...TITLES.flatMap((title, i) => [
    `# Chapter ${i + 1}: ${title}`, '',
    // Some 330 words a chapter: a paperback has 24 pages at least.
    ...[1, 2, 3, 4, 5, 6, 7, 8].flatMap((n) => [prose(i, n), '']),
    // A lone sign is a scene break; pandoc reads a bare "#" as a heading, hence the escape.
    '\\#', '',
    ...[9, 10, 11, 12, 13, 14, 15, 16].flatMap((n) => [prose(i, n), '']),
  ]),
].join('\n')

const squeezed = (line) => line.replace(/\s+/g, '').toUpperCase()

test('a typed copyright page, a dedication and "#" scene breaks make the book the manuscript is', async () => {
  await importForReview(page, pandocDocx(MARKDOWN, path.join(home, 'Documents', 'salt-road.docx')))
  const front = page.getByTestId('import-group-front')
  assert.deepEqual(await front.getByTestId('import-row-title').allInnerTexts(), ['Copyright', 'Dedication'])
  assert.match(await page.getByTestId('import-summary').innerText(), /^27 sections detected · 2 front matter · 25 chapters/)
  await page.getByRole('button', { name: 'Create Project' }).click()

  // The guide's defaults for a novel: the typed copyright page is the book's, and the sections
  // it creates are said to be empty until written.
  await page.getByTestId('book-guide').waitFor({ timeout: 20000 })
  await page.getByTestId('genre-literary-fiction').click()
  await page.getByRole('button', { name: 'Continue →' }).click()
  await page.getByTestId('guide-section-copyright').getByText('✓ Already added').waitFor()
  await page.getByTestId('guide-section-dedication').getByText('✓ Already added').waitFor()
  assert.match(await page.getByTestId('guide-empty-note').innerText(), /created empty/)
  await page.getByRole('button', { name: 'Create Book Structure' }).click()
  await page.getByTestId('editor-screen').waitFor()

  // The pre-flight names the empty sections the guide made.
  await startExport(page, 'kdp-paperback')
  await page.locator('[role="dialog"][data-step="preflight"]').waitFor()
  const checks = await page.locator('[role="dialog"][data-step="preflight"]').innerText()
  for (const name of ['Acknowledgments', 'About the Author']) assert.ok(checks.includes(`${name} is empty`), checks)
  assert.ok(await page.getByRole('button', { name: /^Continue( Anyway)?$/ }).isEnabled(), checks)
  await page.getByRole('button', { name: /^Continue( Anyway)?$/ }).click()
  const pdf = path.join(home, 'Documents', 'salt-road.pdf')
  await answerDialog(app, 'plugin:dialog|save', pdf)
  await page.getByTestId('export-success').waitFor({ timeout: 180000 })

  const pages = spawnSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 }).stdout.split('\f')
  const linesOf = (text) => text.split('\n').map((l) => l.trim()).filter(Boolean)
  const label = (n) => new RegExp(`^CHAPTER${n}$`)
  // The first chapter to open is the manuscript's Chapter 1, under its own title and number.
  const opening = pages.findIndex((p) => linesOf(p).some((l) => /^CHAPTER\d+$/.test(squeezed(l))))
  assert.ok(opening >= 0, 'a chapter label in the book')
  const first = linesOf(pages[opening])
  assert.ok(first.some((l) => label(1).test(squeezed(l))), `the first chapter page: ${first.join(' | ')}`)
  assert.ok(first.some((l) => l.includes('The Harbour')), `the first chapter page: ${first.join(' | ')}`)
  assert.equal(pages.filter((p) => linesOf(p).some((l) => /^CHAPTER\d+$/.test(squeezed(l)))).length, 25)
  assert.ok(pages.some((p) => linesOf(p).some((l) => label(25).test(squeezed(l)))), 'CHAPTER 25')
  // The dedication is front matter, before the first chapter.
  const dedication = pages.findIndex((p) => p.includes('For Anna, who kept the light burning.'))
  assert.ok(dedication >= 0 && dedication < opening, `dedication on page ${dedication}, chapters from ${opening}`)
  // One copyright page: the typed one.
  assert.equal(pages.filter((p) => p.includes('All rights reserved')).length, 1)
  // No scene break is left as a "#" line.
  const all = pages.flatMap(linesOf)
  assert.deepEqual(all.filter((l) => l === '#'), [])
  // No page holds only a heading: every page with text has more than its heading and folio.
  const headings = new Set(['DEDICATION', 'ACKNOWLEDGMENTS', 'ABOUTTHEAUTHOR', 'COPYRIGHT', 'CONTENTS', 'EPIGRAPH', ...TITLES.map(squeezed)])
  const onlyHeading = pages
    .map((p, i) => ({ i, lines: linesOf(p).filter((l) => !/^([0-9]+|[ivxlc]+)$/i.test(l)) }))
    .filter(({ lines }) => lines.length > 0 && lines.every((l) => headings.has(squeezed(l)) || /^CHAPTER\d+$/.test(squeezed(l))))
  assert.deepEqual(onlyHeading.map(({ i, lines }) => `page ${i + 1}: ${lines.join(' | ')}`), [])
  assert.deepEqual(session.pageErrors, [])
})
