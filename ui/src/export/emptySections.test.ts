import { describe, expect, it } from 'vitest'
import { newProjectMetadata } from '../model/chapters'
import { themeById } from '../model/themes'
import type { BookTheme } from '../model/types'
import { chapter } from '../testing/fixtures'
import { manuscriptParagraphs } from './docxModel'
import { exportedChapters, isUnwritten, unwrittenSectionIssues } from './emptySections'
import { epubExportArgs, pdfExportArgs } from './payloads'

const front = (id: string, title: string, over = {}) => chapter(id, { title, type: 'front', ...over })
const back = (id: string, title: string, over = {}) => chapter(id, { title, type: 'back', ...over })

describe('unwritten sections', () => {
  it.each([
    ['an empty paragraph, as the guide creates it', '<p></p>', true],
    ['no content at all', '', true],
    ['blank lines and no-break spaces', '<p>&nbsp;</p><p><br></p><p>\u00a0 </p>', true],
    ['a scene break alone', '<p class="scene-break"></p>', true],
    ['one line of text', '<p>For Anna.</p>', false],
    ['a picture without text', '<p><img src="data:image/png;base64,AAAA"></p>', false],
    ['a character reference', '<p>&amp;</p>', false],
  ])('%s: unwritten %s', (_case, content, unwritten) => {
    expect(isUnwritten(front('d', 'Dedication', { content }))).toBe(unwritten)
  })

  it('a template page is never unwritten: the book makes its text', () => {
    expect(isUnwritten(front('c', 'Copyright Page', { content: '', templateId: 'copyright' }))).toBe(false)
  })

  // The guide's default sections of a novel, two of them still empty, beside an empty chapter.
  const book = [
    front('t', 'Title Page', { content: '', templateId: 'title-page' }),
    front('c', 'Copyright Page', { content: '', templateId: 'copyright' }),
    front('d', 'Dedication'),
    front('toc', 'Table of Contents', { content: '', templateId: 'toc' }),
    chapter('b1', { title: 'The Harbour', content: '<p>The tide came in.</p>' }),
    chapter('b2', { title: '' }),
    back('a', 'Acknowledgments', { content: '<p></p>' }),
    back('au', 'About the Author', { content: '<p>She lives by the sea.</p>' }),
  ]
  const kept = ['t', 'c', 'toc', 'b1', 'b2', 'au']

  it('are left out of the print, e-book and Word exports alike; an empty chapter keeps its place and number', () => {
    expect(exportedChapters(book).map((c) => c.id)).toEqual(kept)
    const theme = themeById('classic') as BookTheme
    const metadata = newProjectMetadata('The Salt Road', 'Mara Quill')
    const options = { trimSize: '6x9', chapterStart: 'recto', interiorColor: 'bwWhite', exportTarget: 'kdp-paperback', includeFrontMatter: true } as const
    const ids = (json: string) => (JSON.parse(json) as { id: string }[]).map((c) => c.id)
    expect(ids(pdfExportArgs('/x.pdf', options, book, metadata, theme).chapters)).toEqual(kept)
    expect(ids(epubExportArgs('/x.epub', 'kdp', book, metadata, theme, null).chapters)).toEqual(kept)
    const word = manuscriptParagraphs(book, metadata, theme)
    const headings = word.filter((p) => p.kind === 'chapterHeading').map((p) => (p.kind === 'chapterHeading' ? p.title : ''))
    expect(headings).toEqual(['Contents', 'The Harbour', 'About the Author'])
    // The Word contents page lists what the book prints, the empty chapter by its number.
    expect(word.filter((p) => p.kind === 'contents').map((p) => (p.kind === 'contents' ? p.text : ''))).toEqual(['The Harbour', 'Chapter 2', 'About the Author'])
    expect(word.filter((p) => p.kind === 'chapterLabel').map((p) => (p.kind === 'chapterLabel' ? p.n : 0))).toEqual([1, 2])
  })

  it('are named by the pre-flight, in book order, as the sidebar names them', () => {
    expect(unwrittenSectionIssues(book)).toEqual([
      { kind: 'warning', text: 'Dedication is empty, so it is left out of the book until you write it.' },
      { kind: 'warning', text: 'Chapter 2 is empty: it prints as a page with only its heading.' },
      { kind: 'warning', text: 'Acknowledgments is empty, so it is left out of the book until you write it.' },
    ])
    expect(unwrittenSectionIssues(exportedChapters(book.filter((c) => c.id !== 'b2')))).toEqual([])
  })
})
