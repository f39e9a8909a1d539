import { describe, expect, it } from 'vitest'
import {
  buildImportedChapters,
  classifySection,
  countImportWords,
  detectChapters,
  detectManuscript,
  detectManuscriptInSlices,
  isPageBreakMarker,
  normalizeSectionTitle,
  parseInPieces,
  splitAtPageBreaks,
  titleAfterChapterLabel,
  topLevelCuts,
} from './detect'
import { parseFragment } from './cleanup'
import { finish } from './steps'

const summary = (html: string) => detectChapters(html).map((c) => [c.title, c.type, c.confidence, c.source])
const p = (text: string) => `<p>${text}</p>`
const long = (n: number) => p('word '.repeat(n).trim())

describe('chapter detection', () => {
  it('gives one piece for an empty or structureless document', () => {
    expect(detectChapters('  ')).toEqual([{ title: 'Chapter 1', type: 'body', html: '<p></p>', words: 0, confidence: 0.5, source: 'pattern' }])
    const single = detectChapters('<p>Just text.</p><p>* * *</p><p>More.</p>')
    expect(single).toHaveLength(1)
    expect(single[0]).toMatchObject({ title: 'Chapter 1', type: 'body', confidence: 0.7, source: 'pattern', words: 6 })
    expect(single[0].html).toBe('<p>Just text.</p><p class="scene-break"></p><p>More.</p>')
  })

  it('splits at the highest heading level present and keeps lower ones', () => {
    const html = `<h2>One</h2>${long(50)}<h3>Inner</h3>${p('x')}<h2>Two</h2>${long(50)}`
    expect(summary(html)).toEqual([
      ['One', 'body', 0.98, 'heading'],
      ['Two', 'body', 0.98, 'heading'],
    ])
    expect(detectChapters(html)[0].html).toContain('<h3>Inner</h3>')
  })

  it('starts chapters at chapter-title lines, and makes the untitled text before them front matter', () => {
    const titles = ['Chapter 12: The Storm', 'Chapter Twenty-One', 'Chapter XII', 'CHAPTER THE FIRST', 'Part IV', 'Part 4']
    const html = p('Before.') + titles.map((t) => p(t) + long(10)).join('') + p('Chapter XII: The Storm') + p('Part Four')
    const found = detectChapters(html)
    // A chapter label is the chapter's number, which every export prints by itself.
    expect(found.map((c) => [c.title, c.heading])).toEqual([
      ['Dedication', undefined],
      ['The Storm', 'Chapter 12: The Storm'],
      ['', 'Chapter Twenty-One'],
      ['', 'Chapter XII'],
      ['CHAPTER THE FIRST', undefined],
      ['Part IV', undefined],
      ['Part 4', undefined],
    ])
    expect(found[0]).toMatchObject({ type: 'front', confidence: 0.6 })
    expect(found[6].html).toContain('Chapter XII: The Storm')
    expect(found[6].html).toContain('Part Four')
  })

  it('classifies front and back matter and caps their confidence unless a heading started them', () => {
    const html = [p('Prologue'), long(5), p('Chapter 0'), long(5), '<h1>Prologue</h1>', long(5), p('Chapter 1'), long(5), p('Prologue: The Fire'), p('Epilogue'), long(5)].join('')
    expect(summary(html)).toEqual([
      ['Prologue', 'front', 0.9, 'pattern'],
      ['Chapter 0', 'front', 0.9, 'pattern'],
      ['Prologue', 'front', 0.98, 'heading'],
      ['', 'body', 0.95, 'pattern'],
      ['Epilogue', 'back', 0.9, 'pattern'],
    ])
    const acks = `<h1>Acknowledgments</h1>${long(50)}<h1>One</h1>${long(50)}<h1>Acknowledgments</h1>${long(50)}`
    expect(detectChapters(acks).map((c) => c.type)).toEqual(['front', 'body', 'back'])
  })

  it('starts a piece after a page break with the paragraph as its first line', () => {
    const text = 'A'.repeat(58) + '   ' + 'B'.repeat(14)
    const html = `${p('Intro text.')}<p><br style="page-break-before: always"></p>${p(text)}${p('rest')}`
    const found = detectChapters(html)
    expect(found.map((c) => [c.title, c.source, c.confidence])).toEqual([
      ['Dedication', 'pattern', 0.6],
      [`${'A'.repeat(58)}…`, 'pagebreak', 0.85],
    ])
    expect(found[1].html).toBe(`${p(text)}${p('rest')}`)
  })

  it('skips tables of contents: runs of five short headings and link blocks', () => {
    const toc = ['One', 'Two', 'Three', 'Four', 'Five'].map((t) => `<h1>${t}</h1>${p('p. 1')}`).join('')
    const html = `${toc}${long(30)}<h1>One</h1>${long(50)}<h1>Two</h1>${long(50)}<p><a href="#one">One</a> <a href="#two">Two</a></p>`
    const found = detectChapters(html)
    expect(found.map((c) => c.title)).toEqual(['Dedication', 'One', 'Two'])
    expect(found[2].html).not.toContain('href')
    const four = ['One', 'Two', 'Three', 'Four'].map((t) => `<h1>${t}</h1>${p('p. 1')}`).join('')
    expect(detectChapters(four)).toHaveLength(4)
  })

  it.each([
    ['Chapter 3', ''],
    ['CHAPTER THREE', ''],
    ['Chapter XIV.', ''],
    ['chapter twenty-one', ''],
    ['Chapter 3: The Storm', 'The Storm'],
    ['Chapter Three — The  Storm', 'The Storm'],
    ['Chapter iv - Night', 'Night'],
    ['Chapter 12 The Storm', 'The Storm'],
    ['Chapter 3\nThe Storm', 'The Storm'],
    ['Chapter Civil', null],
    ['Chapter One Hundred', null],
    ['CHAPTER THE FIRST', null],
    ['The Chapter 3', null],
    ['Part 3', null],
  ])('the heading %j leaves the title %j after its chapter label', (heading, title) => {
    expect(titleAfterChapterLabel(heading)).toBe(title)
  })

  it('reads a heading set on two lines as a label and a title, and keeps labels of front and back matter', () => {
    const found = detectChapters(`<h1>Chapter 0</h1>${long(5)}<h1>Chapter 1<br>The Storm</h1>${long(5)}<h1>Chapter 2</h1>${long(5)}`)
    expect(found.map((c) => [c.title, c.type])).toEqual([
      ['Chapter 0', 'front'],
      ['The Storm', 'body'],
      ['', 'body'],
    ])
    // Made front matter in the review, an untitled chapter takes its heading back as its title.
    const [front] = buildImportedChapters([{ ...found[2], type: 'front' }])
    expect(front.title).toBe('Chapter 2')
    expect(buildImportedChapters([found[2]])[0].title).toBe('')
  })

  it('drops empty pieces', () => {
    expect(detectChapters('<h1></h1><h1> </h1>')).toEqual([])
  })

  it('normalises and classifies titles', () => {
    expect(normalizeSectionTitle('Author’s  Note!')).toBe('authors note')
    expect(classifySection('Author’s Note')).toBe('front')
    expect(classifySection('Préface')).toBe('body')
    expect(classifySection('Discontents')).toBe('front')
    expect(classifySection('About the Author')).toBe('back')
    expect(classifySection('Acknowledgements', 'pre-body')).toBe('front')
  })

  it('counts words across tags and character references', () => {
    expect(countImportWords('<p>one&nbsp;two</p><p>three</p>')).toBe(3)
    expect(countImportWords('<p></p>')).toBe(0)
  })

  it('builds the chapters of the new project, front, body, back', () => {
    const rows = [
      { title: 'A', type: 'front', html: '<p>a</p>', words: 1 },
      { title: 'B', type: 'body', html: '<p>b</p>', words: 1 },
      { title: 'C', type: 'back', html: '<p>c</p>', words: 1 },
      { title: 'D', type: 'body', html: '<p>d</p>', words: 2 },
    ] as const
    const chapters = buildImportedChapters(rows)
    expect(chapters.map((c) => c.title)).toEqual(['A', 'B', 'D', 'C'])
    chapters.forEach((c, i) => expect(c.id).toMatch(new RegExp(`^imported-${i}-\\d+$`)))
    expect(chapters.map((c) => c.settings.showChapterNumber && c.settings.dropCap)).toEqual([false, true, true, false])
    // Back matter is listed in the contents and the e-book's navigation, front matter is not.
    expect(chapters.map((c) => c.settings.includeInToc)).toEqual([false, true, true, true])
    expect(chapters[2]).toMatchObject({ content: '<p>d</p>', wordCount: 2, status: 'draft', trashed: false, templateId: null, notes: '' })
    expect(new Set(chapters.map((c) => c.modified)).size).toBe(1)
  })
})

