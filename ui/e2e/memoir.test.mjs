// End to end: a memoir as an author types it in the office suite (a title page, a copyright page
// after a page break, a dedication and an epigraph, a foreword, preface and introduction, two
// parts of four word-titled chapters each, notes, scene breaks, a table, two pictures, a poem and
// back matter), and the same memoir written in markdown and converted by pandoc, imported in
// headless Chromium against `folivra --serve` without test control, so that every file is chosen
// in the page's own chooser, and exported. Then what an export leaves in the project file, and a book of large photographs:
// the Kindle size estimate beside the EPUB it describes, and the EPUB export's wait beside the
// command's own time (printed, not asserted: a loaded machine decides those).
import { after, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import {
  artefactDir,
  assertInOrder,
  endSession,
  epubEntries,
  linesOf,
  noisePng,
  officeDocx,
  projectDocument,
  solidPng,
  squeezed,
  startExport,
  startSession,
  unzipped,
  until,
} from './harness.mjs'

let session
after(() => endSession(session))

const PARTS = [
  ['Part One', ['The Orchard', 'Frost', 'The Cellar', 'Harvest']],
  ['Part Two', ['The City', 'Letters', 'The Flood', 'Homecoming']],
]
const CHAPTERS = PARTS.flatMap(([, titles]) => titles)
const FRONT = ['Copyright', 'Dedication', 'Epigraph', 'Foreword', 'Preface', 'Introduction']
const BACK = ['Acknowledgments', 'About the Author']

// ---- The memoir, written as the office suite's flat document ------------------------------------
const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
const para = (text, style = 'Text_20_body') => `<text:p text:style-name="${style}">${text}</text:p>`
const heading = (level, text) => `<text:h text:style-name="Heading_20_${level}" text:outline-level="${level}">${esc(text)}</text:h>`
const note = (n, text) =>
  `<text:note text:id="ftn${n}" text:note-class="footnote"><text:note-citation>${n}</text:note-citation>` +
  `<text:note-body><text:p text:style-name="Footnote">${esc(text)}</text:p></text:note-body></text:note>`
const picture = (name, png) =>
  para(`<draw:frame draw:name="${name}" text:anchor-type="as-char" svg:width="3in" svg:height="2in"><draw:image>` +
    `<office:binary-data>${png.toString('base64')}</office:binary-data></draw:image></draw:frame>`)
const cell = (text) => `<table:table-cell office:value-type="string"><text:p>${esc(text)}</text:p></table:table-cell>`
const table = (rows) =>
  `<table:table table:name="Crops"><table:table-column table:number-columns-repeated="3"/>` +
  rows.map((r) => `<table:table-row>${r.map(cell).join('')}</table:table-row>`).join('') + '</table:table>'
const prose = (title, n) => `In the days of ${title.toLowerCase()} we went out in the early light, and my father said nothing for a long while (${n}).`

function chapterBody(title, i) {
  const body = [heading(2, title)]
  for (let k = 1; k <= 8; k++) body.push(para(esc(prose(title, k)) + (k === 2 ? note(i + 1, `A note on ${title}.`) : '')))
  if (i === 0) body.push(para('* * *'), picture('Orchard', solidPng(300, 200)))
  if (i === 1) body.push(para('#'))
  if (i === 3) body.push(table([['Year', 'Bushels', 'Price'], ['1968', '410', '$2.10'], ['1969', '385', '$2.25']]))
  if (i === 4) body.push(picture('City', solidPng(200, 300)))
  if (i === 6) body.push(para('The water rose along the wall,<text:line-break/>and took the garden, fence and all;<text:line-break/>we watched it from the upper hall.', 'Poem'))
  // Some 800 words a chapter: a paperback of 24 pages at least.
  for (let k = 9; k <= 32; k++) body.push(para(esc(prose(title, k))))
  return body.join('')
}

function memoirFodt() {
  const body = [
    para('Orchard Years', 'Title'),
    para('A Memoir', 'Subtitle'),
    para('Nell Avery', 'Centered'),
    // Each page of the front matter starts a page; the foreword's heading follows the epigraph.
    para('Copyright © 2026 Nell Avery. All rights reserved.', 'Page_Start'),
    para('No part of this book may be reproduced without the written permission of the author.'),
    para('ISBN 978-0-00-000000-3'),
    para('For my mother, who knew every tree by name.', 'Page_Start_Centered'),
    para('What we plant, we keep.', 'Page_Start_Centered'),
    para('— a saying of the valley', 'Centered'),
    ...['Foreword', 'Preface', 'Introduction'].flatMap((t) => [heading(1, t), para(esc(prose(t, t)))]),
    ...PARTS.flatMap(([part, titles], p) => [heading(1, part), ...titles.map((t, i) => chapterBody(t, i + 4 * p))]),
    heading(1, 'Acknowledgments'),
    para('To the valley and its people.'),
    heading(1, 'About the Author'),
    para('Nell Avery grew up among apple trees.'),
  ]
  const paragraphStyle = (name, parent, props = '', text = '') =>
    `<style:style style:name="${name}" style:family="paragraph" style:parent-style-name="${parent}">${props}${text}</style:style>`
  return `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="Standard" style:family="paragraph"/>
<style:style style:name="Text_20_body" style:display-name="Text Body" style:family="paragraph" style:parent-style-name="Standard"/>
<style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Standard"/>
<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:parent-style-name="Heading" style:default-outline-level="1"><style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>
<style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph" style:parent-style-name="Heading" style:default-outline-level="2"><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
${paragraphStyle('Title', 'Heading', '<style:paragraph-properties fo:text-align="center"/>', '<style:text-properties fo:font-size="28pt"/>')}
${paragraphStyle('Subtitle', 'Heading', '<style:paragraph-properties fo:text-align="center"/>')}
${paragraphStyle('Footnote', 'Standard')}
${paragraphStyle('Poem', 'Text_20_body', '<style:paragraph-properties fo:margin-left="0.5in"/>')}
</office:styles>
<office:automatic-styles>
${paragraphStyle('Centered', 'Text_20_body', '<style:paragraph-properties fo:text-align="center"/>')}
${paragraphStyle('Page_Start', 'Text_20_body', '<style:paragraph-properties fo:break-before="page"/>')}
${paragraphStyle('Page_Start_Centered', 'Text_20_body', '<style:paragraph-properties fo:break-before="page" fo:text-align="center"/>')}
</office:automatic-styles>
<office:body><office:text>
${body.join('\n')}
</office:text></office:body></office:document>
`
}

// ---- The same memoir, written in markdown and made a Word file by pandoc --------------------------
const PAGE_BREAK = '```{=openxml}\n<w:p><w:r><w:br w:type="page"/></w:r></w:p>\n```'

function memoirMarkdown(dir) {
  fs.writeFileSync(path.join(dir, 'orchard.png'), solidPng(300, 200))
  const chapter = (title, i) => [
    `## ${title}`, '',
    ...[1, 2, 3, 4].map((k) => `${prose(title, k)}${k === 2 ? `[^${i + 1}]` : ''}\n`),
    i === 0 ? '* * *\n\n![](orchard.png)\n' : i === 1 ? '\\#\n' : '',
    i === 3 ? '| Year | Bushels | Price |\n|---|---|---|\n| 1968 | 410 | $2.10 |\n' : '',
    i === 6 ? '| The water rose along the wall,\n| and took the garden, fence and all;\n' : '',
    ...[5, 6, 7, 8].map((k) => `${prose(title, k)}\n`),
    `[^${i + 1}]: A note on ${title}.`, '',
  ]
  return [
    '---', 'title: Orchard Years', 'subtitle: A Memoir', 'author: Nell Avery', '---', '',
    PAGE_BREAK, '',
    'Copyright © 2026 Nell Avery. All rights reserved.', '', 'ISBN 978-0-00-000000-3', '',
    PAGE_BREAK, '',
    'For my mother, who knew every tree by name.', '',
    PAGE_BREAK, '',
    'What we plant, we keep.', '', '— a saying of the valley', '',
    ...['Foreword', 'Preface', 'Introduction'].flatMap((t) => [`# ${t}`, '', prose(t, t), '']),
    ...PARTS.flatMap(([part, titles], p) => [`# ${part}`, '', ...titles.flatMap((t, i) => chapter(t, i + 4 * p))]),
    '# Acknowledgments', '', 'To the valley and its people.', '',
    '# About the Author', '', 'Nell Avery grew up among apple trees.', '',
  ].join('\n')
}

function pandocDocx(home, name) {
  const dir = path.join(home, 'Documents')
  const file = path.join(dir, `${name}.docx`)
  const done = spawnSync('pandoc', ['-f', 'markdown-smart', '-t', 'docx', '--resource-path', dir, '-o', file], { input: memoirMarkdown(dir), encoding: 'utf8' })
  assert.equal(done.status, 0, done.stderr)
  return file
}

// ---- Helpers ------------------------------------------------------------------------------------

// Chooses `file` in the page's own file chooser.
async function choose(page, file) {
  const chooser = page.getByTestId('file-chooser')
  await chooser.waitFor()
  await page.getByTestId('chooser-path').fill(file)
  await page.keyboard.press('Enter')
  await chooser.waitFor({ state: 'detached' })
}

async function exported(page, home, id, file) {
  await startExport(page, id)
  const checks = page.locator('[role="dialog"][data-step="preflight"]')
  await checks.waitFor()
  const go = page.getByRole('button', { name: /^Continue( Anyway)?$/ })
  assert.ok(await go.isEnabled(), await checks.innerText())
  await go.click()
  const target = path.join(home, 'Documents', file)
  await choose(page, target)
  await page.getByTestId('export-success').waitFor({ timeout: 180000 })
  await page.keyboard.press('Escape')
  await page.getByTestId('export-dialog').waitFor({ state: 'detached' })
  return target
}


// Imports the memoir and checks its review: the parts are chapters of their own, each before the
// chapters under it, and the typed copyright page is the copyright section.
async function reviewed(page, file) {
  await page.keyboard.press('Control+i')
  await page.getByTestId('import-drop-zone').waitFor()
  await page.getByTestId('import-picker').setInputFiles(file)
  await page.getByTestId('import-review').waitFor({ timeout: 60000 })
  assert.match(await page.getByTestId('import-summary').innerText(), /^18 sections detected · 6 front matter · 10 chapters · 2 back matter/)
  assert.deepEqual(await page.getByTestId('import-group-front').getByTestId('import-row-title').allInnerTexts(), FRONT)
  const body = await page.getByTestId('import-group-body').getByTestId('import-row-title').allInnerTexts()
  assert.deepEqual(body, ['Part One', ...PARTS[0][1], 'Part Two', ...PARTS[1][1]].slice(0, body.length))
  assert.equal(await page.getByLabel('AUTHOR').inputValue(), 'Nell Avery')
}

// ---- The memoir ---------------------------------------------------------------------------------
test('the memoir made by pandoc is reviewed as the same book', async () => {
  session = await startSession({ testControl: false })
  await reviewed(session.page, pandocDocx(session.home, 'orchard-years-pandoc'))
  assert.deepEqual(session.pageErrors, [])
  await endSession(session)
})

test('a memoir in parts from the office suite gives its eight chapters, one copyright page, and an export that saves nothing', async () => {
  session = await startSession({ testControl: false })
  const { home, page } = session
  const file = officeDocx(home, 'orchard-years', memoirFodt())

  await reviewed(page, file)
  await page.getByRole('button', { name: 'Create Project' }).click()

  // The guide counts the typed copyright page as the book's.
  await page.getByTestId('book-guide').waitFor({ timeout: 20000 })
  await page.getByTestId('genre-memoir').click()
  await page.getByRole('button', { name: 'Continue →' }).click()
  await page.getByTestId('guide-section-copyright').getByText('✓ Already added').waitFor()
  await page.getByRole('button', { name: 'Create Book Structure' }).click()
  await page.getByTestId('editor-screen').waitFor()

  // The paperback: each part and each chapter opens a page under its heading as written, the
  // chapters after their part's; a book in parts prints no chapter numbers of its own, since its
  // parts count among the chapters. The copyright text is on one page.
  const pdf = await exported(page, home, 'kdp-paperback', 'orchard-years.pdf')
  const qpdf = spawnSync('qpdf', ['--check', pdf], { encoding: 'utf8' })
  assert.equal(qpdf.status, 0, qpdf.stdout + qpdf.stderr)
  const pages = spawnSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 }).stdout.split('\f')
  const opened = ['Part One', ...PARTS[0][1], 'Part Two', ...PARTS[1][1]]
  const openings = pages
    .map((p, i) => ({ i, first: linesOf(p)[0] ?? '' }))
    .filter(({ first }) => opened.some((t) => squeezed(first) === squeezed(t)))
  assert.deepEqual(
    openings.map(({ first }) => opened.find((t) => squeezed(first) === squeezed(t))),
    opened,
  )
  assert.deepEqual(pages.flatMap(linesOf).filter((l) => /^CHAPTER\d+$/.test(squeezed(l))), [])
  assert.equal(pages.filter((p) => p.includes('All rights reserved')).length, 1)
  // Each chapter prints its own note, not the part's.
  const orchard = openings[1].i
  assert.ok(pages.slice(orchard, openings[2].i).join('\n').includes('A note on The Orchard.'))
  // The pages to look at: the copyright page, the first part and its first chapter.
  const shots = artefactDir()
  for (const at of [pages.findIndex((p) => p.includes('All rights reserved')), openings[0].i, orchard]) {
    spawnSync('pdftoppm', ['-png', '-r', '50', '-f', String(at + 1), '-l', String(at + 1), pdf, path.join(shots, `memoir-page-${at + 1}`)])
  }
  fs.copyFileSync(pdf, path.join(shots, 'memoir.pdf'))

  // The Kindle EPUB: both navigation documents list the chapters in order.
  const epub = await exported(page, home, 'kdp', 'orchard-years.epub')
  const entries = epubEntries(epub)
  for (const nav of ['toc.ncx', 'toc.xhtml']) {
    const entry = entries.find((e) => e.endsWith(nav))
    assert.ok(entry, nav)
    assertInOrder(unzipped(epub, entry).replace(/<[^>]*>/g, ' '), [...opened, ...BACK], nav)
  }
  const checked = spawnSync('java', ['-jar', '/usr/share/java/epubcheck.jar', epub], { encoding: 'utf8', timeout: 180000 })
  assert.equal(checked.status, 0, checked.stdout + checked.stderr)

  // A chapter added without a title is known by its number, once; like the other chapters of
  // the book in parts it prints no number label.
  await page.getByRole('button', { name: 'Add Chapter' }).click()
  const heading = page.getByTestId('chapter-heading')
  await heading.filter({ hasText: 'Chapter 11' }).waitFor()
  assert.deepEqual((await heading.locator('..').innerText()).match(/chapter 11/gi), ['Chapter 11'])

  // Saved once, then typed in, exported and left without saving: the file never gets the word.
  await page.keyboard.press('Control+s')
  const projectFile = path.join(home, 'Documents', 'Orchard Years.bookproject')
  await choose(page, projectFile)
  await until(async () => (await page.getByTestId('save-status').innerText()) === 'Saved', { what: 'the first save', timeout: 60000 })
  const savedBytes = fs.readFileSync(projectFile)
  await page.getByTestId('chapter-sidebar').getByText('The Orchard', { exact: true }).click()
  await page.locator('.folivra-editor').click()
  await page.keyboard.press('Control+End')
  await page.keyboard.type(' Quinceblossom')
  await exported(page, home, 'digital-pdf', 'orchard-years-digital.pdf')
  assert.equal(await page.getByTestId('save-status').innerText(), 'Editing…')
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByRole('dialog', { name: 'Unsaved changes' }).getByRole('button', { name: "Don't Save" }).click()
  await page.getByTestId('welcome-screen').waitFor()
  await page.waitForTimeout(2000) // the moments in which a save of the export's own would have gone
  assert.ok(fs.readFileSync(projectFile).equals(savedBytes), 'the project file is as it was saved')
  assert.deepEqual(session.pageErrors, [])
})

