import { Blob as NodeBlob } from 'node:buffer'
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, afterEach, describe, expect, it, vi } from 'vitest'
import { havePandoc, haveSoffice, officeConvert, pandocToDocx, tempDir } from '../testing/office'
import { ImportRefusal, convertManuscript, isImportableFile } from './convert'
import { checkImportLimits, chapterTooLong, tooManyChapters } from './importLimits'
import { detectChapters, detectManuscript } from './detect'

const dir = tempDir('folivra-import-')
afterAll(() => fs.rmSync(dir, { recursive: true, force: true }))

const blobOf = (bytes: Uint8Array) => new NodeBlob([bytes]) as unknown as Blob
const readDocx = async (file: string) => (await convertManuscript(blobOf(fs.readFileSync(file)))).html

describe('import files', () => {
  it.each([
    ['Draft.DOCX', true],
    ['docx', true],
    ['book.v2.docx', true],
    ['notes.txt', false],
    ['book.epub', false],
    ['book.docx.txt', false],
  ])('%s importable: %s', (name, ok) => expect(isImportableFile(name)).toBe(ok))

  it('refuses damaged and foreign files', async () => {
    const good = path.join(dir, 'good.docx')
    pandocToDocx('# One\n\nText.\n', good)
    const bytes = fs.readFileSync(good)
    const damaged = [
      new TextEncoder().encode('plain text that only claims to be a Word file'),
      bytes.subarray(0, Math.floor(bytes.length / 2)),
      new Uint8Array([0x50, 0x4b, 0x03, 0x04, 1, 2, 3, 4, 5]),
      new Uint8Array(0),
    ]
    for (const b of damaged) await expect(convertManuscript(blobOf(b))).rejects.toBeDefined()
    await expect(convertManuscript(blobOf(bytes), { load: () => Promise.reject(new Error('no converter')) })).rejects.toThrow('no converter')
  }, 60_000)
})

// The page hands the chosen file to the worker as it is; its bytes are read in the worker only,
// so a package of tens of megabytes is never copied or held on the page.
describe('the conversion worker', () => {
  afterEach(() => vi.unstubAllGlobals())

  // Records what the page posts and answers with `answer`.
  class StandInWorker {
    static posted: unknown[] = []
    static answer: unknown
    onmessage: ((event: { data: unknown }) => void) | null = null
    onerror: ((event: unknown) => void) | null = null
    postMessage(message: unknown) {
      StandInWorker.posted.push(message)
      queueMicrotask(() => this.onmessage?.({ data: StandInWorker.answer }))
    }
    terminate() {}
  }

  it.each([
    ['converted', { ok: true, html: '<p>x</p>', title: 'T', author: 'A' }, { html: '<p>x</p>', title: 'T', author: 'A' }],
    ['refused', { ok: false, refusal: 'too much', error: 'too much' }, new ImportRefusal('too much')],
    ['failed', { ok: false, refusal: null, error: 'broken' }, new Error('broken')],
  ])('gets the file itself and its answer comes back %s', async (_, answer, expected) => {
    StandInWorker.posted = []
    StandInWorker.answer = answer
    vi.stubGlobal('Worker', StandInWorker)
    const file = blobOf(new Uint8Array([0x50, 0x4b, 0x03, 0x04]))
    const read = vi.spyOn(file, 'arrayBuffer')
    const result = convertManuscript(file)
    if (expected instanceof Error) await expect(result).rejects.toThrow(expected)
    else await expect(result).resolves.toEqual(expected)
    if (expected instanceof ImportRefusal) await expect(result).rejects.toBeInstanceOf(ImportRefusal)
    expect(StandInWorker.posted).toEqual([{ file }])
    expect(read).not.toHaveBeenCalled()
  })
})

const MANUSCRIPT_MD = `
# Dedication

For my mother.

# Chapter One

It was a *dark* night -- "cold," and it's late...

\\* \\* \\*

Morning came.

# Chapter Two

More **text** here.

# About the Author

Writes books.
`

function checkManuscript(html: string) {
  const found = detectChapters(html)
  expect(found.map((c) => [c.title, c.type])).toEqual([
    ['Dedication', 'front'],
    // Headings that are only a chapter label give numbered, untitled chapters.
    ['', 'body'],
    ['', 'body'],
    ['About the Author', 'back'],
  ])
  const one = found[1].html
  expect(one).toContain('<em>dark</em>')
  expect(one).toContain('night — “cold,” and it’s late…')
  expect(one).toContain('<p class="scene-break"></p>')
  expect(found[2].html).toContain('<strong>text</strong>')
  expect(found.every((c) => c.confidence >= 0.95)).toBe(true)
}

