// End to end: the real application (`folivra --serve --test-control`) with the built user
// interface, driven in headless Chromium. One author's session from a new book to closing.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { answerDialog as answerDialogOf, artefactDir, endSession, startSession, until } from './harness.mjs'

const out = artefactDir()
let home, app, page, pageErrors

const sidebarTitles = () => page.locator('[data-testid="chapter-sidebar"] [data-testid="chapter-title"]').allInnerTexts()
const saveStatus = () => page.getByTestId('save-status').innerText()
const editorHtml = () => page.locator('.folivra-editor').innerHTML()
const chapterIds = () => page.locator('[data-chapter-id]').evaluateAll((rows) => rows.map((r) => r.dataset.chapterId))

const answerDialog = (command, value) => answerDialogOf(app, command, value)

async function openEditorOn(title) {
  await page.getByTestId('chapter-sidebar').getByText(title, { exact: true }).click()
  await page.locator('.folivra-editor').click()
  await page.keyboard.press('Control+End')
}

let session
before(async () => {
  session = await startSession()
  ;({ home, app, page, pageErrors } = session)
})

after(() => endSession(session))

test('welcome screen', async () => {
  await page.getByText('Your manuscript becomes a book here.').waitFor()
  await page.getByText('Version 0.5.3 · Made for authors, by an author').waitFor()
  await page.getByText('No recent projects yet. Import a manuscript or create a new project to get started.').waitFor()
  await page.waitForTimeout(900) // the entrance animation
  await page.screenshot({ path: path.join(out, 'welcome.png') })
  assert.equal((await app.control('GET', '/test/state')).title, 'Folivra')
})

test('a new book with formatted text and three chapters in a new order', async () => {
  await page.keyboard.press('Control+n')
  await page.getByTestId('editor-screen').waitFor()
  await until(async () => (await app.control('GET', '/test/state')).title === 'Folivra — Untitled Book', { what: 'window title' })
  assert.equal(await saveStatus(), 'Not saved to disk')
  assert.equal(await page.getByText('Version history').count(), 0)

  await openEditorOn('Chapter 1')
  await page.keyboard.type('The first chapter has ')
  await page.keyboard.press('Control+b')
  await page.keyboard.type('bold words')
  await page.keyboard.press('Control+b')
  await page.keyboard.type(' and ')
  await page.keyboard.press('Control+i')
  await page.keyboard.type('italic ones')
  await page.keyboard.press('Control+i')
  await page.keyboard.type('.')
  await page.keyboard.press('Control+Shift+8')
  await page.keyboard.type('After the break.')
  const html = await editorHtml()
  assert.match(html, /<strong>bold words<\/strong>/)
  assert.match(html, /<em>italic ones<\/em>/)
  assert.match(html, /class="scene-break"/)

  for (const n of [2, 3]) {
    await page.getByRole('button', { name: 'Add Chapter' }).click()
    await page.getByTestId('chapter-heading').filter({ hasText: `Chapter ${n}` }).waitFor()
    await page.locator('.folivra-editor').click()
    await page.keyboard.type(`Words of chapter ${n}.`)
  }
  assert.deepEqual(await sidebarTitles(), ['Chapter 1', 'Chapter 2', 'Chapter 3'])
  const [first, second, third] = await chapterIds()

  // Drag the third chapter by its handle onto the first: the chapters move, and the untitled
  // ones are known by the numbers their new places give them.
  const handle = page.locator('[data-chapter-id]').filter({ hasText: 'Chapter 3' }).getByTestId('drag-handle')
  const target = page.locator('[data-chapter-id]').filter({ hasText: 'Chapter 1' })
  const from = await handle.boundingBox()
  const to = await target.boundingBox()
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2)
  await page.mouse.down()
  await page.mouse.move(from.x + from.width / 2, from.y - 10, { steps: 4 })
  await page.mouse.move(from.x + from.width / 2, to.y + to.height / 2 - 4, { steps: 12 })
  await page.mouse.up()
  await until(async () => (await chapterIds())[0] === third, { what: 'reordered sidebar' })
  assert.deepEqual(await chapterIds(), [third, first, second])
  assert.deepEqual(await sidebarTitles(), ['Chapter 1', 'Chapter 2', 'Chapter 3'])
  await openEditorOn('Chapter 1')
  assert.match(await editorHtml(), /Words of chapter 3\./)
})

let projectPath

test('Ctrl+S saves to the chosen file', async () => {
  projectPath = path.join(home, 'Documents', 'Salt and Lanterns.bookproject')
  await page.keyboard.press('Control+s')
  const dialog = await answerDialog('plugin:dialog|save', projectPath)
  assert.deepEqual(dialog.args.filters, [{ name: 'Folivra Project', extensions: ['bookproject'] }])
  assert.equal(dialog.args.defaultPath, path.join(home, 'Documents', 'Folivra', 'Untitled Book.bookproject'))
  await until(async () => (await saveStatus()) === 'Saved', { what: 'saved status' })
  assert.ok(fs.existsSync(projectPath))
  await page.getByText('Version history').waitFor()
  await page.getByTestId('chapter-sidebar').getByText('Chapter 2', { exact: true }).click()
  await page.locator('.folivra-editor strong').waitFor()
  await page.screenshot({ path: path.join(out, 'editor.png') })

  // A second state of the book, saved without a dialog and snapshotted.
  await openEditorOn('Chapter 3')
  await page.keyboard.type(' Added later.')
  assert.equal(await saveStatus(), 'Editing…')
  await page.keyboard.press('Control+s')
  await until(async () => (await saveStatus()) === 'Saved', { what: 'second save' })
  const dialogs = await app.control('GET', '/test/dialogs')
  assert.equal(dialogs.filter((d) => d.command === 'plugin:dialog|save').length, 1)
})

