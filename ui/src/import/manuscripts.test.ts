// Manuscripts made the ways authors make them: written in the office suite (a flat document or a
// web page, saved as a Word file) or in markdown and converted by pandoc, with Word's heading
// styles or with centred plain paragraphs for the title page. Each is converted and detected as
// an import does, and must give its title page, front matter, parts, chapters and back matter as
// its author wrote them.
import { Blob as NodeBlob } from 'node:buffer'
import fs from 'node:fs'
import path from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import { NOVELLA, flatDocument, flatHeading, flatParagraph } from '../testing/flatDocuments.mjs'
import { havePandoc, haveSoffice, officeConvert, pandocToDocx, tempDir } from '../testing/office'
import { convertManuscript } from './convert'
import { buildImportedChapters, detectManuscript } from './detect'

const dir = tempDir('folivra-manuscripts-')
afterAll(() => fs.rmSync(dir, { recursive: true, force: true }))

type Tool = 'html' | 'fodt' | 'markdown'
interface Manuscript {
  name: string
  tool: Tool
  source: string
  book: [title: string, subtitle: string, author: string]
  // Title and type of each piece, in order; "#" marks a body piece that prints its number.
  pieces: string[]
  // Markup that a piece's text keeps.
  keeps?: string[]
}

const prose = (n: number) => 'The tide came in over the flats and the gulls went up. '.repeat(n)

// ---- The office suite's web page ------------------------------------------------------------------
const page = (body: string) => `<html><body>${body}</body></html>`
const centred = (text: string) => `<p align="center">${text}</p>`
const startsPage = (text: string, align = 'left') => `<p style="page-break-before: always" align="${align}">${text}</p>`

const PANDOC_PAGE_BREAK = '```{=openxml}\n<w:p><w:r><w:br w:type="page"/></w:r></w:p>\n```'