describe('manuscripts written by other programs', () => {
  it.runIf(havePandoc)('a document made by pandoc from markdown', async () => {
    const file = path.join(dir, 'pandoc.docx')
    pandocToDocx(MANUSCRIPT_MD, file)
    checkManuscript(await readDocx(file))
  }, 60_000)

  it.runIf(havePandoc)('a pandoc document with a title block and footnotes keeps its shape', async () => {
    const file = path.join(dir, 'pandoc-notes.docx')
    const md =
      '---\ntitle: The Salt Road\nsubtitle: A Novel\nauthor: Mara Quill\n---\n\n# Dedication\n\nFor the keepers.\n\n' +
      '# Chapter One\n\nNorth[^1] road.\n\nFog.[^2]\n\n# Chapter Two\n\nNight.\n\n# Acknowledgements\n\nThanks.\n\n' +
      '[^1]: By the compass.\n[^2]: It always did.\n'
    pandocToDocx(md, file)
    const found = detectManuscript((await convertManuscript(blobOf(fs.readFileSync(file)))).html)
    expect([found.title, found.subtitle, found.author]).toEqual(['The Salt Road', 'A Novel', 'Mara Quill'])
    expect(found.chapters.map((c) => [c.title, c.type])).toEqual([
      ['Dedication', 'front'],
      ['', 'body'],
      ['', 'body'],
      ['Acknowledgements', 'back'],
    ])
    expect(found.chapters[1].html).toContain('North<sup>1</sup> road.')
    expect(found.chapters[1].html).toContain('<h3>Notes</h3><ol><li><p>By the compass.</p></li><li><p>It always did.</p></li></ol>')
    expect(found.chapters[3].html).toBe('<p>Thanks.</p>')
  }, 60_000)

  it.runIf(haveSoffice)(
    'a document written by the office suite',
    async () => {
      const source = path.join(dir, 'office.html')
      fs.writeFileSync(
        source,
        `<html><body>
<h1>Dedication</h1><p>For my mother.</p>
<h1>Chapter One</h1><p>It was a <i>dark</i> night -- "cold," and it's late...</p><p>* * *</p><p>Morning came.</p>
<h1>Chapter Two</h1><p>More <b>text</b> here.</p>
<h1>About the Author</h1><p>Writes books.</p>
</body></html>`,
      )
      checkManuscript(await readDocx(officeConvert(source, 'docx:MS Word 2007 XML', dir)))
    },
    240_000,
  )
})

describe('print limits of an import', () => {
  const small = { chapters: 3, chapterTextBytes: 100 }
  const para = (text: string) => `<p>${text}</p>`
  it.each([
    ['three chapters by heading', '<h1>A</h1><p>x</p><h1>B</h1><h1>C</h1>', null],
    ['four chapters by heading', '<h1>A</h1><h1>B</h1><h1>C</h1><h1>D</h1>', tooManyChapters(small)],
    ['four chapter lines in paragraphs', [1, 2, 3, 4].map((n) => para(`Chapter&nbsp;${n}`)).join(''), tooManyChapters(small)],
    // Lower headings are sections inside the chapters once a higher level is present.
    ['subheadings under one level', '<h1>A</h1>' + '<h2>s</h2>'.repeat(10), null],
    ['chapters at their limit of text', `<h1>A</h1>${para('x'.repeat(100))}<h1>B</h1>${para('y'.repeat(100))}`, null],
    ['a chapter over it', `<h1>A</h1>${para('x'.repeat(60))}${para('x'.repeat(41))}`, chapterTooLong(small)],
    ['references count as one character', `<h1>A</h1>${para('&amp;'.repeat(100))}`, null],
    ['text in many bytes', `<h1>A</h1>${para('é'.repeat(51))}`, chapterTooLong(small)],
    ['no headings: one chapter', para('x'.repeat(101)), chapterTooLong(small)],
  ])('%s', (_what, html, refusal) => {
    if (refusal === null) expect(() => checkImportLimits(html, small)).not.toThrow()
    else expect(() => checkImportLimits(html, small)).toThrow(new ImportRefusal(refusal))
  })
})