describe('untitled text before the first chapter', () => {
  const pageBreak = '<p><br class="page-break" /></p>'
  const chapters = Array.from({ length: 3 }, (_, i) => `${p(`Chapter ${i + 1}: Title ${i + 1}`)}${long(40)}`).join('')
  const prose = (n: number) => Array.from({ length: n }, () => p('The harbour was quiet that night, and the boats knocked against the quay while the tide came in.')).join('')
  const copyright = p('Copyright © 2024 Mara Quill') + p('All rights reserved.') + p('ISBN 978-0-00-000000-0')

  it.each([
    ['a copyright page and a dedication after a page break', copyright + pageBreak + p('For Anna, who waited.'), [['Copyright', 10], ['Dedication', 4]]],
    ['a copyright page that begins with the sign', p('© 2024 Mara Quill. All rights reserved.'), [['Copyright', 7]]],
    ['a dedication before the copyright lines on one page', p('For Anna') + copyright, [['Dedication', 2], ['Copyright', 10]]],
    ['an epigraph with its attribution', p('“The sea has no memory.”') + p('— Old saying'), [['Epigraph', 8]]],
    ['a page break typed inside the last copyright line', p('Copyright 2024 Mara Quill') + `<p>All rights reserved.<br class="page-break" />For Anna</p>`, [['Copyright', 7], ['Dedication', 2]]],
    ['blank lines at the top of the page after a break', copyright + pageBreak + '<p></p><p>&nbsp;</p>' + p('For Anna'), [['Copyright', 10], ['Dedication', 2]]],
    ['several paragraphs of story', prose(4), [['Prologue', 72]]],
    ['a story page after the copyright page', copyright + pageBreak + prose(3), [['Copyright', 10], ['Prologue', 54]]],
    ['two short paragraphs that are no story', prose(2), [['Dedication', 36]]],
    // The line that a page break made the title is the section's first line, not its heading.
    ['a copyright page after a page break', pageBreak + copyright + pageBreak + p('For Anna'), [['Copyright', 10], ['Dedication', 2]]],
    ['a copyright page after a headed foreword', '<h1>Foreword</h1>' + p('Why.') + pageBreak + p('© 2024 Mara Quill') + p('All rights reserved.'), [['Foreword', 1], ['Copyright', 7]]],
  ])('%s are front matter and number no chapter', (_case, lead, sections) => {
    const found = detectChapters(lead + chapters)
    expect(found.map((c) => [c.title, c.type])).toEqual([
      ...sections.map(([title]) => [title, 'front']),
      ['Title 1', 'body'],
      ['Title 2', 'body'],
      ['Title 3', 'body'],
    ])
    expect(found.slice(0, sections.length).map((c) => c.words)).toEqual(sections.map(([, words]) => words))
    expect(found.every((c) => !c.html.includes('page-break'))).toBe(true)
  })

  it('fills a copyright section that the manuscript headed but left empty', () => {
    const found = detectChapters(p('© 2024 Mara Quill') + '<h1>Copyright</h1><h1>Chapter 1</h1>' + long(20))
    expect(found.map((c) => [c.title, c.type, c.html])).toEqual([
      ['Copyright', 'front', '<p>© 2024 Mara Quill</p>'],
      ['', 'body', long(20)],
    ])
  })

  it('keeps a page that names its own section, and pages after a break that follow a heading', () => {
    const found = detectChapters(`${p('Copyright 2024')}${pageBreak}${p('Acknowledgements')}${p('To all.')}<h1>One</h1>${long(20)}${pageBreak}${p('Second page')}${long(20)}`)
    expect(found.map((c) => [c.title, c.type])).toEqual([
      ['Copyright', 'front'],
      ['Acknowledgements', 'front'],
      ['One', 'body'],
      ['Second page', 'body'],
    ])
  })

  it('makes only the untitled opening front matter where page breaks alone start the chapters', () => {
    const found = detectChapters(`${p('For Anna')}${pageBreak}${p('The Harbour')}${prose(3)}${pageBreak}${p('The Ferry')}${prose(3)}`)
    expect(found.map((c) => [c.title, c.type, c.source])).toEqual([
      ['Dedication', 'front', 'pattern'],
      ['The Harbour', 'body', 'pagebreak'],
      ['The Ferry', 'body', 'pagebreak'],
    ])
  })

  it('splits a paragraph at a page break typed inside it, losing none of its text', () => {
    const [before, mark, after] = splitAtPageBreaks(Array.from(parseFragment('<p style="x">end<br class="page-break">next <em>word</em></p>').children))
    expect([before.outerHTML, mark.outerHTML, after.outerHTML]).toEqual(['<p style="x">end</p>', '<br class="page-break">', '<p style="x">next <em>word</em></p>'])
    expect(isPageBreakMarker(mark)).toBe(true)
  })
})