// ---- The photo book -----------------------------------------------------------------------------
test('a book of large photographs: the Kindle size counts them, and the EPUB export waits for its command only', async () => {
  await endSession(session)
  session = await startSession({ testControl: false })
  const { home, page } = session
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') }
  const invoke = (name, args) => execFileSync(process.env.FOLIVRA_BIN, ['invoke', name, '-'], { input: args, env, maxBuffer: 1 << 30 })

  // Six photographs of about 4.5 MB, one placed twice: a book of 27 MB.
  const photo = (i) => `<p><img src="data:image/png;base64,${noisePng(1230, 1230, i + 11).toString('base64')}"></p>`
  const text = (n) => `<p>${'The light came low over the orchard wall, and the ladders stood against the trees. '.repeat(n)}</p>`
  const photos = [0, 1, 2, 3, 4, 5].map(photo)
  const chapters = [
    { id: 'p1', title: 'Spring', content: text(30) + photos[0] + text(10) + photos[1], wordCount: 600 },
    { id: 'p2', title: 'Summer', content: text(30) + photos[2] + photos[3], wordCount: 450 },
    { id: 'p3', title: 'Autumn', content: text(30) + photos[4] + photos[5] + photos[0], wordCount: 450 },
  ]
  const file = path.join(home, 'Documents', 'Seasons.bookproject')
  invoke('save_project', JSON.stringify({ path: file, data: JSON.stringify(projectDocument('Seasons', chapters)), force: true }))
  await page.keyboard.press('Control+o')
  await choose(page, file)
  await page.getByTestId('editor-screen').waitFor()

  await page.getByRole('button', { name: 'Export', exact: true }).click()
  await page.getByTestId('format-kdp').click()
  const estimate = page.getByTestId('options-kdp')
  await until(async () => /Estimated size: ~[\d,]+ KB/.test(await estimate.innerText()), { what: 'the size estimate' })
  const estimatedKb = Number(/~([\d,]+) KB/.exec(await estimate.innerText())[1].replace(/,/g, ''))

  // The author's wait, read in the page: from the save dialog's answer until the page, its done
  // message drawn, answers again; and the command's own time there, from its request's start to
  // its answer.
  await page.evaluate(() => {
    const seen = (window.__exportTimes = {})
    new MutationObserver(() => {
      if (!seen.done && document.querySelector('[data-testid="export-success"]')) {
        requestAnimationFrame(() => setTimeout(() => (seen.done = performance.now()), 0))
        seen.done = -1
      }
    }).observe(document.body, { childList: true, subtree: true, attributes: true })
  })
  const saves = []
  page.on('request', (r) => {
    if (r.url().includes('/ipc/save_project')) saves.push(r.url())
  })
  // The command's arguments are kept aside, to run it again by itself.
  await page.evaluate(() => {
    const fetched = window.fetch
    window.fetch = (url, init) => {
      if (String(url).includes('/ipc/export_epub')) window.__exportBody = init.body
      return fetched(url, init)
    }
  })
  await page.locator('[role="dialog"][data-step="formats"] button', { hasText: /^Export / }).click()
  await page.locator('[role="dialog"][data-step="preflight"]').waitFor()
  await page.getByRole('button', { name: /^Continue( Anyway)?$/ }).click()
  const epub = path.join(home, 'Documents', 'Seasons-KDP.epub')
  await choose(page, epub)
  await page.getByTestId('export-success').waitFor({ timeout: 180000 })
  const times = await until(() =>
    page.evaluate(() => {
      const t = window.__exportTimes
      const requests = performance.getEntriesByType('resource')
      const chosen = requests.findLast((e) => e.name.includes('/ipc/plugin%3Adialog%7Csave'))
      const request = requests.find((e) => e.name.includes('/ipc/export_epub'))
      return t.done > 0 && request && chosen ? { waitMs: t.done - chosen.responseEnd, requestMs: request.responseEnd - request.startTime } : null
    }),
  )
  const sent = await page.evaluate(() => new Response(window.__exportBody).text())

  // The command by itself, in a process of its own, on the arguments the page sent.
  const again = path.join(home, 'Documents', 'Seasons-again.epub')
  const from = performance.now()
  invoke('export_epub', JSON.stringify({ ...JSON.parse(sent), path: again }))
  const commandMs = performance.now() - from

  const epubBytes = fs.statSync(epub).size
  console.log(
    `[measure] photo book ${(fs.statSync(file).size / 1e6).toFixed(1)} MB: EPUB ${(epubBytes / 1e6).toFixed(1)} MB, estimate ${estimatedKb} KB; ` +
      `wait ${times.waitMs.toFixed(0)} ms, export_epub request ${times.requestMs.toFixed(0)} ms (${(times.waitMs / times.requestMs).toFixed(2)}×), ` +
      `export_epub in a process of its own ${commandMs.toFixed(0)} ms (${(times.waitMs / commandMs).toFixed(2)}×)`,
  )
  assert.ok(Math.abs(estimatedKb * 1024 - epubBytes) <= 0.2 * epubBytes, `estimate ${estimatedKb} KB for an EPUB of ${epubBytes} bytes`)
  // The export saved nothing of its own.
  assert.deepEqual(saves, [])
  assert.deepEqual(session.pageErrors, [])
})
