import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { describe, expect, it } from 'vitest'
import { newProjectMetadata } from '../model/chapters'
import { THEMES, themeById } from '../model/themes'
import type { BookMetadata, BookTheme, ChapterRecord } from '../model/types'
import { chapter } from '../testing/fixtures'
import {
  buildEpubTheme,
  buildPdfTheme,
  ensureEpubIdentifier,
  epubExportArgs,
  exportFileName,
  findInlineImages,
  goodreadsText,
  inlineImagesMessage,
  pdfExportArgs,
  pdfNameTag,
  safeTitle,
  toEpubChapter,
  warningsOf,
} from './payloads'

const theme = (id: string) => themeById(id) as BookTheme
const meta = (over: Partial<BookMetadata> = {}): BookMetadata => ({ ...newProjectMetadata('Contract Book', 'A. Writer'), ...over })

describe('export payloads', () => {
  it('flattens the themes for the two commands', () => {
    const epub = buildEpubTheme(theme('modern'))
    expect(Object.keys(epub)).toHaveLength(16)
    expect(epub).toMatchObject({ dropCapEnabled: false, dropCapFamily: "'Montserrat', sans-serif", dropCapSize: 64, dropCapLines: 3, dropCapColor: '#a35e40' })
    expect(buildEpubTheme(theme('minimal'))).toMatchObject({ sceneBreak: '✦ ✦ ✦', ornament: '' })
    const pdf = buildPdfTheme(theme('classic'))
    expect(Object.keys(pdf)).toEqual([
      'bodyFamily', 'headingFamily', 'headingAlign', 'headingWeight', 'headingSize', 'bodyLineHeight',
      'paragraphIndent', 'sceneBreak', 'ornament', 'runningHeader', 'dropCapSize', 'dropCapColor', 'dropCapFamily',
      'paragraphSpacing', 'chapterNumberShow',
    ])
    expect(pdf.dropCapSize).toBe(3)
    expect(buildPdfTheme(theme('thriller'))).toMatchObject({ dropCapSize: null, dropCapColor: null, dropCapFamily: null })
  })

  // The print tests of the back end typeset every theme from this file.
  it('keeps the print-theme fixture of the back-end tests in step with the themes', () => {
    const file = path.resolve(__dirname, '../../../src/tests/print_fixtures/pdf-themes.json')
    const expected = Object.fromEntries(THEMES.map((t) => [t.id, buildPdfTheme(t)]))
    if (process.env.FOLIVRA_UPDATE_GOLDEN) fs.writeFileSync(file, JSON.stringify(expected, null, 2) + '\n')
    expect(JSON.parse(fs.readFileSync(file, 'utf8'))).toEqual(expected)
  })

  it('reduces chapters for the EPUB command, leaving out settings the chapter lacks', () => {
    const c = chapter('c1', { templateId: 'toc' })
    expect(toEpubChapter(c)).toEqual({
      id: 'c1', title: 'c1', type: 'body', settings: { includeInToc: true, showChapterNumber: true, dropCap: true },
      content: '<p></p>', trashed: false, templateId: 'toc',
    })
    const bare = { ...c, settings: { startPage: 'recto' } } as unknown as ChapterRecord
    expect(toEpubChapter(bare).settings).toEqual({})
  })

  it('names files from the ASCII part of the title', () => {
    expect(safeTitle('!!!')).toBe('Untitled')
    expect(exportFileName('Ωμέγα', 'epub', 'D2D')).toBe('Untitled-D2D.epub')
    expect(exportFileName('Mon Été', 'docx')).toBe('Mon t.docx')
    expect(exportFileName('My Book', 'pdf', pdfNameTag('6x9', 'kdp-paperback'))).toBe('My Book-KDP-6x9.pdf')
    expect(pdfNameTag(null, null)).toBe('Print')
    expect(pdfNameTag('5x8', 'ingramspark')).toBe('IS-5x8')
  })

  it('keeps one EPUB identifier for a book without ISBN', () => {
    let stored: string | undefined = 'isbn:old'
    const state = (m: BookMetadata) => ({ metadata: m, epubIdentifier: stored, setEpubIdentifier: (v?: string | null) => (stored = v ?? undefined) })
    const withIsbn = meta()
    withIsbn.formats = { ...withIsbn.formats, hardcover: { ...withIsbn.formats.hardcover, isbn: '978-1' } }
    expect(ensureEpubIdentifier(state(withIsbn))).toBeNull()
    expect(stored).toBe('isbn:old')
    const made = ensureEpubIdentifier(state(meta()), () => '0f8fad5b-d9cb-469f-a165-70867728950e')
    expect(made).toBe('urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e')
    expect(stored).toBe(made)
    expect(ensureEpubIdentifier(state(meta()), () => 'other')).toBe(made)
    const blank = meta()
    blank.formats = { ...blank.formats, ebook: { ...blank.formats.ebook, isbn: '   ' } }
    expect(ensureEpubIdentifier(state(blank))).toBe(made)
  })

  it('writes the Goodreads text', () => {
    const text = goodreadsText(meta({ description: '', keywords: [], language: '' }), null, 12)
    expect(text.endsWith('Description:\nNo description provided.\n\nKeywords:\nNone specified\n\nGenre Tags:\nFiction\n')).toBe(true)
    expect(text.split('\n').slice(0, 9)).toEqual([
      'Title: Contract Book', 'Subtitle: ', 'Author: A. Writer', 'ISBN: Not assigned', 'Publisher: Self-published',
      'Publication Date: Not set', 'Language: English', 'Genre: Not specified', 'Number of Pages: 12',
    ])
    const full = goodreadsText(meta({ description: '<p>One</p><p>Two</p>', keywords: ['a', 'b'], goodreadsTags: ['X'] }), 'poetry', 3)
    expect(full).toContain('Description:\nOne\n\nTwo\n\nKeywords:\na, b\n\nGenre Tags:\nX\n')
    expect(goodreadsText(meta(), 'poetry', 3)).toContain('Genre: poetry')
    expect(goodreadsText(meta(), 'poetry', 3)).toMatch(/Genre Tags:\nPoetry, Literature\n$/)
  })

  it('refuses a Word export of live chapters with pictures', () => {
    const chapters = [
      chapter('a', { title: 'A', content: '<p><IMG src="x"></p>' }),
      chapter('b', { title: 'B', content: '<p><svg></svg><img/></p>' }),
      chapter('c', { title: 'C', content: '<p><img src="y"></p>', trashed: true }),
      chapter('d', { title: 'D', content: '<p><imgx></p>' }),
    ]
    expect(findInlineImages(chapters)).toEqual({ hasInlineImages: true, count: 3, chapterTitles: ['A', 'B'] })
    // Untitled chapters are named as the sidebar names them, never left out of the list.
    const untitled = [chapter('x', { title: 'One' }), chapter('y', { title: ' ', content: '<img src="z">' }), chapter('f', { title: '', type: 'front', content: '<img>' })]
    expect(findInlineImages(untitled).chapterTitles).toEqual(['Chapter 2', 'Untitled'])
    expect(inlineImagesMessage('DOCX', ['A', 'B'])).toBe(
      'Inline images detected in chapter content. DOCX export does not support inline images. Use EPUB or PDF for image-bearing books, or remove the images for DOCX export. Chapters affected: A, B.',
    )
    expect(warningsOf({ warnings: ['w'] })).toEqual(['w'])
    expect(warningsOf(null)).toEqual([])
    expect(warningsOf({ warnings: 'w' })).toEqual([])
  })
})

