// End to end: manuscripts made to exhaust the page, imported in headless Chromium against
// `folivra --serve --test-control`. Each is refused in the import's worker with the limit it
// passed, or reviewed in a list that makes only the rows in view, and the page keeps answering.
// For each case the test prints the longest the page went without answering, the longest task
// of its own, and the peak memory of the page's process beside what it held as the case began
// (what earlier cases left is not yet returned); it asserts what holds on any machine: the
// outcome, that the page answers at the end, and that the memory stays under 1 GB.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { endSession, startSession } from './harness.mjs'
import { manuscriptDocx, minimalDocx, paragraph, pictureDocx } from '../src/testing/docxFixtures.mjs'

const MB = 1024 * 1024
const GB = 1024 * MB
let session, page, home

before(async () => {
  session = await startSession()
  ;({ page, home } = session)
})

after(() => endSession(session))

// The resident memory of the renderer processes of this session's browser (the page and its
// workers live in one), read from /proc: the largest of them, in bytes.
function rendererBytes() {
  let largest = 0
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8')
      if (!cmdline.includes('--type=renderer') || !cmdline.includes(home)) continue
      const rss = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))
      if (rss) largest = Math.max(largest, Number(rss[1]) * 1024)
    } catch {
      // the process ended meanwhile
    }
  }
  return largest
}

// A pseudo-random word source, the same in every run: words of random letters, which compress
// far less than prose, so that a package of tens of megabytes is quick to make.
function words(seed) {
  let x = seed | 1
  const next = () => {
    x ^= x << 13
    x ^= x >>> 17
    x ^= x << 5
    return x >>> 0
  }
  return (count) => {
    const out = []
    for (let i = 0; i < count; i++) {
      let w = ''
      for (let n = 2 + (next() % 8); n > 0; n--) w += String.fromCharCode(97 + (next() % 26))
      out.push(w)
    }
    return out.join(' ')
  }
}

async function writeDocx(name, body) {
  const file = path.join(home, 'Documents', name)
  fs.writeFileSync(file, await minimalDocx({ body }))
  return file
}

// Runs one import while the page's answering is watched and its memory sampled, until
// `settled` is seen; gives the figures. The longest stall is the longest gap between the ticks
// of a 10 ms timer: the page's own work and a busy machine's scheduling both lengthen it. The
// longest task is the longest piece of the page's own work (the browser reports those over
// 50 ms, 0 when there was none), which tells the two apart.
async function watchedImport(file, settled) {
  await page.evaluate(() => {
    const w = { last: performance.now(), longest: 0, longestTask: 0 }
    w.timer = setInterval(() => {
      const now = performance.now()
      w.longest = Math.max(w.longest, now - w.last)
      w.last = now
    }, 10)
    w.tasks = new PerformanceObserver((list) => {
      for (const task of list.getEntries()) w.longestTask = Math.max(w.longestTask, task.duration)
    })
    w.tasks.observe({ type: 'longtask' })
    window.__watch = w
  })
  const atStart = rendererBytes()
  let peak = atStart
  const sampler = setInterval(() => (peak = Math.max(peak, rendererBytes())), 100)
  const began = Date.now()
  try {
    await page.getByTestId('import-picker').setInputFiles(file)
    await settled()
  } finally {
    clearInterval(sampler)
  }
  peak = Math.max(peak, rendererBytes())
  const { longest, longestTask } = await page.evaluate(() => {
    const w = window.__watch
    clearInterval(w.timer)
    for (const task of w.tasks.takeRecords()) w.longestTask = Math.max(w.longestTask, task.duration)
    w.tasks.disconnect()
    return { longest: w.longest, longestTask: w.longestTask }
  })
  return {
    seconds: (Date.now() - began) / 1000,
    longestStallMs: Math.round(longest),
    longestTaskMs: Math.round(longestTask),
    peakMB: Math.round(peak / MB),
    startMB: Math.round(atStart / MB),
  }
}

function report(what, file, figures, { boundMemory = true } = {}) {
  const size = fs.statSync(file).size
  console.log(
    `[large import] ${what}: ${(size / MB).toFixed(2)} MB file, ${figures.seconds.toFixed(1)} s, ` +
      `longest stall ${figures.longestStallMs} ms (longest task ${figures.longestTaskMs} ms), renderer peak ${figures.peakMB} MB (${figures.startMB} MB as the import began)`,
  )
  if (boundMemory) assert.ok(figures.peakMB * MB < GB, `renderer peak ${figures.peakMB} MB`)
}

async function refusedWith(message) {
  await page.getByText(message).waitFor({ timeout: 60000 })
  await page.getByTestId('import-drop-zone').waitFor()
}

test('the import screen opens', async () => {
  await page.keyboard.press('Control+i')
  await page.getByTestId('import-drop-zone').waitFor()
  // What the machine itself costs the page: its longest stall while nothing happens.
  const idle = await page.evaluate(
    () =>
      new Promise((resolve) => {
        let last = performance.now()
        let longest = 0
        const timer = setInterval(() => {
          const now = performance.now()
          longest = Math.max(longest, now - last)
          last = now
        }, 10)
        setTimeout(() => {
          clearInterval(timer)
          resolve(Math.round(longest))
        }, 3000)
      }),
  )
  console.log(`[large import] the idle page: longest stall ${idle} ms over 3 s`)
})

