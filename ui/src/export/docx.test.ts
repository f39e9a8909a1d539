import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { describe, expect, it } from 'vitest'
import { newProjectMetadata, titleRepeatsLabel } from '../model/chapters'
import { themeById } from '../model/themes'
import type { BookMetadata, BookTheme } from '../model/types'
import { chapter } from '../testing/fixtures'
import { haveSoffice, officeConvert, tempDir } from '../testing/office'
import { docxBytes } from './docxExport'
import {
  chapterBookmarkName,
  copyrightYear,
  decodeDocxEntities,
  htmlToDocxParagraphs,
  manuscriptParagraphs,
  parseInlineRuns,
} from './docxModel'
import type { DocxParagraph } from './docxModel'

const classic = themeById('classic') as BookTheme
const meta = (over: Partial<BookMetadata> = {}): BookMetadata => ({ ...newProjectMetadata('The Book', 'Ann Author'), ...over })
const run = (text: string, bold = false, italic = false, underline = false) => ({ text, bold, italic, underline })
const kinds = (ps: DocxParagraph[]) => ps.map((p) => p.kind)

describe('Word manuscript paragraphs', () => {
  it('reads inline formatting, line breaks and entities', () => {
    expect(parseInlineRuns('<p><b>bold <i>both</i></b> plain</p>')).toEqual([run('bold ', true), run('both', true, true), run(' plain')])
    expect(parseInlineRuns('<p>a<br>b<u>c</u></p>')).toEqual([run('a'), { lineBreak: true }, run('b'), run('c', false, false, true)])
    expect(parseInlineRuns('<p><strong class="x">kept</strong> <span class="small-caps">caps</span> <s>gone</s></p>')).toEqual([
      run('kept'), run(' '), run('caps'), run(' '), run('gone'),
    ])
    expect(parseInlineRuns('<p>before <unclosed')).toEqual([run('before ')])
    expect(decodeDocxEntities('&eacute; &hellip; &amp;lt; &nbsp;')).toBe('&eacute; … &lt;  ')
  })

  it('splits chapter HTML into paragraphs, scene breaks and headings', () => {
    expect(htmlToDocxParagraphs('<p></p>', 3)).toEqual([{ kind: 'empty' }])
    expect(htmlToDocxParagraphs('', null)).toEqual([{ kind: 'empty' }])
    const html = '<h2>Part</h2><p>One\ntwo</p><hr><p class="scene-break"></p><HR class="x"><h5 id="a">Deep <em>x</em></h5><p>mentions scene-break</p>'
    expect(htmlToDocxParagraphs(html, null)).toEqual([
      { kind: 'heading', level: 2, text: 'Part' },
      { kind: 'text', runs: [run('One')] },
      { kind: 'text', runs: [run('two')] },
      { kind: 'sceneBreak' },
      { kind: 'sceneBreak' },
      // An hr with attributes stays in its line, and the heading after it is then no line start.
      { kind: 'text', runs: [run('Deep '), run('x', false, true)] },
      { kind: 'sceneBreak' },
    ])
    expect(htmlToDocxParagraphs('<h4 class="c">A &amp; <b>B</b></h4>', null)).toEqual([{ kind: 'heading', level: 3, text: 'A & B' }])
    expect(htmlToDocxParagraphs('<ul><li>a</li><li>b</li></ul>', null)).toEqual([
      { kind: 'text', runs: [run('\u2022 a')] },
      { kind: 'text', runs: [run('\u2022 b')] },
    ])
    // An imported chapter's notes keep their numbers, and their markers stay superscript.
    const notes = '<h3>Notes</h3><ol><li><p>By the compass.</p></li><li><p>Always.</p></li></ol>'
    expect(htmlToDocxParagraphs(`<p>North<sup>1</sup>.</p>${notes}`, null)).toEqual([
      { kind: 'text', runs: [run('North'), { ...run('1'), superscript: true }, run('.')] },
      { kind: 'heading', level: 3, text: 'Notes' },
      { kind: 'text', runs: [run('1. By the compass.')] },
      { kind: 'text', runs: [run('2. Always.')] },
    ])
  })

  it('links each marker of the chapter\'s notes to its note and the note back to its first marker', () => {
    const notes = '<h3>Notes</h3><ol><li><p>By the <em>compass</em>.</p></li><li>Always.</li><li><p>Unmarked.</p></li></ol>'
    const sup = (text: string, more = {}) => ({ ...run(text), superscript: true, ...more })
    expect(htmlToDocxParagraphs(`<p>North<sup>1</sup>, fog<sup>2</sup>, fog<sup>2</sup>, x<sup>4</sup>.</p>${notes}`, null, '_notes3')).toEqual([
      {
        kind: 'text',
        runs: [
          run('North'),
          sup('1', { link: '_notes3_n1', bookmark: '_notes3_r1' }),
          run(', fog'),
          sup('2', { link: '_notes3_n2', bookmark: '_notes3_r2' }),
          run(', fog'),
          sup('2', { link: '_notes3_n2' }),
          run(', x'),
          sup('4'),
          run('.'),
        ],
      },
      { kind: 'heading', level: 3, text: 'Notes' },
      { kind: 'note', number: '1.', runs: [run('By the '), run('compass', false, true), run('.')], bookmark: '_notes3_n1', back: '_notes3_r1' },
      { kind: 'note', number: '2.', runs: [run('Always.')], bookmark: '_notes3_n2', back: '_notes3_r2' },
      { kind: 'note', number: '3.', runs: [run('Unmarked.')], bookmark: '_notes3_n3' },
    ])
    // Notes that do not end the chapter are no notes of it.
    expect(htmlToDocxParagraphs(`<p>a<sup>1</sup></p>${notes}<p>After.</p>`, null, '_notes3')[0]).toEqual({ kind: 'text', runs: [run('a'), sup('1')] })
  })

  it('keeps tables as tables: rows, header cells, spans, tables in cells', () => {
    const cell = (content: DocxParagraph[], header = false, colspan = 1, rowspan = 1) => ({ header, colspan, rowspan, content })
    const text = (t: string): DocxParagraph => ({ kind: 'text', runs: [run(t)] })
    const html =
      '<p>Before</p><table><tbody><tr><th colspan="2"><p>Month</p></th></tr>' +
      '<tr><td rowspan="5"><p>March</p></td><td><p>Peas</p><p>Beans</p></td></tr>' +
      '<tr><td>in <table><tr><td>inner</td></tr></table></td></tr><tr><td></td></tr></tbody></table><p>After</p>'
    expect(htmlToDocxParagraphs(html, 3)).toEqual([
      { kind: 'dropCap', letter: 'B', lines: 3 },
      text('efore'),
      {
        kind: 'table',
        rows: [
          [cell([text('Month')], true, 2)],
          // A row span stops at the last row.
          [cell([text('March')], false, 1, 3), cell([text('Peas'), text('Beans')])],
          [cell([text('in'), { kind: 'table', rows: [[cell([text('inner')])]] }, { kind: 'empty' }])],
          [cell([{ kind: 'empty' }])],
        ],
      },
      text('After'),
    ])
    // A cell's paragraph never takes the drop cap; a table nested past the print's bound gives
    // its cells' text as paragraphs of the cell around it.
    expect(htmlToDocxParagraphs('<table><tr><td>cell</td></tr></table><p>Text</p>', 3)[1]).toEqual({ kind: 'dropCap', letter: 'T', lines: 3 })
    const deep = '<table><tr><td>'.repeat(4) + 'x</td><td>y' + '</td></tr></table>'.repeat(4)
    const third = ((htmlToDocxParagraphs(deep, null)[0] as { rows: { content: DocxParagraph[] }[][] }).rows[0][0].content[0] as { rows: { content: DocxParagraph[] }[][] })
      .rows[0][0].content[0] as { rows: { content: DocxParagraph[] }[][] }
    expect(third.rows[0][0].content).toEqual([text('x'), text('y')])
  })

  it('gives the drop cap to the first character of the first text paragraph', () => {
    const ps = htmlToDocxParagraphs('<h2>Sub</h2><p class="scene-break"></p><p>  “Quoted” start</p><p>Next</p>', 3)
    expect(ps).toEqual([
      { kind: 'heading', level: 2, text: 'Sub' },
      { kind: 'sceneBreak' },
      { kind: 'dropCap', letter: '“', lines: 3 },
      { kind: 'text', runs: [run('Quoted” start')] },
      { kind: 'text', runs: [run('Next')] },
    ])
    expect(htmlToDocxParagraphs('<p>𝒜bc</p>', 2)[0]).toEqual({ kind: 'dropCap', letter: '𝒜', lines: 2 })
    expect(htmlToDocxParagraphs('<p>I</p>', 3)).toEqual([{ kind: 'dropCap', letter: 'I', lines: 3 }])
  })

  it('lays out the book: template pages, labels counting every body chapter, ornaments', () => {
    const chapters = [
      chapter('back', { title: 'About', type: 'back', content: '<p>Bio</p>' }),
      chapter('tp', { title: 'Title Page', type: 'front', templateId: 'title-page' }),
      chapter('c1', { title: 'One', content: '<p>Alpha</p>' }),
      chapter('c2', { title: 'Two', content: '<p>Beta</p>', settings: { ...chapter('x').settings, showChapterNumber: false } }),
      chapter('c3', { title: '', content: '<p>Gamma</p>' }),
      chapter('gone', { title: 'Trashed', trashed: true }),
    ]
    const ps = manuscriptParagraphs(chapters, meta({ subtitle: 'Sub' }), classic)
    // The title page prints no "Title Page" heading; the untitled third chapter is its label.
    expect(kinds(ps)).toEqual([
      'titleTitle', 'titleSubtitle', 'titleAuthor',
      'pageBreak', 'chapterLabel', 'chapterHeading', 'ornament', 'dropCap', 'text',
      'pageBreak', 'chapterHeading', 'ornament', 'dropCap', 'text',
      'pageBreak', 'chapterLabel', 'ornament', 'dropCap', 'text',
      'pageBreak', 'chapterHeading', 'text',
    ])
    expect(ps.filter((p) => p.kind === 'chapterLabel')).toEqual([
      { kind: 'chapterLabel', n: 1 },
      { kind: 'chapterLabel', n: 3, bookmark: '_chapter_c3' },
    ])
    // Without its label an untitled chapter is headed by its number, never "Untitled".
    const hidden = { ...chapter('x').settings, showChapterNumber: false }
    const alone = manuscriptParagraphs([chapter('c1', { title: 'One' }), chapter('c2', { title: '', settings: hidden })], meta(), classic)
    expect(alone.filter((p) => p.kind === 'chapterHeading').map((p) => (p as { title: string }).title)).toEqual(['One', 'Chapter 2'])
    expect(chapterBookmarkName('imported-3-1700000000000')).toBe('_chapter_imported_3_1700000000000')
    expect(chapterBookmarkName('x'.repeat(50))).toBe(`_chapter_${'x'.repeat(36)}`)
  })

  it('writes the copyright and contents pages', () => {
    const withIsbn = meta({ publisher: 'Press', publicationDate: '2026-01-01' })
    withIsbn.formats = {
      ...withIsbn.formats,
      paperback: { ...withIsbn.formats.paperback, isbn: '111' },
      ebook: { ...withIsbn.formats.ebook, isbn: '222' },
    }
    const ps = manuscriptParagraphs([chapter('cr', { type: 'front', templateId: 'copyright' })], withIsbn, classic)
    expect(ps.map((p) => (p as { text: string }).text)).toEqual([
      'Copyright © 2026 Ann Author', '', 'All rights reserved.', '',
      'No part of this publication may be reproduced, distributed, or transmitted in any form without the prior written permission of the publisher.',
      '', 'Published by Press', '', 'ISBN 111 (paperback)', 'ISBN 222 (ebook)',
    ])
    expect(copyrightYear('not a date', new Date(2030, 5, 1))).toBe(2030)
    expect(copyrightYear('2026-02-30', new Date(2030, 5, 1))).toBe(2030)
    expect(ps[0].kind).toBe('copyright')
    const toc = manuscriptParagraphs([chapter('t', { title: 'Table of Contents', type: 'front', templateId: 'toc' })], meta(), classic)
    expect(toc).toEqual([{ kind: 'chapterHeading', title: 'Contents', bookmark: '_chapter_t' }, { kind: 'empty' }])
    // Every chapter, then the back matter that prints under its own title, as in the print book.
    const lines = manuscriptParagraphs(
      [
        chapter('t', { type: 'front', templateId: 'toc' }),
        chapter('ack', { title: 'Acknowledgements', type: 'back', content: '<p>Thanks.</p>' }),
        chapter('a', { title: 'The Storm' }),
        chapter('b', { title: '' }),
        chapter('also', { title: 'Also By', type: 'back', templateId: 'also-by' }),
        chapter('gone', { title: 'Notes', type: 'back', trashed: true }),
        chapter('bio', { title: 'About the Author', type: 'back', content: '<p>Writes.</p>' }),
      ],
      meta(),
      classic,
    ).filter((p) => p.kind === 'contents')
    expect(lines.map((p) => (p as { text: string }).text)).toEqual(['The Storm', 'Chapter 2', 'Acknowledgements', 'About the Author'])
  })

  it.each([
    ['Chapter 1', 1, true],
    [' chapter  1 ', 1, true],
    ['CHAPTER 01', 1, true],
    ['Chapter 2', 1, false],
    ['Chapter 1: Low Water', 1, false],
    ['Chapter One', 1, false],
  ])('a title %j under the label of chapter %i is printed once: %s', (title, n, once) => {
    expect(titleRepeatsLabel(title, n)).toBe(once)
  })

  it('prints a title that repeats its label once, as the label, and keeps it where no label is shown', () => {
    const hidden = { ...chapter('x').settings, showChapterNumber: false }
    const ps = manuscriptParagraphs(
      [chapter('c1', { title: 'Chapter 1' }), chapter('c2', { title: 'Chapter 1' }), chapter('c3', { title: 'Chapter 3', settings: hidden })],
      meta(),
      classic,
    ).filter((p) => p.kind === 'chapterLabel' || p.kind === 'chapterHeading')
    expect(ps).toEqual([
      { kind: 'chapterLabel', n: 1, bookmark: '_chapter_c1' },
      { kind: 'chapterLabel', n: 2 },
      { kind: 'chapterHeading', title: 'Chapter 1', bookmark: '_chapter_c2' },
      { kind: 'chapterHeading', title: 'Chapter 3', bookmark: '_chapter_c3' },
    ])
  })
})

