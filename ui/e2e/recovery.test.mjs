// End to end, when things go wrong around an author's project: a file with a damaged chapter is
// not opened with the chapter missing, and typing survives a browser that is killed or a tab
// that closes on a file another tab saved, across a restart on another port.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { answerDialog, artefactDir, endSession, newTab, projectDocument, restartOnAnotherPort, solidPng, startApp, startSession, until } from './harness.mjs'

let session, home, app, page
const docs = () => path.join(home, 'Documents')
const env = () => ({ ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') })
const invoke = (name, args) => JSON.parse(execFileSync(process.env.FOLIVRA_BIN, ['invoke', name, '-'], { input: JSON.stringify(args), env: env() }).toString())
const chapterText = (file, id) => JSON.parse(invoke('load_project', { path: file })).chapters.find((c) => c.id === id)?.content ?? ''

const saveDocument = (file, title, chapters) => invoke('save_project', { path: file, data: JSON.stringify(projectDocument(title, chapters)), force: true })

// One ZIP entry as the central directory describes it: where its CRC fields and its data are.
function zipEntry(bytes, name) {
  let end = bytes.length - 22
  while (end >= 0 && bytes.readUInt32LE(end) !== 0x06054b50) end--
  const count = bytes.readUInt16LE(end + 10)
  for (let i = 0, at = bytes.readUInt32LE(end + 16); i < count; i++) {
    const size = bytes.readUInt32LE(at + 20)
    const nameLength = bytes.readUInt16LE(at + 28)
    const skip = 46 + nameLength + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32)
    if (bytes.subarray(at + 46, at + 46 + nameLength).toString() === name) {
      const local = bytes.readUInt32LE(at + 42)
      const data = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28)
      return { central: at, local, data, size }
    }
    at += skip
  }
  throw new Error(`no entry ${name}`)
}
// Changes the CRC of an entry in its local header and in the central directory.
function changeCrc(bytes, name) {
  const { central, local } = zipEntry(bytes, name)
  const crc = (bytes.readUInt32LE(central + 16) ^ 0x5a5a5a5a) >>> 0
  bytes.writeUInt32LE(crc, central + 16)
  bytes.writeUInt32LE(crc, local + 14)
}

const status = (p) => p.getByTestId('save-status').innerText()
// The toast's text now, '' while none is shown.
const toastText = (p) => p.getByTestId('toast').innerText({ timeout: 250 }).catch(() => '')
const sidebarTitles = (p) => p.locator('[data-testid="chapter-sidebar"] [data-testid="chapter-title"]').allInnerTexts()
async function openInPage(p, file) {
  await p.getByTestId('welcome-screen').waitFor()
  await p.keyboard.press('Control+o')
  await answerDialog(app, 'plugin:dialog|open', file)
}
const typeAtEnd = async (p, text) => {
  await p.locator('.folivra-editor').click()
  await p.keyboard.press('Control+End')
  await p.keyboard.type(text)
}

// The drafts the back end keeps, as their files hold them.
const draftsDir = () => path.join(home, 'data', 'com.folivra.app', 'drafts')
const draftHolds = (text) => () =>
  fs.existsSync(draftsDir()) && fs.readdirSync(draftsDir()).some((f) => f.endsWith('.draft') && fs.readFileSync(path.join(draftsDir(), f), 'utf8').includes(text))

// The browser goes as in a crash: its main process is killed, nothing of the page runs.
function killBrowser() {
  const profile = `--user-data-dir=${path.join(home, 'profile')}`
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    let args
    try {
      args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')
    } catch {
      continue
    }
    if (args.includes(profile) && !args.some((a) => a.startsWith('--type='))) process.kill(Number(pid), 'SIGKILL')
  }
}

async function restart({ crash = false } = {}) {
  if (crash) killBrowser()
  page = await restartOnAnotherPort(session)
  app = session.app
}

before(async () => {
  session = await startSession()
  ;({ home, app, page } = session)
})

after(() => endSession(session))

