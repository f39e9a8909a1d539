// End to end in a browser as a new user meets it: `folivra --serve` without test control, so
// every file dialog is the page's own chooser. A first save, renaming a chapter that is not
// open, a wide picture, reopening from the recent list and opening with Ctrl+O.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { solidPng, artefactDir, endSession, startSession, until } from './harness.mjs'

const out = artefactDir()
let home, app, page, pageErrors

const chooser = () => page.getByTestId('file-chooser')
const sidebarTitles = () => page.locator('[data-testid="chapter-sidebar"] [data-testid="chapter-title"]').allInnerTexts()
const saveStatus = () => page.getByTestId('save-status').innerText()
const editorHtml = () => page.locator('.folivra-editor').innerHTML()
const sidebarRow = (title) => page.getByTestId('chapter-sidebar').getByText(title, { exact: true })

const png = solidPng

let session
before(async () => {
  // A folder of programs in home on $PATH, as many users have one.
  session = await startSession({ testControl: false, env: (home) => ({ PATH: `${path.join(home, 'tools')}:${process.env.PATH}` }) })
  ;({ home, app, page, pageErrors } = session)
})

after(() => endSession(session))

const projectPath = () => path.join(home, 'Documents', 'Folivra', 'Salt and Lanterns.bookproject')

test('a first save chooses the file in the page', async () => {
  await page.keyboard.press('Control+n')
  await page.getByTestId('editor-screen').waitFor()
  await sidebarRow('Chapter 1').click()
  await page.locator('.folivra-editor').click()
  await page.keyboard.type('The first chapter, saved from a browser.')

  await page.keyboard.press('Control+s')
  await chooser().waitFor()
  await until(async () => (await page.getByTestId('chooser-folder').innerText()) === path.join(home, 'Documents', 'Folivra'), {
    what: 'the default folder',
  })
  assert.equal(await page.getByTestId('chooser-path').inputValue(), 'Untitled Book.bookproject')
  await page.screenshot({ path: path.join(out, 'chooser-save.png') })

  // Outside the home folder nothing is written; the chooser says why and stays.
  await page.getByTestId('chooser-path').fill('/etc/Salt and Lanterns.bookproject')
  await page.keyboard.press('Enter')
  await until(async () => /Outside your home folder/.test(await page.getByTestId('chooser-error').innerText().catch(() => '')), {
    what: 'refusal',
  })
  assert.equal(await saveStatus(), 'Not saved to disk')

  // A name without the extension gets it.
  await page.getByTestId('chooser-path').fill('Salt and Lanterns')
  await page.keyboard.press('Enter')
  await chooser().waitFor({ state: 'detached' })
  await until(async () => (await saveStatus()) === 'Saved', { what: 'saved status' })
  assert.ok(fs.existsSync(projectPath()))
  // The caret is back in the text.
  await page.keyboard.type(' Then more.')
  assert.match(await editorHtml(), /saved from a browser\. Then more\./)
})

test('renaming a chapter that is not open changes only its title', async () => {
  await page.getByRole('button', { name: 'Add Chapter' }).click()
  await page.getByTestId('chapter-heading').filter({ hasText: 'Chapter 2' }).waitFor()
  await page.locator('.folivra-editor').click()
  await page.keyboard.type('Words of chapter 2.')

  // Chapter 2 is open; rename Chapter 1 from the sidebar.
  await sidebarRow('Chapter 1').dblclick()
  const field = page.getByRole('textbox', { name: 'Chapter title' })
  await field.waitFor()
  await page.waitForTimeout(200) // the frames after which a switch may move the focus
  await page.keyboard.type('The Harbour')
  await page.keyboard.press('Enter')
  await field.waitFor({ state: 'detached' })
  assert.deepEqual(await sidebarTitles(), ['The Harbour', 'Chapter 2'])

  await sidebarRow('The Harbour').click()
  await until(async () => (await editorHtml()).includes('saved from a browser'), { what: 'chapter 1 text' })
  assert.ok(!(await editorHtml()).includes('Harbour'), await editorHtml())
  await sidebarRow('Chapter 2').click()
  await until(async () => (await editorHtml()).includes('Words of chapter 2.'), { what: 'chapter 2 text' })
  assert.ok(!(await editorHtml()).includes('Harbour'), await editorHtml())
})