describe('a book in parts', () => {
  const chapter = (title: string, text = 'word word word') => `<h2>${title}</h2>${p(text)}`

  it('starts a chapter at each heading under a part, and keeps the part heading a piece of its own', () => {
    const ref = `<sup><a href="#footnote-1" id="footnote-ref-1">[1]</a></sup>`
    const html =
      `<h1>Foreword</h1>${p('Why.')}<h2>A word on names</h2>${p('Names.')}` +
      `<h1>Part One</h1>${p('Between the wars.')}<h2>The Orchard</h2><p>Apples${ref}.</p><h3>Winter</h3>${p('Frost.')}<h2>Frost</h2>${p('Cold.')}` +
      `<h1>Part Two</h1><h2>The City</h2>${p('Streets.')}` +
      `<h1>Notes</h1><h2>Sources</h2>${p('Letters.')}` +
      `<ol><li id="footnote-1"><p>Picked in May. <a href="#footnote-ref-1">↑</a></p></li></ol>`
    const found = detectChapters(html)
    expect(found.map((c) => [c.title, c.type, c.source])).toEqual([
      ['Foreword', 'front', 'heading'],
      ['Part One', 'body', 'heading'],
      ['The Orchard', 'body', 'heading'],
      ['Frost', 'body', 'heading'],
      ['Part Two', 'body', 'heading'],
      ['The City', 'body', 'heading'],
      ['Notes', 'back', 'heading'],
    ])
    // Headings outside a part, and the lower ones inside a chapter, stay in the text; each
    // chapter has its own notes.
    expect(found[0].html).toContain('<h2>A word on names</h2>')
    expect(found[1].html).toBe(p('Between the wars.'))
    expect(found[2].html).toBe('<p>Apples<sup>1</sup>.</p><h3>Winter</h3><p>Frost.</p><h3>Notes</h3><ol><li><p>Picked in May.</p></li></ol>')
    expect(found[6].html).toContain('<h2>Sources</h2>')
  })

  it('lifts a typed contents list that names the chapters under the parts', () => {
    const titles = ['The Orchard', 'Frost', 'The Cellar']
    const list = p('Contents') + ['Part One', ...titles].map((t, i) => p(`${t} ..... ${i + 1}`)).join('')
    const html = list + '<h1>Part One</h1>' + titles.map((t) => chapter(t, 'word '.repeat(20))).join('')
    expect(detectChapters(html).map((c) => [c.title, c.typedContents ?? false])).toEqual([
      ['Contents', true],
      ['Part One', false],
      ...titles.map((t) => [t, false]),
    ])
  })

  // The outline decides: under a part heading the next level down starts chapters, whatever
  // else stands at the top level; a top-level heading that is no part is a piece of its own and
  // keeps its subheadings. In a book in parts every heading stays as written and prints no
  // number of its own, since the parts are counted among the chapters.
  const h = (level: number, title: string) => `<h${level}>${title}</h${level}>${p('word word word')}`
  it.each([
    [
      'parts numbered in figures, in words and in Roman numerals',
      ['Part 1', 'Part Four', 'Part IX'].map((t, i) => h(1, t) + h(2, `Chapter ${i + 1}`)).join(''),
      [['Part 1', 'body'], ['Chapter 1', 'body'], ['Part Four', 'body'], ['Chapter 2', 'body'], ['Part IX', 'body'], ['Chapter 3', 'body']],
    ],
    [
      'parts set as second-level headings with their chapters below',
      h(2, 'Part One') + h(3, 'The Orchard') + h(4, 'Winter') + h(2, 'Part Two') + h(3, 'The City'),
      [['Part One', 'body'], ['The Orchard', 'body'], ['Part Two', 'body'], ['The City', 'body']],
    ],
    [
      'a novella with an interlude between its parts',
      h(1, 'Prologue') + h(1, 'Part I') + ['One', 'Two', 'Three'].map((n) => h(2, `Chapter ${n}`)).join('') +
        h(1, 'Interlude') + h(2, 'The Letter') + h(1, 'Part II') + ['Four', 'Five', 'Six'].map((n) => h(2, `Chapter ${n}`)).join('') + h(1, 'Epilogue'),
      [
        ['Prologue', 'front'],
        ['Part I', 'body'], ['Chapter One', 'body'], ['Chapter Two', 'body'], ['Chapter Three', 'body'],
        ['Interlude', 'body'],
        ['Part II', 'body'], ['Chapter Four', 'body'], ['Chapter Five', 'body'], ['Chapter Six', 'body'],
        ['Epilogue', 'back'],
      ],
    ],
    [
      'a chapter at the top level beside the parts',
      h(1, 'Part One') + h(2, 'Frost') + h(1, 'The Long Winter') + h(2, 'Snow'),
      [['Part One', 'body'], ['Frost', 'body'], ['The Long Winter', 'body']],
    ],
    [
      'chapters two levels under their parts',
      h(1, 'Part One') + h(3, 'Frost') + h(3, 'Thaw'),
      [['Part One', 'body'], ['Frost', 'body'], ['Thaw', 'body']],
    ],
    ['no parts at all', h(1, 'Spring') + h(2, 'Rain') + h(1, 'Summer'), [['Spring', 'body'], ['Summer', 'body']]],
  ])('%s', (_case, html, expected) => {
    const found = detectChapters(html)
    expect(found.map((c) => [c.title, c.type])).toEqual(expected)
    expect(found.every((c) => c.confidence >= 0.95)).toBe(true)
    const inParts = expected.some(([t]) => t.startsWith('Part'))
    expect(found.filter((c) => c.type === 'body').map((c) => c.unnumbered ?? false)).toEqual(found.filter((c) => c.type === 'body').map(() => inParts))
    // The subheadings of a piece that is no part stay in its text.
    for (const sub of ['The Letter', 'Snow', 'Rain', 'Winter']) if (html.includes(`>${sub}</h`)) expect(found.some((c) => c.html.includes(`>${sub}</h`))).toBe(true)
  })

  it('a piece of a book in parts becomes a chapter that prints no number', () => {
    const records = buildImportedChapters(detectChapters(h(1, 'Part I') + h(2, 'Chapter One')))
    expect(records.map((r) => [r.title, r.settings.showChapterNumber])).toEqual([
      ['Part I', false],
      ['Chapter One', false],
    ])
    expect(buildImportedChapters(detectChapters(h(1, 'Chapter One'))).map((r) => [r.title, r.settings.showChapterNumber])).toEqual([['', true]])
  })
})