// The payloads as the back end reads them. The C++ contract test reads the files written here
// (FOLIVRA_UI_PAYLOADS); with FOLIVRA_BIN the commands themselves run through the dispatcher.
describe('payload contract with the back end', () => {
  const live = [
    chapter('front-1', { title: 'Dedication', type: 'front', content: '<p>For Anna.</p>', settings: { startPage: 'any', showChapterNumber: false, dropCap: false, includeInToc: false, customSubtitle: null } }),
    chapter('ch-1', { title: 'The Storm', content: '<p>It was a <em>dark</em> night &amp; cold.</p><p class="scene-break"></p><p>Then morning.</p>', wordCount: 8 }),
    chapter('back-1', { title: 'About the Author', type: 'back', content: '<p>Writes books.</p>' }),
  ]
  const metadata = meta({ publicationDate: '2026-01-01', language: 'en' })
  const epubArgs = (p: string) => epubExportArgs(p, 'kdp', live, metadata, theme('classic'), 'urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e')
  const pdfOptions = { trimSize: '6x9', chapterStart: 'recto', interiorColor: 'bwCream', exportTarget: 'kdp-paperback', includeFrontMatter: true } as const
  const pdfArgs = (p: string) => pdfExportArgs(p, pdfOptions, live, metadata, theme('classic'))

  it('writes the payloads for the back-end readers', () => {
    const dir = process.env.FOLIVRA_UI_PAYLOADS
    if (!dir) return
    fs.mkdirSync(dir, { recursive: true })
    fs.writeFileSync(path.join(dir, 'export_epub.json'), JSON.stringify(epubArgs('/tmp/contract.epub')))
    fs.writeFileSync(path.join(dir, 'export_pdf.json'), JSON.stringify(pdfArgs('/tmp/contract.pdf')))
  })

  const bin = process.env.FOLIVRA_BIN
  it.runIf(bin)('runs both export commands with them', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'folivra-contract-'))
    try {
      const run = (name: string, args: object) =>
        spawnSync(bin as string, ['invoke', name, '-'], { input: JSON.stringify(args), encoding: 'utf8' })
      const epubPath = path.join(dir, 'book.epub')
      const epub = run('export_epub', epubArgs(epubPath))
      expect(epub.stderr).toBe('')
      expect(epub.status).toBe(0)
      const listing = spawnSync('unzip', ['-p', epubPath], { encoding: 'utf8' }).stdout
      expect(listing).toContain('The Storm')
      expect(listing).toContain('urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e')
      expect(listing).toContain('About the Author')

      // The print pipeline may not be built yet: then the command answers with its own message,
      // and the arguments themselves must still have been accepted.
      const pdfPath = path.join(dir, 'book.pdf')
      const pdf = run('export_pdf', pdfArgs(pdfPath))
      if (pdf.status === 0) {
        expect(Array.isArray(JSON.parse(pdf.stdout).warnings)).toBe(true)
        expect(fs.readFileSync(pdfPath).subarray(0, 5).toString()).toBe('%PDF-')
      } else {
        expect(pdf.status).toBe(1)
        expect(pdf.stderr.trim()).not.toBe('')
        expect(pdf.stderr).not.toMatch(/invalid args|missing required key|failed to parse|missing field|duplicate field/)
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true })
    }
  }, 120_000)
})
