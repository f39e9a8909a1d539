// Small Word packages made in the tests: a minimal document around some body markup, and the
// hostile forms of a package (one that unpacks to far more than it declares, one with a great
// many entries). Used by the unit tests and the browser tests alike.
import JSZip from 'jszip'

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'

export const paragraph = (text) => `<w:p><w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`

// A package the converter reads: `body` is the markup inside <w:body>; `core` the markup inside
// the core properties (none without it); `extra` more entries by name.
export async function minimalDocx({ body = paragraph('Text.'), core, extra = {} } = {}) {
  const zip = new JSZip()
  zip.file(
    '[Content_Types].xml',
    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  )
  zip.file(
    '_rels/.rels',
    '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
  )
  zip.file(
    'word/document.xml',
    `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}" xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office"><w:body>${body}</w:body></w:document>`,
  )
  if (core !== undefined) {
    zip.file(
      'docProps/core.xml',
      '<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" ' +
        `xmlns:dc="http://purl.org/dc/elements/1.1/">${core}</cp:coreProperties>`,
    )
  }
  for (const [name, content] of Object.entries(extra)) zip.file(name, content)
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })
}

// The same package with the entry `name` declaring `size` unpacked bytes, in its local header
// and the directory alike: the declared size passes any bound, the real one does not.
export function withDeclaredSizes(bytes, size = 100, name = 'word/document.xml') {
  const out = new Uint8Array(bytes)
  const view = new DataView(out.buffer)
  const named = (at, length) => new TextDecoder().decode(out.subarray(at, at + length)) === name
  let at = 0
  while (view.getUint32(at, true) === 0x04034b50) {
    if (named(at + 30, view.getUint16(at + 26, true))) view.setUint32(at + 22, size, true)
    at += 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true) + view.getUint32(at + 18, true)
  }
  while (view.getUint32(at, true) === 0x02014b50) {
    if (named(at + 46, view.getUint16(at + 28, true))) view.setUint32(at + 24, size, true)
    at += 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true) + view.getUint16(at + 32, true)
  }
  return out
}

// A document whose body text unpacks to `bytes` bytes of one repeated letter: a few kilobytes
// of package for megabytes of markup.
export const bombDocx = (bytes) => minimalDocx({ body: paragraph('a'.repeat(bytes)) })

const PICTURE_NAMESPACES =
  'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' +
  'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
  'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'

// A paragraph that shows the picture of relationship `id`.
export const pictureParagraph = (id = 'rIdPicture') =>
  `<w:p><w:r><w:drawing ${PICTURE_NAMESPACES}><wp:inline><wp:extent cx="914400" cy="914400"/><wp:docPr id="1" name="Picture"/>` +
  '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>' +
  `<pic:nvPicPr><pic:cNvPr id="1" name="Picture"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="${id}"/></pic:blipFill>` +
  '</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>'

// A package with one PNG picture of `pictureBytes` bytes, shown `places` times after `body`.
// With `noise` the picture's bytes are pseudo-random, so the package is as large as a
// photograph makes it.
export function pictureDocx({ pictureBytes, places, body = paragraph('Text.'), noise = false }) {
  const png = new Uint8Array(pictureBytes)
  if (noise) {
    let x = 0x9e3779b9
    for (let i = 0; i < png.length; i++) {
      x ^= x << 13
      x ^= x >>> 17
      x ^= x << 5
      png[i] = x & 0xff
    }
  }
  png.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])
  return minimalDocx({
    body: body + pictureParagraph().repeat(places),
    extra: {
      '[Content_Types].xml':
        '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
        '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>' +
        '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
      'word/_rels/document.xml.rels':
        '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="rIdPicture" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/picture.png"/></Relationships>',
      'word/media/picture.png': png,
    },
  })
}

// A long manuscript as a word processor writes it: `words` words of pseudo-random prose in
// paragraphs of 60, split into runs that each carry revision marks and run properties, under
// `chapters` "Chapter n" headings, followed by `pictures` pictures of `pictureBytes` noise each
// (photographs, as far as the package's size goes). The same package in every run.
export function manuscriptDocx({ words, chapters, pictures = 0, pictureBytes = 0 }) {
  let x = 0x2545f491
  const next = () => {
    x ^= x << 13
    x ^= x >>> 17
    x ^= x << 5
    return x >>> 0
  }
  const word = () => {
    let w = ''
    for (let n = 2 + (next() % 7); n > 0; n--) w += String.fromCharCode(97 + (next() % 26))
    return w
  }
  const rsid = () => (next() % 0xffffff).toString(16).toUpperCase().padStart(8, '0')
  const run = (text) => `<w:r w:rsidRPr="${rsid()}"><w:rPr><w:rFonts w:ascii="Times New Roman"/><w:sz w:val="24"/></w:rPr><w:t xml:space="preserve">${text}</w:t></w:r>`
  const prose = (count) => {
    let p = `<w:p w:rsidR="${rsid()}" w:rsidRDefault="${rsid()}"><w:pPr><w:spacing w:line="480" w:lineRule="auto"/><w:ind w:firstLine="720"/></w:pPr>`
    for (let i = 0; i < count; i += 6) {
      const n = Math.min(6, count - i)
      p += run(Array.from({ length: n }, word).join(' ') + ' ')
    }
    return p + '</w:p>'
  }
  const parts = []
  for (let c = 1; c <= chapters; c++) {
    parts.push(`<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Chapter ${c}</w:t></w:r></w:p>`)
    // The words shared out evenly: every chapter holds some.
    for (let inChapter = Math.floor((words * c) / chapters) - Math.floor((words * (c - 1)) / chapters); inChapter > 0; ) {
      const n = Math.min(60, inChapter)
      parts.push(prose(n))
      inChapter -= n
    }
  }
  const extra = {}
  const rels = []
  for (let i = 0; i < pictures; i++) {
    const png = new Uint8Array(pictureBytes)
    for (let b = 0; b < png.length; b++) png[b] = next() & 0xff
    png.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])
    extra[`word/media/picture${i}.png`] = png
    rels.push(`<Relationship Id="rIdPicture${i}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/picture${i}.png"/>`)
    parts.push(pictureParagraph(`rIdPicture${i}`))
  }
  const styles =
    `<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="${W}"><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style></w:styles>`
  extra['word/styles.xml'] = styles
  extra['[Content_Types].xml'] =
    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>' +
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
    '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>'
  extra['word/_rels/document.xml.rels'] =
    '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>' +
    rels.join('') +
    '</Relationships>'
  return minimalDocx({ body: parts.join(''), extra })
}
