import JSZip from 'jszip'
import { describe, expect, it, vi } from 'vitest'
import { bombDocx, minimalDocx, paragraph, pictureDocx, withDeclaredSizes } from '../testing/docxFixtures.mjs'
import { ImportRefusal, openCheckedArchive } from './docxArchive'
import { convertDocxBytes } from './docxConvert'
import { bodyChunks } from './docxChunks'
import { detectChapters, detectManuscript } from './detect'
import { checkPicturePlaces, picturesTooLarge, tooManyPlaces } from './pictureBounds'

const small = { entries: 8, textBytes: 4000, totalBytes: 9000 }

async function manyEntries(n: number): Promise<Uint8Array> {
  const zip = new JSZip()
  for (let i = 0; i < n; i++) zip.file(`word/part${i}.xml`, '<a/>')
  return zip.generateAsync({ type: 'uint8array' })
}

describe('a Word package is checked against its bounds before the converter reads it', () => {
  it.each([
    ['too many entries', () => manyEntries(9), 'it holds more than 8 parts'],
    ['text that declares too much', () => bombDocx(5000), 'its text unpacks to more than 0.0 MB'],
    ['text that lies about its size', async () => withDeclaredSizes(await bombDocx(50_000)), 'its text unpacks to more than 0.0 MB'],
    ['pictures beyond the total', () => minimalDocx({ extra: { 'word/media/a.png': new Uint8Array(10_000) } }), 'it unpacks to more than 0.0 MB'],
    [
      'pictures that lie about their size',
      async () => withDeclaredSizes(await minimalDocx({ extra: { 'word/media/a.png': new Uint8Array(10_000) } }), 10, 'word/media/a.png'),
      'it unpacks to more than 0.0 MB',
    ],
  ])('%s is refused', async (_case, make, message) => {
    const refusal = await openCheckedArchive(await make(), undefined, small).catch((e) => e)
    expect(refusal).toBeInstanceOf(ImportRefusal)
    expect(refusal.message).toContain(message)
  })

  it('a package within the bounds opens with the parts asked for', async () => {
    const { parts } = await openCheckedArchive(await minimalDocx({ core: '<dc:title>T</dc:title>' }), undefined, small)
    expect(parts.get('word/document.xml')).toContain('Text.')
    expect(parts.get('docProps/core.xml')).toContain('<dc:title>T</dc:title>')
  })

  it('a real bomb is refused before the converter is asked, with the bounds the import uses', async () => {
    // 40 MB of markup in a package of some 40 KB.
    const bytes = await bombDocx(40 * 1024 * 1024)
    expect(bytes.length).toBeLessThan(1024 * 1024)
    const convertToHtml = vi.fn()
    const lying = withDeclaredSizes(bytes)
    for (const b of [bytes, lying]) {
      await expect(convertDocxBytes(b, async () => ({ convertToHtml }))).rejects.toThrow(
        'This file could not be imported: its text unpacks to more than 32.0 MB.',
      )
    }
    expect(convertToHtml).not.toHaveBeenCalled()
  }, 60_000)
})

const rule = (inner: string) => `<w:p><w:r><w:pict>${inner}</w:pict></w:r></w:p>`
const bordered = (val: string) => `<w:p><w:pPr><w:pBdr><w:bottom w:val="${val}" w:sz="6" w:space="1" w:color="auto"/></w:pBdr></w:pPr></w:p>`