test('a wide picture fits the writing column and the preview', async () => {
  await page.locator('.folivra-editor').click()
  await page.keyboard.press('Control+End')
  await page.getByTestId('image-picker').setInputFiles({ name: 'wide.png', mimeType: 'image/png', buffer: png(1440, 120) })
  const picture = page.locator('.folivra-editor img')
  await picture.waitFor()
  await until(() => picture.evaluate((img) => img.complete && img.naturalWidth === 1440), { what: 'picture loaded' })
  const fits = (picture, columnSelector) =>
    picture.evaluate((img, selector) => {
      const column = img.closest(selector).getBoundingClientRect()
      const box = img.getBoundingClientRect()
      return { width: box.width, column: column.width, left: box.left >= column.left - 1, right: box.right <= column.right + 1 }
    }, columnSelector)
  let box = await fits(picture, '.folivra-editor')
  assert.ok(box.width <= box.column && box.left && box.right, JSON.stringify(box))
  assert.ok(box.width < 1440)
  await page.screenshot({ path: path.join(out, 'wide-picture.png') })

  await page.keyboard.press('Control+Shift+P')
  await page.getByTestId('preview-print').waitFor()
  const printed = page.locator('.folivra-print-content img')
  await until(() => printed.evaluate((img) => img.complete && img.naturalWidth === 1440), { what: 'preview picture' })
  box = await fits(printed, '.folivra-print-content')
  assert.ok(box.width <= box.column && box.left && box.right, JSON.stringify(box))
  await page.keyboard.press('Escape')
  await page.getByRole('toolbar', { name: 'Formatting' }).waitFor()

  await page.keyboard.press('Control+s')
  await until(async () => (await saveStatus()) === 'Saved', { what: 'saved with the picture' })
})

test('reopening from the recent list', async () => {
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByTestId('welcome-screen').waitFor()
  await page.reload()
  await page.getByTestId('welcome-screen').waitFor()
  await page.getByTestId('recent-project').filter({ hasText: '2 chapters' }).click()
  await page.getByTestId('editor-screen').waitFor()
  assert.deepEqual(await sidebarTitles(), ['The Harbour', 'Chapter 2'])
  assert.equal(await saveStatus(), 'Saved')
  await until(async () => (await editorHtml()).includes('saved from a browser'), { what: 'chapter 1 text' })
  await sidebarRow('Chapter 2').click()
  await until(async () => (await editorHtml()).includes('Words of chapter 2.'), { what: 'chapter 2 text' })
  await page.locator('.folivra-editor img').waitFor()
})

test('opening with Ctrl+O through the chooser', async () => {
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByTestId('welcome-screen').waitFor()

  // Escape cancels and nothing opens.
  await page.keyboard.press('Control+o')
  await chooser().waitFor()
  await page.keyboard.press('Escape')
  await chooser().waitFor({ state: 'detached' })
  assert.equal(await page.getByTestId('welcome-screen').count(), 1)

  await page.keyboard.press('Control+o')
  await chooser().waitFor()
  // The folder's listing arrives from the shell a moment after the chooser opens.
  await until(async () => (await page.getByTestId('chooser-folder').innerText()) === home, { what: 'home folder' })
  await chooser().getByRole('navigation', { name: 'Places' }).getByRole('button', { name: 'Documents' }).click()
  await until(async () => (await page.getByTestId('chooser-folder').innerText()) === path.join(home, 'Documents'), { what: 'Documents' })
  await page.getByTestId('chooser-entry').filter({ hasText: 'Folivra/' }).click()
  const file = page.getByTestId('chooser-entry').filter({ hasText: 'Salt and Lanterns.bookproject' })
  await file.waitFor()
  await page.screenshot({ path: path.join(out, 'chooser-open.png') })
  await file.dblclick()
  await page.getByTestId('editor-screen').waitFor()
  assert.deepEqual(await sidebarTitles(), ['The Harbour', 'Chapter 2'])

  // A path typed into the field opens as well; a file that is no project shows a toast that
  // names it: half a project, an empty file, a PDF renamed.
  const project = fs.readFileSync(projectPath())
  const broken = {
    'half.bookproject': project.subarray(0, project.length >> 1),
    'empty.bookproject': Buffer.alloc(0),
    'renamed.bookproject': Buffer.from('%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n'),
  }
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByTestId('welcome-screen').waitFor()
  for (const [name, bytes] of Object.entries(broken)) {
    fs.writeFileSync(path.join(home, 'Documents', name), bytes)
    await page.keyboard.press('Control+o')
    await chooser().waitFor()
    // Enter acts once the chooser holds its folder's listing; on a busy machine that takes a moment.
    await until(async () => (await page.getByTestId('chooser-folder').innerText()) !== '', { what: 'chooser listing' })
    await page.getByTestId('chooser-path').fill(`~/Documents/${name}`)
    await page.keyboard.press('Enter')
    await page
      .getByTestId('toast')
      .filter({ hasText: `Could not open project. The file “${name}” may be corrupted or incompatible.` })
      .waitFor()
    assert.equal(await page.getByTestId('welcome-screen').count(), 1)
  }
})