test('reopening the file shows the same chapters', async () => {
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByTestId('welcome-screen').waitFor()
  await page.getByTestId('recent-project').filter({ hasText: '3 chapters · 0.0k words · Classic theme' }).waitFor()
  await page.waitForTimeout(900)
  await page.screenshot({ path: path.join(out, 'welcome-recent.png') })
  // A fresh page: nothing of the book is left in memory.
  await page.reload()
  await page.getByTestId('welcome-screen').waitFor()
  await page.keyboard.press('Control+o')
  await answerDialog('plugin:dialog|open', projectPath)
  await page.getByTestId('editor-screen').waitFor()
  assert.deepEqual(await sidebarTitles(), ['Chapter 1', 'Chapter 2', 'Chapter 3'])
  assert.equal(await saveStatus(), 'Saved')
  await page.getByTestId('chapter-sidebar').getByText('Chapter 2', { exact: true }).click()
  await until(async () => /<strong>bold words<\/strong>/.test(await editorHtml()), { what: 'the first chapter written' })
  await page.getByTestId('chapter-sidebar').getByText('Chapter 3', { exact: true }).click()
  await until(async () => (await editorHtml()).includes('Added later.'), { what: 'the second chapter written' })
})

test('a snapshot from the version history is restored', async () => {
  await page.getByText('Version history').click()
  const rows = page.getByTestId('snapshot-row')
  await until(async () => (await rows.count()) >= 2, { what: 'snapshot rows' })
  await page.screenshot({ path: path.join(out, 'version-history.png') })
  // The list is newest first; the oldest snapshot is the first save, before "Added later."
  await rows.last().click()
  await page.getByText('This replaces your current project. Your current state is backed up first.').waitFor()
  await page.getByRole('button', { name: 'Restore this version' }).click()
  await page.getByText('Project restored. Your previous state was backed up first.').waitFor()
  assert.equal(await page.getByRole('dialog', { name: 'Version history' }).count(), 0)
  await page.getByTestId('chapter-sidebar').getByText('Chapter 3', { exact: true }).click()
  await until(async () => {
    const html = await editorHtml()
    return html.includes('Words of chapter 2.') && !html.includes('Added later.')
  }, { what: 'restored chapter 2' })
  assert.equal(await saveStatus(), 'Saved')
})

test('writing mode, outline and print preview from the keyboard', async () => {
  await page.getByTestId('chapter-sidebar').getByText('Chapter 2', { exact: true }).click()
  await page.keyboard.press('Control+Shift+W')
  await page.getByTestId('writing-rail').waitFor()
  assert.equal(await page.getByRole('toolbar', { name: 'Formatting' }).count(), 0)
  await page.locator('.folivra-editor').click()
  await page.keyboard.press('Control+End')
  await page.keyboard.press('ArrowLeft') // inside the paragraph
  const breaks = await page.locator('.folivra-editor .scene-break').count()
  await page.keyboard.press('Control+Enter')
  assert.equal(await page.locator('.folivra-editor .scene-break').count(), breaks + 1)
  assert.equal(await page.locator('.folivra-editor br:not(.ProseMirror-trailingBreak)').count(), 0)
  await page.screenshot({ path: path.join(out, 'writing-mode.png') })
  await page.keyboard.press('Control+ArrowDown')
  await page.getByTestId('chapter-heading').filter({ hasText: 'Chapter 3' }).waitFor()

  await page.keyboard.press('Control+Shift+O')
  await page.getByRole('dialog', { name: 'Book Outline' }).getByText('3 chapters', { exact: false }).waitFor()
  await page.keyboard.press('Escape')
  await page.getByTestId('outline-dialog').waitFor({ state: 'detached' })
  assert.equal(await page.getByTestId('writing-rail').count(), 1, 'Escape over a dialog keeps writing mode')
  await page.keyboard.press('Escape')
  await page.getByTestId('writing-rail').waitFor({ state: 'detached' })

  await page.keyboard.press('Control+Shift+P')
  await page.getByTestId('preview-print').waitFor()
  await page.keyboard.press('Control+Shift+K')
  await page.getByTestId('preview-kindle').waitFor()
  await page.keyboard.press('Escape')
  await page.getByRole('toolbar', { name: 'Formatting' }).waitFor()
})

test('closing with unsaved changes asks first', async () => {
  await page.locator('.folivra-editor').click()
  await page.keyboard.type(' Unsaved words.')
  assert.equal(await saveStatus(), 'Editing…')

  await app.control('POST', '/test/close-request')
  const question = page.getByRole('dialog', { name: 'Unsaved changes' })
  await question.getByText('Your project has unsaved changes. Would you like to save before leaving?').waitFor()
  await page.screenshot({ path: path.join(out, 'unsaved-changes.png') })
  await question.getByRole('button', { name: 'Cancel' }).click()
  await question.waitFor({ state: 'detached' })
  assert.equal(app.child.exitCode, null)

  await app.control('POST', '/test/close-request')
  await question.getByRole('button', { name: "Don't Save" }).click()
  const { code } = await Promise.race([
    app.exited,
    new Promise((_, reject) => setTimeout(() => reject(new Error('the application did not end')), 10000)),
  ])
  assert.equal(code, 0)
  // Nothing was saved on the way out.
  assert.ok(!fs.readFileSync(projectPath).includes('Unsaved words.'))
})

test('no script errors on the page', () => {
  assert.deepEqual(pageErrors, [])
})