describe('Word documents', () => {
  it.each([
    ['a horizontal-rule rectangle', rule('<v:rect style="width:0;height:1.5pt" o:hralign="center" o:hrstd="t" o:hr="t" fillcolor="#a0a0a0" stroked="f"/>'), true],
    ['an empty paragraph with a bottom border', bordered('single'), true],
    ['an empty paragraph whose border is switched off', bordered('nil'), false],
    ['a bordered paragraph with text', '<w:p><w:pPr><w:pBdr><w:bottom w:val="single"/></w:pBdr></w:pPr><w:r><w:t>Kept</w:t></w:r></w:p>', false],
  ])('%s between two paragraphs: scene break %s', async (_case, between, isBreak) => {
    const { html } = await convertDocxBytes(await minimalDocx({ body: paragraph('Before.') + between + paragraph('After.') }))
    const [chapter] = detectChapters(html)
    expect(chapter.html.includes('<p class="scene-break"></p>')).toBe(isBreak)
    expect(chapter.html).toContain('Before.')
    expect(chapter.html).toContain('After.')
  })

  const pageBreak = '<w:p><w:r><w:br w:type="page"/></w:r></w:p>'
  const startsPage = (text: string, val = '') => `<w:p><w:pPr><w:pageBreakBefore${val}/></w:pPr><w:r><w:t>${text}</w:t></w:r></w:p>`
  it.each([
    ['a page break of its own', paragraph('Copyright 2024 A. Writer') + pageBreak + paragraph('For Anna'), ['Copyright', 'Dedication']],
    ['a page break at the end of a line', '<w:p><w:r><w:t>Copyright 2024 A. Writer</w:t><w:br w:type="page"/></w:r></w:p>' + paragraph('For Anna'), ['Copyright', 'Dedication']],
    ['a paragraph set to start a page', paragraph('Copyright 2024 A. Writer') + startsPage('For Anna'), ['Copyright', 'Dedication']],
    ['a paragraph whose page start is switched off', paragraph('Copyright 2024 A. Writer') + startsPage('For Anna', ' w:val="0"'), ['Copyright']],
  ])('%s starts a page of front matter of its own', async (_case, lead, titles) => {
    const { html } = await convertDocxBytes(await minimalDocx({ body: lead + paragraph('Chapter 1: The Harbour') + paragraph('Text.') }))
    const found = detectChapters(html)
    expect(found.map((c) => [c.title, c.type])).toEqual([...titles.map((t) => [t, 'front']), ['The Harbour', 'body']])
    expect(found.map((c) => c.html).join('')).toContain('For Anna')
  })

  // A title page typed without the Title style: centred plain lines. Centring alone marks no
  // heading, list item or styled paragraph, and the mark never reaches a chapter's text.
  const centred = (text: string, props = '') => `<w:p><w:pPr>${props}<w:jc w:val="center"/></w:pPr><w:r><w:t>${text}</w:t></w:r></w:p>`
  it.each([
    ['plain centred lines', ['The Salt Road', 'A Novella', 'Mara Lind'].map((t) => centred(t)).join(''), ['The Salt Road', 'A Novella', 'Mara Lind']],
    ['centred lines of the body text style', ['The Salt Road', 'Mara Lind'].map((t) => centred(t, '<w:pStyle w:val="TextBody"/>')).join(''), ['The Salt Road', '', 'Mara Lind']],
    ['lines not centred', paragraph('The Salt Road') + paragraph('Mara Lind'), ['', '', '']],
    ['centred list items', ['The Salt Road', 'Mara Lind'].map((t) => centred(t, '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>')).join(''), ['', '', '']],
  ])('%s before the first chapter: the title page', async (_case, lead, [title, subtitle, author]) => {
    const body = lead + pageBreak + centred('Chapter 1', '<w:pStyle w:val="Heading1"/>') + centred('A centred line of the story.')
    const found = detectManuscript((await convertDocxBytes(await minimalDocx({ body }))).html)
    expect([found.title, found.subtitle, found.author]).toEqual([title, subtitle, author])
    expect(found.chapters.at(-1)).toMatchObject({ title: '', type: 'body', source: 'heading' })
    expect(found.chapters.at(-1)?.html).toBe('<p>A centred line of the story.</p>')
  })

  it('the core properties give the title and the author', async () => {
    const withCore = await convertDocxBytes(
      await minimalDocx({ core: '<dc:title> The Salt &amp; the Sea </dc:title><dc:creator>Mara Quill</dc:creator>' }),
    )
    expect([withCore.title, withCore.author]).toEqual(['The Salt & the Sea', 'Mara Quill'])
    const without = await convertDocxBytes(await minimalDocx())
    expect([without.title, without.author]).toEqual(['', ''])
  })
})