describe('a contents list typed into the manuscript', () => {
  const titles = ['One: Low Water', 'Two: The Ferry', 'Three: Salt', 'Four: Ashore', 'Five: Night Tide']
  const back = ['Acknowledgements', 'About the Author']
  // The manuscript's own chapters, numbered as a heading and titled after the label.
  const chapters = (heading: (t: string, i: number) => string) =>
    titles.map((t, i) => heading(t, i) + long(30)).join('') + back.map((t) => `<h1>${t}</h1>${long(20)}`).join('')
  const typed = (line: (t: string, i: number) => string) => titles.map((t, i) => p(line(t, i))).join('') + back.map((t) => p(t)).join('')

  it.each([
    ['lines as the headings, under a Contents heading', '<h1>Contents</h1>', (t: string) => `Chapter ${t}`, (t: string) => `<h1>Chapter ${t}</h1>`],
    ['lines with page numbers after dot leaders, under a Contents line', p('Contents'), (t: string, i: number) => `Chapter ${t} ..... ${i * 9 + 3}`, (t: string) => `<h1>Chapter ${t}</h1>`],
    ['numbered lines, tab and page, before headings in figures', p('Table of Contents'), (t: string, i: number) => `Chapter ${t}\t${i + 1}`, (t: string, i: number) => `<h1>Chapter ${i + 1}: ${t.split(': ')[1]}</h1>`],
    ['lines with blank paragraphs between them, without a heading', '', (t: string) => `Chapter ${t}</p><p>`, (t: string) => `<p>Chapter ${t}</p>`],
  ])('%s are one front-matter section, and open no chapter', (_case, head, line, heading) => {
    const html = `<h1 class="book-title">Low Water</h1>${p('by A. Writer')}${head}${typed(line)}${chapters(heading)}`
    const found = detectManuscript(html).chapters
    expect(found.map((c) => [c.title, c.type])).toEqual([
      ['Contents', 'front'],
      ...titles.map((t) => [t.split(': ')[1], 'body']),
      ['Acknowledgements', 'back'],
      ['About the Author', 'back'],
    ])
    expect(found[0].typedContents).toBe(true)
    expect(found[0].html).toContain('Acknowledgements')
    expect(found.slice(1).every((c) => c.words > 0)).toBe(true)
  })

  it('leaves short lines alone that do not repeat the titles of later chapters', () => {
    // Dialogue in short lines, one of them a later chapter's title, and a recap after its chapters.
    const dialogue = [p('Low Water'), p('"Yes."'), p('"No."'), p('"Why?"'), p('"Because."')].join('')
    const recap = titles.map((t) => p(`Chapter ${t}`)).join('')
    const found = detectChapters(`<h1>Opening</h1>${dialogue}${chapters((t) => `<h1>Chapter ${t}</h1>`)}${recap}`)
    expect(found.some((c) => c.typedContents)).toBe(false)
    expect(found[0].html).toContain('Because.')
  })

  it('goes on with the text before the list after it', () => {
    const html = `${p('A first line of the book.')}${p('Contents')}${typed((t) => `Chapter ${t}`)}${p('A dedication line.')}${chapters((t) => `<h1>Chapter ${t}</h1>`)}`
    const found = detectChapters(html)
    expect(found.slice(0, 2).map((c) => c.title)).toEqual(['Dedication', 'Contents'])
    expect(found[0].html).toBe(`${p('A first line of the book.')}${p('A dedication line.')}`)
  })

  it('becomes the book\'s generated contents, as a Contents heading does, unless the author keeps it as their own', () => {
    const [typedList, headed, own, renamed, other] = buildImportedChapters([
      { title: 'Contents', type: 'front', html: '<p>Chapter One</p>', words: 2, typedContents: true },
      { title: 'Table of Contents', type: 'front', html: '<p></p>', words: 0 },
      { title: 'Contents', type: 'front', html: '<p>My list</p>', words: 2, typedContents: true, ownContents: true },
      { title: 'Reading list', type: 'front', html: '<p>Books</p>', words: 1, typedContents: true },
      { title: 'Contents', type: 'body', html: '<p>text</p>', words: 1 },
    ])
    expect([typedList, headed].map((c) => [c.templateId, c.content, c.wordCount, c.settings.includeInToc])).toEqual([
      ['toc', '', 0, false],
      ['toc', '', 0, false],
    ])
    expect([own, renamed, other].map((c) => [c.templateId, c.content])).toEqual([
      [null, '<p>My list</p>'],
      [null, '<p>Books</p>'],
      [null, '<p>text</p>'],
    ])
  })
})

