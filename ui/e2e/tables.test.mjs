// End to end: a Word manuscript holding a table is imported, typed in, saved and opened again,
// and its digital PDF prints the table as rows; a table pasted into the editor is kept as one.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawnSync } from 'node:child_process'
import path from 'node:path'
import { answerDialog, artefactDir, endSession, importForReview, pandocDocx, startExport, startSession, until } from './harness.mjs'

const out = artefactDir()
let session, home, app, page

const shot = (name) => page.screenshot({ path: path.join(out, `tables-${name}.png`) })
const editorHtml = () => page.locator('.folivra-editor').innerHTML()
const env = () => ({ ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') })
const invoke = (name, args) => JSON.parse(execFileSync(process.env.FOLIVRA_BIN, ['invoke', name, '-'], { input: JSON.stringify(args), env: env() }).toString())
const projectFile = () => path.join(home, 'Documents', 'Bread.bookproject')
const storedChapter = (title) => JSON.parse(invoke('load_project', { path: projectFile() })).chapters.find((c) => c.title === title)?.content ?? ''

const MANUSCRIPT = `
# The Bake

The dough wants patience.

| Ingredient | Amount | Note   |
|------------|--------|--------|
| Flour      | 500 g  | sifted |
| Water      | 350 g  | warm   |

Then it rests overnight.

# The Crumb

Morning comes.
`

before(async () => {
  session = await startSession()
  ;({ home, app, page } = session)
})

after(() => endSession(session))

async function save() {
  await page.keyboard.press('Control+s')
  await until(async () => (await page.getByTestId('save-status').innerText()) === 'Saved', { what: 'saved' })
}

test('an imported table stays a table through typing, saving and reopening, and prints as rows', async () => {
  await importForReview(page, pandocDocx(MANUSCRIPT, path.join(home, 'Documents', 'bread.docx')))
  await page.locator('input').first().fill('Bread')
  await page.getByRole('button', { name: 'Create Project' }).click()
  await page.getByTestId('book-guide').waitFor({ timeout: 30000 })
  await page.keyboard.press('Escape')
  await page.getByTestId('editor-screen').waitFor()
  await page.getByTestId('chapter-sidebar').getByText('The Bake', { exact: true }).click()
  await until(async () => (await editorHtml()).includes('Flour'), { what: 'the chapter with the table' })

  // One word typed in the paragraph after the table.
  await page.locator('.folivra-editor p', { hasText: 'Then it rests overnight.' }).click()
  await page.keyboard.press('End')
  await page.keyboard.type(' Covered.')
  await page.keyboard.press('Control+s')
  await answerDialog(app, 'plugin:dialog|save', projectFile())
  await until(async () => (await page.getByTestId('save-status').innerText()) === 'Saved', { what: 'the first save' })
  const stored = storedChapter('The Bake')
  assert.match(stored, /overnight\. Covered\./)
  assert.match(stored, /<table><tbody><tr><th><p>Ingredient<\/p><\/th><th><p>Amount<\/p><\/th><th><p>Note<\/p><\/th><\/tr><tr><td><p>Flour<\/p><\/td>/)
  await shot('1-typed')

  // Opened again from the file.
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByTestId('welcome-screen').waitFor()
  await page.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', projectFile())
  await page.getByTestId('editor-screen').waitFor()
  await page.getByTestId('chapter-sidebar').getByText('The Bake', { exact: true }).click()
  await until(async () => (await page.locator('.folivra-editor table tr').count()) === 3, { what: 'the table reopened' })
  assert.match(await editorHtml(), /Covered\./)

  await startExport(page, 'digital-pdf')
  const go = page.locator('[role="dialog"][data-step="preflight"] button', { hasText: /^Continue/ })
  await go.click()
  const pdf = path.join(home, 'Documents', 'Bread-Digital.pdf')
  await answerDialog(app, 'plugin:dialog|save', pdf)
  await page.getByTestId('export-success').waitFor({ timeout: 120000 })
  await page.getByTestId('export-success').getByRole('button', { name: 'Close' }).click()
  const text = spawnSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).stdout
  for (const row of [/Ingredient +Amount +Note/, /Flour +500 g +sifted/, /Water +350 g +warm/]) assert.match(text, row)
  assert.match(text, /overnight\. Covered\./)
})

test('a table pasted into the editor is stored as a table', async () => {
  await page.getByTestId('chapter-sidebar').getByText('The Crumb', { exact: true }).click()
  await page.locator('.folivra-editor p', { hasText: 'Morning comes.' }).click()
  await page.keyboard.press('End')
  // As a spreadsheet or a web page puts a 2 × 3 table on the clipboard.
  await page.evaluate(() => {
    const data = new DataTransfer()
    data.setData('text/html', '<meta charset="utf-8"><table><tr><td>Month</td><td>Sown</td></tr><tr><td>March</td><td>Peas</td></tr><tr><td>April</td><td>Beans</td></tr></table>')
    data.setData('text/plain', 'Month\tSown\nMarch\tPeas\nApril\tBeans')
    document.querySelector('.folivra-editor').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
  })
  await until(async () => (await page.locator('.folivra-editor table tr').count()) === 3, { what: 'the pasted table' })
  await save()
  assert.match(
    storedChapter('The Crumb'),
    /<table><tbody><tr><td><p>Month<\/p><\/td><td><p>Sown<\/p><\/td><\/tr><tr><td><p>March<\/p><\/td><td><p>Peas<\/p><\/td><\/tr><tr><td><p>April<\/p><\/td><td><p>Beans<\/p><\/td><\/tr><\/tbody><\/table>/,
  )
  await shot('2-pasted')
  assert.deepEqual(session.pageErrors, [])
})