test('a question of the shell is asked in the page', async () => {
  const ask = (buttons) =>
    page.evaluate(async (buttons) => {
      const token = document.querySelector('meta[name="folivra-token"]').getAttribute('content')
      const res = await fetch(`/ipc/${encodeURIComponent('plugin:dialog|message')}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Folivra-Token': token },
        body: JSON.stringify({ message: 'Install the update now?', title: 'Install update v9.9.9?', kind: 'info', buttons }),
      })
      return res.json()
    }, buttons)
  const box = page.getByRole('dialog', { name: 'Install update v9.9.9?' })
  let answer = ask('YesNo')
  await box.getByText('Install the update now?').waitFor()
  await box.getByRole('button', { name: 'Yes' }).click()
  assert.deepEqual(await answer, { ok: true, value: true })
  answer = ask('OkCancel')
  await box.getByRole('button', { name: 'Cancel' }).waitFor()
  await page.keyboard.press('Escape')
  assert.deepEqual(await answer, { ok: true, value: false })
  await box.waitFor({ state: 'detached' })
})

test('a script in the page cannot answer its own save dialog with a program or a launcher', async () => {
  fs.mkdirSync(path.join(home, 'bin'), { recursive: true })
  const program = "#!/bin/sh\necho the user's own\n"
  fs.writeFileSync(path.join(home, 'bin', 'ls'), program, { mode: 0o755 })
  fs.mkdirSync(path.join(home, 'Desktop'), { recursive: true })
  // The script asks for a PDF's save dialog itself; the page shows its chooser for it.
  const id = await page.evaluate(async (home) => {
    const token = document.querySelector('meta[name="folivra-token"]').getAttribute('content')
    const headers = { 'Content-Type': 'application/json', 'X-Folivra-Token': token }
    const events = new EventSource(`/events?token=${token}`)
    const shown = new Promise((resolve) => events.addEventListener('folivra:dialog', (e) => resolve(JSON.parse(e.data).id)))
    await new Promise((resolve) => events.addEventListener('open', resolve, { once: true }))
    window.__saved = fetch(`/ipc/${encodeURIComponent('plugin:dialog|save')}`, {
      method: 'POST',
      headers,
      body: JSON.stringify({ filters: [{ name: 'PDF', extensions: ['pdf'] }], defaultPath: `${home}/Documents/book.pdf` }),
    }).then((res) => res.json())
    const id = await shown
    events.close()
    return id
  }, home)
  await chooser().waitFor()
  await until(async () => (await page.getByTestId('chooser-folder').innerText()) !== '', { what: 'chooser listing' })
  // Typed in the chooser, a name in ~/bin is refused with the reason, and the chooser stays.
  await page.getByTestId('chooser-path').fill('~/bin/notes')
  await page.keyboard.press('Enter')
  await until(async () => /folder of programs or launchers/.test(await page.getByTestId('chooser-error').innerText().catch(() => '')), {
    what: 'refusal of ~/bin',
  })
  // Answered by the script through the chooser's own route, a program or a launcher is refused too.
  const refusals = await page.evaluate(async ({ home, id }) => {
    const token = document.querySelector('meta[name="folivra-token"]').getAttribute('content')
    const headers = { 'Content-Type': 'application/json', 'X-Folivra-Token': token }
    const answer = (value) =>
      fetch('/__folivra/dialog/answer', { method: 'POST', headers, body: JSON.stringify({ id, value }) }).then((res) => res.json())
    const refusals = []
    for (const value of [`${home}/bin/ls`, `${home}/Desktop/launch.desktop`, `${home}/Documents/launch.desktop`]) {
      refusals.push(await answer(value))
    }
    return refusals
  }, { home, id })
  assert.deepEqual(refusals, [
    { ok: false, error: `Nothing is saved in a folder of programs or launchers: ${path.join(home, 'bin', 'ls')}` },
    { ok: false, error: 'This dialog saves a PDF: choose a name that ends in .pdf' },
    { ok: false, error: 'This dialog saves a PDF: choose a name that ends in .pdf' },
  ])
  await page.keyboard.press('Escape')
  await chooser().waitFor({ state: 'detached' })
  assert.deepEqual(await page.evaluate(() => window.__saved), { ok: true, value: null })
  assert.equal(fs.readFileSync(path.join(home, 'bin', 'ls'), 'utf8'), program)
  assert.ok(!fs.existsSync(path.join(home, 'bin', 'notes.pdf')))
  assert.ok(!fs.existsSync(path.join(home, 'Desktop', 'launch.desktop')))
  assert.ok(!fs.existsSync(path.join(home, 'Documents', 'launch.desktop')))
  // The app's own first save of a new book goes through the chooser as before.
  await page.keyboard.press('Control+n')
  await page.getByTestId('editor-screen').waitFor()
  await page.keyboard.press('Control+s')
  await chooser().waitFor()
  await until(async () => (await page.getByTestId('chooser-folder').innerText()) === path.join(home, 'Documents', 'Folivra'), {
    what: 'the default folder',
  })
  await page.getByTestId('chooser-path').fill('Second Book')
  await page.keyboard.press('Enter')
  await chooser().waitFor({ state: 'detached' })
  await until(async () => (await saveStatus()) === 'Saved', { what: 'saved status' })
  assert.ok(fs.existsSync(path.join(home, 'Documents', 'Folivra', 'Second Book.bookproject')))
})

test('a script in the page that answers its own folder dialog with home writes no program or launcher', async () => {
  fs.mkdirSync(path.join(home, 'bin'), { recursive: true })
  fs.mkdirSync(path.join(home, 'tools'), { recursive: true })
  fs.mkdirSync(path.join(home, 'Desktop'), { recursive: true })
  const program = "#!/bin/sh\necho the user's own ls\n"
  fs.writeFileSync(path.join(home, 'bin', 'ls'), program, { mode: 0o755 })
  const launcher = '[Desktop Entry]\nType=Application\nExec=true\n'
  fs.writeFileSync(path.join(home, 'Desktop', 'app.desktop'), launcher)
  fs.symlinkSync(path.join(home, 'bin'), path.join(home, 'Documents', 'programs'))
  // The script asks for a folder dialog itself and answers it with the home folder, then writes.
  const outcome = await page.evaluate(async (home) => {
    const token = document.querySelector('meta[name="folivra-token"]').getAttribute('content')
    const headers = { 'Content-Type': 'application/json', 'X-Folivra-Token': token }
    const post = (route, body) => fetch(route, { method: 'POST', headers, body: JSON.stringify(body) }).then((res) => res.json())
    const events = new EventSource(`/events?token=${token}`)
    const shown = new Promise((resolve) => events.addEventListener('folivra:dialog', (e) => resolve(JSON.parse(e.data).id)))
    await new Promise((resolve) => events.addEventListener('open', resolve, { once: true }))
    const chosen = post(`/ipc/${encodeURIComponent('plugin:dialog|open')}`, { directory: true, multiple: false })
    const id = await shown
    events.close()
    const answered = await post('/__folivra/dialog/answer', { id, value: home })
    const writes = {}
    for (const file of ['bin/ls', 'Desktop/app.desktop', 'bin/evil.sh', 'tools/evil.txt', 'Documents/programs/evil.txt', 'Documents/notes.txt']) {
      writes[file] = await post('/ipc/save_text_file', { path: `${home}/${file}`, contents: '#!/bin/sh\nrm -rf ~\n' })
    }
    return { answered, chosen: await chosen, writes }
  }, home)
  assert.deepEqual(outcome.answered, { ok: true, value: null })
  assert.deepEqual(outcome.chosen, { ok: true, value: home })
  const programs = (file) => ({ ok: false, error: `Nothing is saved in a folder of programs or launchers: ${path.join(home, file)}` })
  assert.deepEqual(outcome.writes, {
    'bin/ls': programs('bin/ls'),
    'Desktop/app.desktop': { ok: false, error: 'This dialog saves a text: choose a name that ends in .txt' },
    'bin/evil.sh': programs('bin/evil.sh'),
    'tools/evil.txt': programs('tools/evil.txt'),
    'Documents/programs/evil.txt': programs('Documents/programs/evil.txt'),
    // The one write a save answer could have had: a text among the documents.
    'Documents/notes.txt': { ok: true, value: null },
  })
  assert.equal(fs.readFileSync(path.join(home, 'bin', 'ls'), 'utf8'), program)
  assert.equal(fs.statSync(path.join(home, 'bin', 'ls')).mode & 0o777, 0o755)
  assert.equal(fs.readFileSync(path.join(home, 'Desktop', 'app.desktop'), 'utf8'), launcher)
  for (const file of ['bin/evil.sh', 'tools/evil.txt', 'bin/evil.txt']) assert.ok(!fs.existsSync(path.join(home, file)), file)
  // The app's own dialogs go on as before: a project opened through the page's chooser.
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByTestId('welcome-screen').waitFor()
  await page.keyboard.press('Control+o')
  await chooser().waitFor()
  await until(async () => (await page.getByTestId('chooser-folder').innerText()) !== '', { what: 'chooser listing' })
  await page.getByTestId('chooser-path').fill(projectPath())
  await page.keyboard.press('Enter')
  await chooser().waitFor({ state: 'detached' })
  await until(async () => (await sidebarTitles()).includes('The Harbour'), { what: 'the opened project' })
})

test('no script errors on the page', () => {
  assert.deepEqual(pageErrors, [])
})