describe('the manuscript\'s title lines and notes', () => {
  const chapters = (n: number) => Array.from({ length: n }, (_, i) => `<h1>Chapter ${i + 1}</h1>${long(20)}`).join('')

  it.each([
    ['title, subtitle and author styles', '<h1 class="book-title">The Salt Road</h1><h2 class="book-subtitle">A Novel</h2><p class="book-author">Mara Quill</p>', ['The Salt Road', 'A Novel', 'Mara Quill']],
    ['a byline after bookmarks and blank lines', '<a id="top"></a><h1 class="book-title">The Salt Road</h1><p></p><p>by Mara Quill</p>', ['The Salt Road', '', 'Mara Quill']],
    ['a title alone', '<h1 class="book-title">The Salt Road</h1>', ['The Salt Road', '', '']],
    ['a title and a byline typed as the first two lines', '<p></p><p style="text-align: center">The Salt Road</p><p>by Mara Quill</p>', ['The Salt Road', '', 'Mara Quill']],
    // The office suite has no author style: the name is the title page's last line.
    ['a name that ends the title page', '<h1 class="book-title">The Salt Road</h1><h2 class="book-subtitle">A Novel</h2><p>Mara J. Quill</p><p><br class="page-break" /></p>', ['The Salt Road', 'A Novel', 'Mara J. Quill']],
    ['a centred name under the title', '<h1 class="book-title">The Salt Road</h1><p class="centred">Mara Quill</p>', ['The Salt Road', '', 'Mara Quill']],
    ['a title, a subtitle and a byline typed as the first lines', p('The Salt Road') + p('A Novel') + p('by Mara Quill'), ['The Salt Road', 'A Novel', 'Mara Quill']],
    // A word processor's title page without the Title style: short centred lines.
    ['three centred lines before a page break', '<p class="centred">The Salt Road</p><p class="centred">A Novella</p><p class="centred">Mara van Lind</p><p><br class="page-break" /></p>', ['The Salt Road', 'A Novella', 'Mara van Lind']],
    ['two centred lines before the first heading', '<p class="centred">The Salt Road</p><p></p><p class="centred">Mara Lind</p>', ['The Salt Road', '', 'Mara Lind']],
  ])('%s fill the metadata and open no chapter', (_case, head, [title, subtitle, author]) => {
    const found = detectManuscript(head + chapters(3))
    expect([found.title, found.subtitle, found.author]).toEqual([title, subtitle, author])
    expect(found.chapters.map((c) => [c.title, c.type])).toEqual([
      ['', 'body'],
      ['', 'body'],
      ['', 'body'],
    ])
  })

  it.each([
    ['a story that opens with a sentence and a paragraph beginning "By"', [p('The night was dark.'), p('By morning the fog had gone')]],
    ['a byline that is a sentence', [p('The Salt Road'), p('By the sea, where the road ends.')]],
    ['a chapter line before a byline', [p('Chapter 1'), p('by Mara Quill')]],
    ['plain lines that are not all centred', [p('The Salt Road'), '<p class="centred">Mara Lind</p>']],
    ['a centred dedication of two lines', ['<p class="centred">For my mother</p>', '<p class="centred">and my father</p>']],
    ['four centred lines', ['<p class="centred">The Salt Road</p>', '<p class="centred">A Novella</p>', '<p class="centred">Book One</p>', '<p class="centred">Mara Lind</p>']],
    ['centred lines of sentences', ['<p class="centred">The Salt Road</p>', '<p class="centred">It was late.</p>']],
  ])('leaves typed lines in the text for %s', (_case, lines) => {
    const found = detectManuscript(lines.join('') + chapters(2))
    expect([found.title, found.author]).toEqual(['', ''])
    expect(found.chapters.map((c) => c.html).join('')).toContain(`<p>${lines[1].replace(/<[^>]*>/g, '')}</p>`)
  })

  it.each([
    ['a sentence', p('She wrote it by the sea.')],
    ['a line that does not end the title page', p('Mara Quill') + p('For Anna')],
  ])('keeps a plain line after the title in the text: %s', (_case, lines) => {
    const found = detectManuscript(`<h1 class="book-title">The Salt Road</h1>${lines}<p><br class="page-break" /></p>${chapters(2)}`)
    expect([found.title, found.author]).toEqual(['The Salt Road', ''])
    expect(found.chapters[0].html).toContain(lines.slice(3, 13))
  })

  it('keeps Title-style lines as chapters where the manuscript uses the style for every chapter, or after its text begins', () => {
    const everyChapter = '<h1 class="book-title">One</h1>' + long(20) + '<h1 class="book-title">Two</h1>' + long(20)
    expect(detectManuscript(everyChapter)).toMatchObject({ title: '', chapters: [{ title: 'One' }, { title: 'Two' }] })
    const late = p('Some words first.') + '<h1 class="book-title">Late</h1>' + long(20)
    expect(detectManuscript(late)).toMatchObject({ title: '', chapters: [{ title: 'Dedication' }, { title: 'Late' }] })
  })

  it('takes the title away before the heading level is chosen: chapters set as second-level headings still split', () => {
    const html = '<h1 class="book-title">The Salt Road</h1>' + ['One', 'Two'].map((t) => `<h2>${t}</h2>${long(20)}`).join('')
    expect(detectChapters(html).map((c) => c.title)).toEqual(['One', 'Two'])
  })

  it('gives each chapter its own notes, numbered from one, and leaves the last chapter its own text', () => {
    const ref = (n: number) => `<sup><a href="#footnote-${n}" id="footnote-ref-${n}">[${n}]</a></sup>`
    const note = (n: number, text: string) => `<li id="footnote-${n}"><p> ${text} <a href="#footnote-ref-${n}">↑</a></p></li>`
    const html =
      `<h1>Chapter One</h1><p>North${ref(1)} road.</p><p>Fog${ref(2)}.</p>` +
      `<h1>Chapter Two</h1><p>Night${ref(3)}.</p>` +
      `<h1>Acknowledgements</h1><p>Thanks to everyone.</p>` +
      `<ol>${note(1, 'By the compass.')}${note(2, 'It always did.')}${note(3, 'A dark one.')}</ol>`
    const [one, two, acks] = detectChapters(html)
    expect(one.html).toBe('<p>North<sup>1</sup> road.</p><p>Fog<sup>2</sup>.</p><h3>Notes</h3><ol><li><p>By the compass.</p></li><li><p>It always did.</p></li></ol>')
    expect(two.html).toBe('<p>Night<sup>1</sup>.</p><h3>Notes</h3><ol><li><p>A dark one.</p></li></ol>')
    expect(acks).toMatchObject({ title: 'Acknowledgements', type: 'back', html: '<p>Thanks to everyone.</p>' })
  })
})