const manuscripts: Manuscript[] = [
  {
    name: 'a novel in markdown, its title block made the Title style by pandoc',
    tool: 'markdown',
    source: [
      '---', 'title: Low Water', 'author: Ada Marsh', '---', '', PANDOC_PAGE_BREAK, '',
      'Copyright © 2026 Ada Marsh. All rights reserved.', '', PANDOC_PAGE_BREAK, '', 'For Tom', '',
      '# Chapter 1: The Flats', '', prose(4), '', '# Chapter 2: The Ferry', '', prose(4), '', '# Acknowledgements', '', 'Thanks.', '',
    ].join('\n'),
    book: ['Low Water', '', 'Ada Marsh'],
    pieces: ['Copyright front', 'Dedication front', '# The Flats body', '# The Ferry body', 'Acknowledgements back'],
  },
  {
    name: 'a memoir in parts, from a web page with a centred title page',
    tool: 'html',
    source: page(
      centred('Orchard Years') + centred('A Memoir') + centred('Nell Avery') +
        startsPage('Copyright © 2026 Nell Avery. All rights reserved.') + startsPage('For my mother', 'center') +
        '<h1>Foreword</h1>' + `<p>${prose(2)}</p>` +
        ['Part One', 'Part Two'].map((part, i) => `<h1>${part}</h1>` + [`Spring ${i + 1}`, `Autumn ${i + 1}`].map((t) => `<h2>${t}</h2><p>${prose(3)}</p>`).join('')).join('') +
        `<h1>About the Author</h1><p>Nell Avery grew up among apple trees.</p>`,
    ),
    book: ['Orchard Years', 'A Memoir', 'Nell Avery'],
    pieces: ['Copyright front', 'Dedication front', 'Foreword front', 'Part One body', 'Spring 1 body', 'Autumn 1 body', 'Part Two body', 'Spring 2 body', 'Autumn 2 body', 'About the Author back'],
  },
  {
    name: 'a novella with an interlude between its parts, from a flat document',
    tool: 'fodt',
    source: NOVELLA.document(1),
    book: NOVELLA.book,
    pieces: ['Copyright front', 'Dedication front', 'Prologue front', ...NOVELLA.body.map((t) => `${t} body`), 'Epilogue back'],
  },
  {
    name: 'a cookbook whose chapters hold recipes under lower headings, from a web page',
    tool: 'html',
    source: page(
      '<p style="font-size: 28pt" align="center">Salt and Smoke</p>' + centred('by Ivo Brand') +
        startsPage('(c) 2026 Ivo Brand') +
        `<h1>Introduction</h1><p>${prose(2)}</p>` +
        ['Soups', 'Breads'].map((c) => `<h1>${c}</h1><p>${prose(1)}</p>` + [`Winter ${c}`, `Summer ${c}`].map((r) =>
          `<h2>${r}</h2><ul><li>2 cups flour</li><li>1 tsp salt</li></ul><ol><li>Mix.</li><li>Rest an hour.</li></ol>`).join('')).join('') +
        '<h1>Index</h1><p>Breads, 9</p>',
    ),
    book: ['Salt and Smoke', '', 'Ivo Brand'],
    pieces: ['Copyright front', 'Introduction front', '# Soups body', '# Breads body', 'Index back'],
    keeps: ['<h2>Winter Soups</h2><ul><li>2 cups flour</li><li>1 tsp salt</li></ul><ol><li>Mix.</li><li>Rest an hour.</li></ol>'],
  },
  {
    name: 'a poetry collection with a Title-style title and stanzas of broken lines, from a flat document',
    tool: 'fodt',
    source: flatDocument([
      flatParagraph('Tidelines', 'Title'), flatParagraph('Poems', 'Centered'), flatParagraph('Wen Hollis', 'Centered'),
      flatParagraph('All poems copyright 2026 Wen Hollis.', 'Page_Start'),
      ...['Low Tide', 'Gulls', 'The Jetty'].flatMap((t) => [
        flatHeading(1, t),
        flatParagraph('The water goes out<text:line-break/>and leaves the stones'), flatParagraph('bare to the wind<text:line-break/>and the wind to us'),
      ]),
    ]),
    book: ['Tidelines', 'Poems', 'Wen Hollis'],
    pieces: ['Copyright front', '# Low Tide body', '# Gulls body', '# The Jetty body'],
    keeps: ['<p>The water goes out<br>and leaves the stones</p>'],
  },
  {
    name: 'a guide with nested lists and sections under its chapters, in markdown',
    tool: 'markdown',
    source: [
      '---', 'title: Small Boats', 'subtitle: A Field Guide', 'author: Pia Lund', '---', '',
      '# Getting Started', '', prose(1), '', '## Tools', '', '- Rope', '  - Hemp', '  - Nylon', '- Oars', '',
      '# Rigging', '', prose(1), '', '1. Step the mast', '    1. Check the stays', '2. Raise the sail', '',
      '# Glossary', '', 'Stay: a rope that holds the mast.', '',
    ].join('\n'),
    book: ['Small Boats', 'A Field Guide', 'Pia Lund'],
    pieces: ['# Getting Started body', '# Rigging body', 'Glossary back'],
    keeps: ['<ul><li>Rope<ul><li>Hemp</li><li>Nylon</li></ul></li><li>Oars</li></ul>', '<ol><li>Step the mast<ol><li>Check the stays</li></ol></li>'],
  },
]

function docxOf(m: Manuscript, index: number): string {
  if (m.tool === 'markdown') {
    const file = path.join(dir, `manuscript-${index}.docx`)
    pandocToDocx(m.source, file)
    return file
  }
  const source = path.join(dir, `manuscript-${index}.${m.tool}`)
  fs.writeFileSync(source, m.source)
  return officeConvert(source, 'docx:MS Word 2007 XML', dir)
}

const available = (tool: Tool) => (tool === 'markdown' ? havePandoc : haveSoffice)

describe('manuscripts made by other programs give the book as written', () => {
  it.each(manuscripts.map((m, i) => [m.name, m, i] as const))('%s', async (_name, m, i) => {
    if (!available(m.tool)) return
    const bytes = fs.readFileSync(docxOf(m, i))
    const found = detectManuscript((await convertManuscript(new NodeBlob([bytes]) as unknown as Blob)).html)
    expect([found.title, found.subtitle, found.author]).toEqual(m.book)
    // The chapters as the project gets them: a numbered body chapter prints its number.
    const records = buildImportedChapters(found.chapters)
    expect(records.map((r) => `${r.settings.showChapterNumber ? '# ' : ''}${r.title} ${r.type}`)).toEqual(m.pieces)
    // Every chapter and part is found by its heading: the review shows each as "High".
    expect(found.chapters.filter((c) => c.type === 'body' && c.confidence < 0.95).map((c) => c.title)).toEqual([])
    const text = found.chapters.map((c) => c.html).join('')
    for (const markup of m.keeps ?? []) expect(text).toContain(markup)
  }, 240_000)
})