describe('Word document file', () => {
  const chapters = [
    chapter('tp', { title: 'Title Page', type: 'front', templateId: 'title-page' }),
    chapter('c1', { title: 'The Storm', content: '<p>It was a <em>dark</em> night &amp; cold.</p><p class="scene-break"></p><p>Morning came.</p>' }),
    chapter('c2', { title: 'Calm', content: '<p>Quiet <strong>waters</strong>.</p>' }),
    chapter('c3', { title: 'Fog', content: '<p>Fog<sup>1</sup> again.</p><h3>Notes</h3><ol><li><p>It always did.</p></li></ol>' }),
    chapter('c4', {
      title: 'Garden',
      content: '<table><tbody><tr><th colspan="2"><p>Sowing</p></th></tr><tr><td rowspan="2"><p>March</p></td><td><p>Peas</p></td></tr><tr><td><p>Beans</p></td></tr></tbody></table>',
    }),
  ]

  it('is a deflated WordprocessingML package with the Heading 1 style and core properties', async () => {
    const dir = tempDir('folivra-docx-')
    try {
      const file = path.join(dir, 'book.docx')
      const small = meta({ description: '<p>Blurb &amp; more</p><p>Second</p>' })
      small.formats = { ...small.formats, paperback: { ...small.formats.paperback, trimSize: '5x8' } }
      fs.writeFileSync(file, await docxBytes(chapters, small, classic))
      const list = spawnSync('unzip', ['-v', file], { encoding: 'utf8' }).stdout
      expect(list).toMatch(/Defl.*word\/document\.xml/)
      const part = (name: string) => spawnSync('unzip', ['-p', file, name], { encoding: 'utf8' }).stdout
      expect(part('\\[Content_Types\\].xml')).toContain('application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml')
      const styles = part('word/styles.xml')
      const heading1 = /<w:style [^>]*w:styleId="Heading1"[\s\S]*?<\/w:style>/.exec(styles)?.[0] ?? ''
      expect(heading1).toContain('<w:sz w:val="36"/>')
      expect(heading1).toContain('<w:keepNext/>')
      expect(heading1).toContain('w:before="480"')
      const core = part('docProps/core.xml')
      expect(core).toContain('<dc:creator>Ann Author</dc:creator>')
      // The description property is plain text, the page the book's trim.
      expect(core).toMatch(/<dc:description>Blurb &amp; more\s+Second<\/dc:description>/)
      const doc = part('word/document.xml')
      expect(doc).toMatch(/<w:pgSz w:w="7200" w:h="11520"/)
      expect(doc).not.toContain('Title Page')
      expect(doc).toContain('w:dropCap="drop"')
      expect(doc).toContain('w:name="_chapter_c1"')
      // The table, its head across both columns and its first month down two rows.
      const table = /<w:tbl>[\s\S]*<\/w:tbl>/.exec(doc)?.[0] ?? ''
      expect(table.match(/<w:tr>/g)).toHaveLength(3)
      expect(table).toContain('<w:gridSpan w:val="2"/>')
      expect(table).toContain('<w:vMerge w:val="restart"/>')
      expect(table).toMatch(/<w:b\/>[\s\S]*Sowing/)
      // The note's marker and its note link to each other.
      for (const name of ['_notes3_n1', '_notes3_r1']) {
        expect(doc).toContain(`w:name="${name}"`)
        expect(doc).toMatch(new RegExp(`<w:hyperlink [^>]*w:anchor="${name}"`))
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true })
    }
  }, 60_000)

  it.runIf(haveSoffice)(
    'opens in the office suite with its text',
    async () => {
      const dir = tempDir('folivra-docx-')
      try {
        const file = path.join(dir, 'book.docx')
        fs.writeFileSync(file, await docxBytes(chapters, meta(), classic))
        const text = fs.readFileSync(officeConvert(file, 'txt:Text', dir), 'utf8')
        for (const expected of ['The Book', 'Ann Author', 'CHAPTER 1', 'The Storm', 'dark night & cold.', '* * *', 'Morning came.', 'CHAPTER 2', 'Quiet waters.', 'Fog1 again.', '1. It always did.', 'Sowing', 'Peas', 'Beans']) {
          expect(text.replace(/\s+/g, ' ')).toContain(expected)
        }
        // The drop cap stands in a frame of its own before the rest of the word.
        expect(text).toMatch(/I\s*t was a dark night/)
        const pdf = officeConvert(file, 'pdf', dir)
        expect(fs.readFileSync(pdf).subarray(0, 5).toString()).toBe('%PDF-')
      } finally {
        fs.rmSync(dir, { recursive: true, force: true })
      }
    },
    240_000,
  )
})