test('a project with a damaged chapter is not opened without it, and its file is never replaced', async () => {
  const sound = path.join(docs(), 'Harbour.bookproject')
  const long = 'The tide came in over the grey stones while the lamps went out. '.repeat(80)
  saveDocument(sound, 'Harbour', [
    { id: 'c1', title: 'Morning', content: '<p>First.</p>' },
    { id: 'c2', title: 'The Storm', content: `<p>${long}</p>` },
    { id: 'c3', title: 'Evening', content: '<p>Last.</p>' },
  ])
  const damaged = {
    crc: (bytes) => changeCrc(bytes, 'chapters/c2.json'),
    deflate: (bytes) => {
      const { data, size } = zipEntry(bytes, 'chapters/c2.json')
      bytes[data + Math.floor(size / 2)] ^= 0x10
    },
  }
  for (const [kind, damage] of Object.entries(damaged)) {
    const file = path.join(docs(), `Harbour ${kind}.bookproject`)
    const bytes = fs.readFileSync(sound)
    damage(bytes)
    fs.writeFileSync(file, bytes)
    const original = fs.readFileSync(file)

    // Declined: nothing opens.
    await openInPage(page, file)
    const question = await answerDialog(app, 'plugin:dialog|message', false)
    // Named as the sidebar names it: by its title where its record still came out whole (always
    // under a changed checksum), else by its number; never by its internal id.
    const names = kind === 'crc' ? ['the chapter “The Storm”'] : ['the chapter “The Storm”', 'Chapter 2']
    const named = names.find((n) => question.args.message.includes(`${n[0].toUpperCase()}${n.slice(1)} is damaged in this file`))
    assert.ok(named, `${kind}: ${question.args.message}`)
    await page.getByTestId('welcome-screen').waitFor()

    // Accepted: the rest opens as an unsaved copy that says what it lacks.
    await page.keyboard.press('Control+o')
    await answerDialog(app, 'plugin:dialog|open', file)
    await answerDialog(app, 'plugin:dialog|message', true)
    await until(async () => (await toastText(page)).includes(`without ${named}`), { what: 'what the copy lacks' })
    await page.getByTestId('editor-screen').waitFor()
    assert.deepEqual(await sidebarTitles(page), ['Morning', 'Evening'], kind)
    assert.notEqual(await status(page), 'Saved')

    // Saving it asks for a new name, and refuses the original's.
    await page.keyboard.press('Control+s')
    const asked = await answerDialog(app, 'plugin:dialog|save', file)
    assert.equal(path.basename(asked.args.defaultPath), `Harbour ${kind} (recovered).bookproject`)
    await until(async () => /damaged original/.test(await toastText(page)), { what: 'the refusal' })
    await page.keyboard.press('Control+s')
    const copy = path.join(docs(), `Harbour ${kind} (recovered).bookproject`)
    await answerDialog(app, 'plugin:dialog|save', copy)
    await until(async () => (await status(page)) === 'Saved', { what: 'the copy saved' })
    assert.match(chapterText(copy, 'c3'), /Last\./)
    assert.ok(fs.readFileSync(file).equals(original), `${kind}: the damaged file is byte for byte as it was`)
    await page.getByRole('button', { name: 'FOLIVRA' }).click()
  }
})

test('typing survives a killed browser and is offered, with its time, after a restart on another port', async () => {
  const file = path.join(docs(), 'Lighthouse.bookproject')
  saveDocument(file, 'Lighthouse', [{ id: 'c1', title: 'The Lamp', content: '<p>Start.</p>' }])
  await openInPage(page, file)
  await page.getByTestId('editor-screen').waitFor()
  const typedFrom = Date.now()
  await typeAtEnd(page, ' TYPEDBEFORECRASH')
  // A moment after the pause the back end holds it.
  await until(draftHolds('TYPEDBEFORECRASH'), { timeout: 60000, what: 'the typing kept by the back end' })
  const killedAt = Date.now()
  await restart({ crash: true })

  const offer = page.getByTestId('draft-offer')
  await offer.waitFor()
  const savedAt = Number(await offer.getAttribute('data-saved-at'))
  assert.ok(savedAt >= typedFrom - 1000 && savedAt <= killedAt + 1000, `kept at ${savedAt}, typed from ${typedFrom}`)
  assert.match(await offer.innerText(), /Typing in “Lighthouse” from .+ was never saved.*newer than the file/s)
  await page.getByRole('button', { name: 'Open the Typing' }).click()
  await page.getByTestId('editor-screen').waitFor()
  assert.match(await page.locator('.folivra-editor').innerText(), /TYPEDBEFORECRASH/)
  assert.notEqual(await status(page), 'Saved')
  await page.keyboard.press('Control+s')
  await until(async () => (await status(page)) === 'Saved', { what: 'saved' })
  assert.match(chapterText(file, 'c1'), /TYPEDBEFORECRASH/)
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await page.getByTestId('welcome-screen').waitFor()
})

