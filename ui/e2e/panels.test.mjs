// End to end: the side panels, previews and writing tools of a new book, in headless Chromium
// against the real application: metadata and a cover, both previews, the structure guide,
// the focus timer and a daily goal.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { solidPng, endSession, artefactDir, startSession, until } from './harness.mjs'

const out = artefactDir()
let session, page, pageErrors
const shot = (name) => page.screenshot({ path: path.join(out, `panels-${name}.png`) })
const sidebarTitles = () => page.locator('[data-testid="chapter-sidebar"] [data-testid="chapter-title"]').allInnerTexts()

const png = solidPng

before(async () => {
  session = await startSession()
  ;({ page, pageErrors } = session)
  await page.keyboard.press('Control+n')
  await page.getByTestId('editor-screen').waitFor()
})

after(() => endSession(session))

test('metadata and a cover', async () => {
  await page.getByTestId('right-panel').getByRole('button', { name: 'Metadata' }).click()
  const tab = page.getByTestId('metadata-tab')
  await tab.getByLabel('Title', { exact: true }).fill('The Lantern Road')
  await tab.getByLabel('Author', { exact: true }).fill('Ada Quill')
  await tab.getByLabel('Description').fill('A road.\n\nA lantern.')
  const cover = path.join(session.home, 'cover.png')
  fs.writeFileSync(cover, png(160, 256))
  await page.getByTestId('cover-input').setInputFiles(cover)
  await page.getByTestId('cover-size').waitFor()
  assert.match(await page.getByTestId('cover-size').innerText(), /160\s*×\s*256/)
  await shot('metadata')
})

test('print and e-reader previews', async () => {
  await page.getByRole('button', { name: 'Print', exact: true }).click()
  await page.getByTestId('preview-print').waitFor()
  await page.getByTestId('print-folio').first().waitFor()
  await shot('print-preview')
  await page.getByRole('button', { name: 'Kindle', exact: true }).click()
  await page.getByTestId('preview-kindle').waitFor()
  await shot('kindle-preview')
  await page.keyboard.press('Escape')
  await page.getByTestId('preview-kindle').waitFor({ state: 'detached' })
})

test('the structure guide creates the sections a genre calls for', async () => {
  await page.getByRole('button', { name: 'Book Structure Guide' }).click()
  const guide = page.getByTestId('book-guide')
  await guide.getByText('What kind of book is this?').waitFor()
  const next = guide.getByRole('button', { name: 'Continue →' })
  assert.equal(await next.isDisabled(), true)
  await guide.getByTestId('genre-romance').click()
  await next.click()
  await guide.getByText('Check the sections you want. We\'ll create them automatically.').waitFor()
  await shot('guide')
  const count = await guide.getByTestId('guide-count').innerText()
  const n = Number(/^(\d+)/.exec(count)[1])
  assert.ok(n > 0, count)
  await guide.getByRole('button', { name: 'Create Book Structure' }).click()
  await guide.waitFor({ state: 'detached' })
  await page.getByText(`${n} section${n === 1 ? '' : 's'} added to your book`).waitFor()
  const titles = await sidebarTitles()
  for (const t of ['Dedication', 'Epilogue', 'About the Author']) assert.ok(titles.includes(t), `${t} in ${titles}`)
})

// A popover is on screen whole, and each of its buttons is what a click at its centre reaches
// (nothing clips or covers it).
const shownWhole = (popover) =>
  popover.evaluate((box) => {
    const r = box.getBoundingClientRect()
    const inside = r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth && r.height > 120
    const covered = [...box.querySelectorAll('button')].filter((b) => {
      const c = b.getBoundingClientRect()
      return !b.contains(document.elementFromPoint(c.left + c.width / 2, c.top + c.height / 2))
    })
    return inside && covered.length === 0 ? true : JSON.stringify({ r, covered: covered.map((b) => b.textContent) })
  })

test('the focus timer and a daily goal in writing mode', async () => {
  await page.getByRole('button', { name: 'Write', exact: true }).click()
  await page.getByTestId('timer-button').click()
  const timer = page.getByTestId('focus-timer')
  await timer.waitFor()
  assert.equal(await shownWhole(timer), true)
  await shot('writing-timer')
  await timer.getByRole('button', { name: '15 min' }).first().click() // the session lengths come first
  await timer.getByRole('button', { name: 'Start' }).click()
  await until(async () => /\b1[45]:\d\d$/.test(await page.getByTestId('timer-button').innerText()), { what: 'timer running' })

  await page.locator('.folivra-editor').click()
  await page.keyboard.press('Control+Shift+g')
  const popover = page.getByTestId('daily-goal-popover')
  await popover.waitFor()
  assert.equal(await shownWhole(popover), true)
  // The toggle closes it again, and the words-today button opens it.
  await page.getByTestId('daily-goal-button').click()
  await popover.waitFor({ state: 'detached' })
  await page.getByTestId('daily-goal-button').click()
  await popover.waitFor()
  await popover.getByRole('button', { name: '1,000' }).click()
  await popover.getByRole('button', { name: 'Set Goal' }).click()
  await popover.waitFor({ state: 'detached' })
  assert.match(await page.getByTestId('words-today').innerText(), /^0\s*\/\s*1,000$/)
  await shot('writing-goal')
  assert.deepEqual(pageErrors, [])
})