test('50,000 chapter headings are refused in the worker for the count a book can print', async () => {
  let body = ''
  for (let n = 1; n <= 50000; n++) body += paragraph(`Chapter ${n}`)
  const file = await writeDocx('headings.docx', body)
  const figures = await watchedImport(file, () =>
    refusedWith('This file could not be imported: it holds more than 10,000 chapters, more than a book can print.'),
  )
  report('50,000 chapter headings', file, figures)
})

test('a chapter longer than a chapter can print is refused in the worker', async () => {
  const text = words(7)
  let body = paragraph('Chapter 1') + paragraph(text(200))
  // Some 5 MiB of text in the second chapter.
  body += paragraph('Chapter 2')
  while (body.length < 5.5 * MB) body += paragraph(text(400))
  const file = await writeDocx('long-chapter.docx', body)
  const figures = await watchedImport(file, () =>
    refusedWith(
      'This file could not be imported: one of its chapters holds more than 4 MiB of text, more than a chapter can print. Split it into shorter chapters first.',
    ),
  )
  report('a chapter of 5 MiB', file, figures)
})

test('a 4 MB picture placed 2,000 times is refused in the worker for the size of its data URLs', async () => {
  const file = path.join(home, 'Documents', 'one-picture.docx')
  fs.writeFileSync(file, await pictureDocx({ pictureBytes: 4 * MB, places: 2000, noise: true }))
  const figures = await watchedImport(file, () =>
    refusedWith('This file could not be imported: its pictures, at every place the text shows them, come to more than 256 MiB.'),
  )
  report('a 4 MB picture placed 2,000 times', file, figures)
})

// 31 MB on disk of text that compresses as prose does unpacks past the bound of a Word
// package's text: refused while unpacking, in the worker.
for (const [what, chapters] of [
  ['31 MB of chapters', true],
  ['31 MB of paragraphs', false],
]) {
  test(`${what} are refused in the worker`, async () => {
    const text = words(what.length)
    const parts = []
    let bytes = 0
    for (let n = 1; bytes < 56 * MB; n++) {
      const part = (chapters && n % 40 === 1 ? paragraph(`Chapter ${Math.ceil(n / 40)}`) : '') + paragraph(text(60))
      parts.push(part)
      bytes += part.length
    }
    const file = await writeDocx(`${chapters ? 'chapters' : 'paragraphs'}-31mb.docx`, parts.join(''))
    assert.ok(fs.statSync(file).size > 25 * MB, `${fs.statSync(file).size} bytes`)
    const figures = await watchedImport(file, () => refusedWith('This file could not be imported: its text unpacks to more than 32.0 MB.'))
    report(what, file, figures)
  })
}

// Some 956,000 words of a word processor's markup, just inside the bound of a package's text, with
// photographs that make the package 31 MB: under a few chapter headings, and under many. Only the
// figures are printed: what such a manuscript costs the page is measured, not bounded, here.
for (const [what, chapters] of [
  ['956,049 words in 3 chapters', 3],
  ['956,049 words under 2,000 chapter headings', 2000],
]) {
  test(`${what}, in a 31 MB package, are reviewed`, async () => {
    const file = path.join(home, 'Documents', `manuscript-${chapters}.docx`)
    fs.writeFileSync(file, await manuscriptDocx({ words: 956049, chapters, pictures: 22, pictureBytes: 1200000 }))
    const figures = await watchedImport(file, () => page.getByTestId('import-review').waitFor({ timeout: 300000 }))
    report(what, file, figures, { boundMemory: false })
    assert.match(await page.getByTestId('import-summary').innerText(), new RegExp(`^${chapters} sections detected`))
    // Cancel leaves the import screen; the next case opens it again.
    await page.getByRole('button', { name: 'Cancel' }).click()
    await page.keyboard.press('Control+i')
    await page.getByTestId('import-drop-zone').waitFor()
  })
}

test('thousands of chapters within the limits are reviewed in a list of the rows in view', async () => {
  const text = words(3)
  let body = ''
  for (let n = 1; n <= 3000; n++) body += paragraph(`Chapter ${n}`) + paragraph(text(120))
  const file = await writeDocx('three-thousand.docx', body)
  const figures = await watchedImport(file, () => page.getByTestId('import-review').waitFor({ timeout: 60000 }))
  report('3,000 chapters reviewed', file, figures)
  assert.match(await page.getByTestId('import-summary').innerText(), /^3000 sections detected/)
  const made = await page.getByTestId('import-row').count()
  assert.ok(made > 0 && made < 60, `${made} rows made`)
  // The list scrolls to its end, where the last chapters are made.
  await page.getByTestId('import-table').evaluate((t) => t.scrollTo(0, t.scrollHeight))
  await page.getByTestId('import-row-number').filter({ hasText: 'Chapter 3000' }).waitFor()
  await page.getByRole('button', { name: 'Cancel' }).click()
})