describe('detection in slices', () => {
  const ref = (n: number) => `<sup><a href="#footnote-${n}" id="footnote-ref-${n}">[${n}]</a></sup>`
  const note = (n: number) => `<li id="footnote-${n}"><p> Note ${n}. <a href="#footnote-ref-${n}">↑</a></p></li>`
  const toc = ['One', 'Two', 'Three', 'Four', 'Five'].map((t) => `<h1>${t}</h1>${p('p. 1')}`).join('')
  const body = Array.from(
    { length: 60 },
    (_, i) =>
      `<h1>Chapter ${i + 1}${i % 7 === 0 ? '<br>The Storm' : ''}</h1>` +
      `<p style="font-family: X; text-indent: 1em"><span>"Word</span>${ref(i + 1)} -- it's late..."</p>` +
      `<p>* * *</p><p>T</p><p>he rest.</p>${long(30)}`,
  ).join('')
  const manuscript =
    '<h1 class="book-title">The Salt Road</h1><p>by Mara Quill</p><h1>Dedication</h1>' + p('For the keepers.') + toc + body +
    `${p('Afterword text.')}<p><br style="page-break-before: always"></p>${p('About the Author')}${p('Writes.')}` +
    `<h1>Acknowledgements</h1>${p('Thanks.')}<ol>${Array.from({ length: 60 }, (_, i) => note(i + 1)).join('')}</ol>`

  it.each([
    ['a manuscript with title lines, contents, notes, page breaks and scene breaks', manuscript],
    ['a manuscript without chapters', `${p('Just text.')}<p>* * *</p>${long(5).repeat(60)}`],
    ['an empty manuscript', ' '],
  ])('gives the result of one go for %s, in many slices', async (_what, html) => {
    let pauses = 0
    const pause = async () => {
      pauses++
    }
    expect(await detectManuscriptInSlices(html, { sliceMs: 0, pause })).toEqual(detectManuscript(html))
    if (html.trim()) expect(pauses).toBeGreaterThan(50)
  })

  it('parses the manuscript a run of its top-level elements at a time, as one parse would', () => {
    const table = '<table><tr><td><p>a</p></td><td>b<br />c</td></tr></table>'
    const lists = '<ol><li><p>one <strong>two</strong></p><ul><li>x</li></ul></li></ol><p><img src="data:image/png;base64,AAAA" /></p>'
    const html = manuscript + table + lists + manuscript
    const cuts = topLevelCuts(html, 200)!
    expect(cuts.length).toBeGreaterThan(20)
    expect(finish(parseInPieces(html, 200)).innerHTML).toBe(parseFragment(html).innerHTML)
    // Markup that does not nest properly, or holds what is not plain text, is parsed in one go.
    for (const odd of ['<p>a<b>b</p>c</b>', '<p>a</p><!-- <p> --><p>b</p>', '<p>a > b</p>', '<p/>x', '<svg><p>x</p></svg>', '<p>open']) {
      expect(topLevelCuts(odd, 1)).toBeNull()
      expect(finish(parseInPieces(odd + html, 200)).innerHTML).toBe(parseFragment(odd + html).innerHTML)
    }
  })

  it('gives the page its turn between slices and stops when the import is abandoned', async () => {
    const abandon = new AbortController()
    let pauses = 0
    const pause = async () => {
      if (++pauses === 3) abandon.abort()
    }
    await expect(detectManuscriptInSlices(manuscript, { sliceMs: 0, pause, signal: abandon.signal })).rejects.toThrow()
    expect(pauses).toBe(3)
    // With the default slice and pause, the same result as in one go.
    expect(await detectManuscriptInSlices(manuscript)).toEqual(detectManuscript(manuscript))
  })
})