describe('the places of a picture in the text are counted before the converter writes them', () => {
  const small = { placesOfOnePicture: 5, dataUrlBytes: 10_000 }
  const placesOf = async (bytes: Uint8Array) => {
    const { parts, sizes } = await openCheckedArchive(bytes, [
      'word/document.xml',
      'word/_rels/document.xml.rels',
    ])
    return () => checkPicturePlaces(parts, sizes, small)
  }

  it.each([
    ['a picture placed once too often', 100, 6, tooManyPlaces(small)],
    ['places whose data URLs pass the total', 2000, 5, picturesTooLarge(small)],
  ])('%s is refused', async (_case, pictureBytes, places, message) => {
    expect(await placesOf(await pictureDocx({ pictureBytes, places }))).toThrow(message)
  })

  it('passes a picture within both bounds, and places without a picture in the package', async () => {
    expect(await placesOf(await pictureDocx({ pictureBytes: 100, places: 5 }))).not.toThrow()
    const dangling = await minimalDocx({ body: `<w:p><w:r><w:drawing><a:blip xmlns:a="a" xmlns:r="r" r:embed="rId9"/></w:drawing></w:r></w:p>`.repeat(50) })
    expect(await placesOf(dangling)).not.toThrow()
  })

  it('refuses a large picture placed many times with the bounds the import uses, before the converter is asked', async () => {
    // 4 MB placed 100 times: some 530 MiB of data URLs from a package of a few kilobytes.
    const bytes = await pictureDocx({ pictureBytes: 4 * 1024 * 1024, places: 100 })
    const convertToHtml = vi.fn()
    await expect(convertDocxBytes(bytes, async () => ({ convertToHtml }))).rejects.toThrow(
      'This file could not be imported: its pictures, at every place the text shows them, come to more than 256 MiB.',
    )
    expect(convertToHtml).not.toHaveBeenCalled()
  })

  it('converts a picture within the bounds into the text at each of its places', async () => {
    const { html } = await convertDocxBytes(await pictureDocx({ pictureBytes: 300, places: 3 }))
    expect(html.match(/<img src="data:image\/png;base64,/g)).toHaveLength(3)
  })
})

describe('a long document is converted a run of its top-level elements at a time', () => {
  const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
  const item = (text: string) => `<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>${text}</w:t></w:r></w:p>`
  const heading = (text: string) => `<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>${text}</w:t></w:r></w:p>`
  const table = '<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell one</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>cell two</w:t></w:r></w:p></w:tc></w:tr></w:tbl>'
  const body = [
    heading('Chapter 1'), paragraph('The first page.'), '<!-- a comment <w:p> -->', table,
    item('one'), item('two'), item('three'), item('four'),
    paragraph('After the list.'), '<w:p><w:r><w:t>end</w:t><w:br w:type="page"/><w:t>next</w:t></w:r></w:p>',
    heading('Chapter 2'), paragraph('Second chapter.'), item('five'), item('six'), paragraph('Last.'),
    '<w:sectPr><w:pgSz w:w="12240" w:h="15840"/></w:sectPr>',
  ].join('')
  const extra = {
    'word/styles.xml': `<?xml version="1.0"?><w:styles ${W}><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style></w:styles>`,
    'word/numbering.xml':
      `<?xml version="1.0"?><w:numbering ${W}><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>` +
      '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>',
    'word/_rels/document.xml.rels':
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>' +
      '<Relationship Id="r2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/></Relationships>',
  }

  it('cuts only between top-level elements, never inside a list or before the section properties, and the runs make the body', async () => {
    const xml = `<?xml version="1.0"?><w:document ${W}><w:body>${body}</w:body></w:document>`
    const chunks = bodyChunks(xml, 1)!
    expect(chunks.runs.length).toBeGreaterThan(5)
    expect(chunks.runs.map(([from, to]) => xml.slice(from, to)).join('')).toBe(body)
    const starts = chunks.runs.map(([from, to]) => xml.slice(from, to))
    // Neither a list's items nor the paragraph right after a list start a run.
    expect(starts.filter((r) => r.startsWith('<w:p><w:pPr><w:numPr>') || r.startsWith(paragraph('After the list.')))).toEqual([])
    expect(starts.some((r) => r.startsWith('<w:sectPr'))).toBe(false)
    expect(starts.some((r) => r.startsWith(table))).toBe(true)
    expect(bodyChunks(xml)).toBeNull()
    expect(bodyChunks(`<w:document ${W}><w:body>${paragraph('a')}<w:p></w:body></w:document>`, 1)).toBeNull()
  })

  it('gives the HTML of one conversion of the whole', async () => {
    const bytes = await minimalDocx({ body, extra })
    const whole = await convertDocxBytes(bytes)
    const inRuns = await convertDocxBytes(bytes, undefined, 1)
    expect(inRuns.html).toBe(whole.html)
    expect(whole.html).toContain('<ol><li>one</li><li>two</li><li>three</li><li>four</li></ol>')
    expect(whole.html).toContain('<h1>Chapter 2</h1>')
  })
})