// A tab types on a file that another tab saved meanwhile, then goes: whether its save reaches
// the back end as it closes or not (the browser killed), the typing ends in a copy beside the
// file, and the next start on another port says where, inside the window.
for (const [how, crash] of [['closes', false], ['is killed with the browser', true]]) {
  test(`typing of a tab that ${how} after another tab saved the file is kept in a copy`, async () => {
    const file = path.join(docs(), `Two Tabs ${crash ? 'killed' : 'closed'}.bookproject`)
    saveDocument(file, 'Two Tabs', [{ id: 'c1', title: 'The Harbour', content: '<p>Start.</p>' }])
    const marker = crash ? 'TYPEDINKILLEDTAB' : 'TYPEDINCLOSEDTAB'
    const tabA = await newTab(session)
    await openInPage(tabA, file)
    await tabA.getByTestId('editor-screen').waitFor()
    await openInPage(page, file)
    await page.getByTestId('editor-screen').waitFor()
    await typeAtEnd(page, ' From tab B.')
    await page.keyboard.press('Control+s')
    await until(async () => (await status(page)) === 'Saved', { what: 'tab B saved' })
    await page.getByRole('button', { name: 'FOLIVRA' }).click()
    await page.getByTestId('welcome-screen').waitFor()

    await typeAtEnd(tabA, ` ${marker}`)
    await until(draftHolds(marker), { timeout: 60000, what: 'the typing kept by the back end' })
    if (!crash) await tabA.close({ runBeforeUnload: false })
    await restart({ crash })
    await page.setViewportSize({ width: 1440, height: 900 })

    const toast = page.getByTestId('toast')
    const { told, box } = await until(async () => {
      const text = await toastText(page)
      const shown = /\.bookproject\s*$/.test(text) && (await toast.boundingBox())
      return shown && { told: text, box: shown }
    }, { timeout: 60000, what: 'where the typing went' })
    const copy = /(\/[^\n]*\.bookproject)\s*$/.exec(told)?.[1]
    assert.ok(copy && fs.existsSync(copy), told)
    assert.equal(path.dirname(copy), docs())
    assert.match(chapterText(copy, 'c1'), new RegExp(marker))
    assert.match(chapterText(file, 'c1'), /From tab B\./)
    assert.doesNotMatch(chapterText(file, 'c1'), new RegExp(marker))
    assert.ok(box.x >= 0 && box.x + box.width <= 1440, `the message stays inside the window: ${JSON.stringify(box)}`)
    await page.screenshot({ path: path.join(artefactDir(), `recovery-copy-${crash ? 'killed' : 'closed'}.png`) })
    assert.equal(await page.getByTestId('draft-offer').count(), 0, 'nothing older than the file is offered')
  })
}

// A tab types in one chapter of three; the file is then renamed, or saved again elsewhere (the
// other chapters edited, a picture replaced, one deleted): after a crash and a restart on
// another port the typing comes back with the whole book as the tab had it.
const picture = (shade) => `data:image/png;base64,${solidPng(4 + shade, 4).toString('base64')}`
// The data URLs of the pictures a loaded document's chapter shows (a load gives them apart).
const picturesShown = (book, index) => {
  const { marker, urls } = book.pictures
  return [...book.chapters[index].content.matchAll(/src="([^"]*)"/g)].map(([, src]) => (src.startsWith(marker) ? urls[src.slice(marker.length)] : src))
}
const bookOfThree = (c1) => [
  { id: 'c1', title: 'Morning', content: c1 },
  { id: 'c2', title: 'The Storm', content: `<p>Rain.</p><img src="${picture(1)}">` },
  { id: 'c3', title: 'Evening', content: '<p>Last.</p>' },
]
for (const [what, change] of [
  ['renamed', (file) => fs.renameSync(file, file.replace(/\.bookproject$/, ' (old).bookproject'))],
  ['saved again elsewhere', (file) => saveDocument(file, 'Moved', [
    { id: 'c2', title: 'The Storm', content: `<p>Rain, elsewhere.</p><img src="${picture(2)}">` },
    { id: 'c3', title: 'Evening', content: '<p>Last, elsewhere.</p>' },
  ])],
]) {
  test(`typing on a file ${what} since comes back with the whole book`, async () => {
    const file = path.join(docs(), `Three ${what}.bookproject`)
    saveDocument(file, 'Three', bookOfThree('<p>First.</p>'))
    await openInPage(page, file)
    await page.getByTestId('editor-screen').waitFor()
    await typeAtEnd(page, ' TYPEDONTHREE')
    await until(draftHolds('TYPEDONTHREE'), { timeout: 60000, what: 'the typing kept by the back end' })
    change(file)
    await restart({ crash: true })

    let book
    if (what === 'renamed') {
      const offer = page.getByTestId('draft-offer')
      await offer.waitFor()
      assert.match(await offer.innerText(), /The file is no longer there\./)
      assert.doesNotMatch(await offer.innerText(), /opens as a copy/)
      await page.getByRole('button', { name: 'Open the Typing' }).click()
      await page.getByTestId('editor-screen').waitFor()
      assert.deepEqual(await sidebarTitles(page), ['Morning', 'The Storm', 'Evening'])
      await page.keyboard.press('Control+s')
      await until(async () => (await status(page)) === 'Saved', { what: 'saved' })
      book = JSON.parse(invoke('load_project', { path: file }))
      await page.getByRole('button', { name: 'FOLIVRA' }).click()
      await page.getByTestId('welcome-screen').waitFor()
    } else {
      const told = await until(async () => /\.bookproject\s*$/.test(await toastText(page)) && (await toastText(page)), {
        timeout: 60000,
        what: 'where the typing went',
      })
      const copy = /(\/[^\n]*\.bookproject)\s*$/.exec(told)?.[1]
      assert.ok(copy && fs.existsSync(copy), told)
      book = JSON.parse(invoke('load_project', { path: copy }))
      assert.equal(await page.getByTestId('draft-offer').count(), 0)
    }
    assert.deepEqual(book.chapters.map((c) => c.title), ['Morning', 'The Storm', 'Evening'])
    assert.match(book.chapters[0].content, /First\. TYPEDONTHREE/)
    assert.deepEqual(picturesShown(book, 1), [picture(1)], 'the picture the tab showed')
    assert.match(book.chapters[2].content, /^<p>Last\.<\/p>$/)
  })
}

// The back end is killed under a tab that goes on typing: the tab says where the typing is kept
// (its own storage), and a start on another port, in the same browser, offers every word.
test('typing after the back end was killed is offered by the next start on another port', async () => {
  const file = path.join(docs(), 'Quay.bookproject')
  saveDocument(file, 'Quay', [{ id: 'c1', title: 'The Quay', content: '<p>Start.</p>' }])
  await openInPage(page, file)
  await page.getByTestId('editor-screen').waitFor()
  const oldPort = new URL(app.base).port
  app.child.kill('SIGKILL')
  await app.exited
  const words = Array.from({ length: 30 }, (_, i) => `word${i + 1}`).join(' ')
  await typeAtEnd(page, ` ${words}`)
  const warning = page.getByTestId('back-end-warning')
  await warning.waitFor({ timeout: 60000 })
  await until(async () => /kept in this browser/.test(await warning.innerText()), { timeout: 60000, what: 'the warning says where the typing is' })
  await page.close({ runBeforeUnload: false })

  session.app = await startApp(home)
  app = session.app
  assert.notEqual(new URL(app.base).port, oldPort)
  page = await newTab(session)
  const offer = page.getByTestId('draft-offer')
  await offer.waitFor({ timeout: 60000 })
  assert.match(await offer.innerText(), /Typing in “Quay”/)
  await page.getByRole('button', { name: 'Open the Typing' }).click()
  await page.getByTestId('editor-screen').waitFor()
  assert.ok((await page.locator('.folivra-editor').innerText()).includes(words), 'all 30 words')
  await page.keyboard.press('Control+s')
  await until(async () => (await status(page)) === 'Saved', { what: 'saved' })
  assert.ok(chapterText(file, 'c1').includes(words))
})

// The project file renamed under unsaved typing, then the tab reloaded: no save on the way out
// makes a file at the old name beside the renamed one; the typing is offered at the next page.
test('typing of a tab reloaded after its file was renamed makes no file at the old name', async () => {
  const file = path.join(docs(), 'Harbour Wall.bookproject')
  const renamed = path.join(docs(), 'Harbour Wall, moved.bookproject')
  saveDocument(file, 'Harbour Wall', [{ id: 'c1', title: 'The Wall', content: '<p>Start.</p>' }])
  await page.getByRole('button', { name: 'FOLIVRA' }).click()
  await openInPage(page, file)
  await page.getByTestId('editor-screen').waitFor()
  await typeAtEnd(page, ' TYPEDBEFORERENAME')
  await until(draftHolds('TYPEDBEFORERENAME'), { timeout: 60000, what: 'the typing kept by the back end' })
  fs.renameSync(file, renamed)
  page.on('dialog', (d) => void d.accept())
  await page.reload()
  const offer = page.getByTestId('draft-offer')
  await offer.waitFor({ timeout: 60000 })
  assert.match(await offer.innerText(), /Typing in “Harbour Wall”/)
  assert.ok(!fs.existsSync(file), 'no file at the old name')
  assert.doesNotMatch(chapterText(renamed, 'c1'), /TYPEDBEFORERENAME/)
  await page.getByRole('button', { name: 'Open the Typing' }).click()
  await page.getByTestId('editor-screen').waitFor()
  assert.match(await page.locator('.folivra-editor').innerText(), /TYPEDBEFORERENAME/)
  assert.ok(!fs.existsSync(file), 'still none at the old name')
})

test('no script errors on the pages', () => {
  assert.deepEqual(session.pageErrors, [])
})
