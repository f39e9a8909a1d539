// A Word manuscript's bytes to HTML: the package checked against its bounds and the places of
// its pictures counted, Word's rule scene breaks and page-start paragraphs marked, the converter
// run (on runs of a long body one at a time), its HTML checked against the print limits, the
// core properties read. Needs no page: it runs in the import's worker, so a heavy document never
// stalls the page.
import { CORE_PART, DOCUMENT_PART, openCheckedArchive } from './docxArchive'
import { CHUNK_MARKUP_BYTES, bodyChunks } from './docxChunks'
import { CENTRED_CLASS, CENTRED_STYLE, markRuleParagraphs, readCoreProperties, styleKey } from './docxParts'
import { checkImportLimits } from './importLimits'
import { TEXT_PARTS, checkPicturePlaces, relationshipsOf } from './pictureBounds'
import type { CoreProperties } from './docxParts'

export const importStyleMap: readonly string[] = [
  "p[style-name='Heading 1'] => h1:fresh",
  "p[style-name='Heading 2'] => h2:fresh",
  "p[style-name='Heading 3'] => h3:fresh",
  // The book's own title lines are marked, so that detection takes them as the title page's
  // rather than as the opening of a chapter.
  "p[style-name='Title'] => h1.book-title:fresh",
  "p[style-name='Chapter'] => h1:fresh",
  "p[style-name='Chapter Title'] => h1:fresh",
  "p[style-name='ChapterTitle'] => h1:fresh",
  "p[style-name='Chapter Heading'] => h1:fresh",
  "p[style-name='Subtitle'] => h2.book-subtitle:fresh",
  "p[style-name='Author'] => p.book-author:fresh",
  // Page breaks are kept as marks: text after one starts a page of its own (a dedication, say).
  "br[type='page'] => br.page-break",
  // Centred lines of no style of their own: a title page typed in plain paragraphs.
  `p.${CENTRED_STYLE} => p.${CENTRED_CLASS}:fresh`,
]

// The styles of the map, which a centred paragraph keeps.
const MAPPED_STYLES: ReadonlySet<string> = new Set(importStyleMap.flatMap((rule) => /style-name='([^']+)'/.exec(rule)?.slice(1) ?? []).map(styleKey))

export interface DocxConverter {
  convertToHtml(
    input: { arrayBuffer: ArrayBuffer; buffer: Uint8Array },
    options: { styleMap: string[] },
  ): Promise<{ value: string }>
}

let converter: Promise<DocxConverter> | null = null

export function loadConverter(): Promise<DocxConverter> {
  if (!converter) {
    converter = import('mammoth').then((m) => ((m as { default?: unknown }).default ?? m) as DocxConverter)
    // A failed fetch is tried again at the next import.
    converter.catch(() => {
      converter = null
    })
  }
  return converter
}

export interface ConvertedManuscript extends CoreProperties {
  html: string
}

// A Word document is a ZIP package; anything else is refused before the converter sees it.
const looksLikeZip = (b: Uint8Array): boolean => b.length >= 4 && b[0] === 0x50 && b[1] === 0x4b && b[2] === 0x03 && b[3] === 0x04

export async function convertDocxBytes(
  bytes: Uint8Array,
  load: () => Promise<DocxConverter> = loadConverter,
  chunkBytes = CHUNK_MARKUP_BYTES,
): Promise<ConvertedManuscript> {
  const api = load()
  // The converter is fetched while the package is checked; a refusal still wins.
  api.catch(() => undefined)
  if (!looksLikeZip(bytes)) throw new Error('not a Word document')
  const { zip, parts, sizes } = await openCheckedArchive(bytes, [...TEXT_PARTS, ...TEXT_PARTS.map(relationshipsOf), CORE_PART])
  checkPicturePlaces(parts, sizes)
  const properties = readCoreProperties(parts.get(CORE_PART))
  const original = parts.get(DOCUMENT_PART)
  parts.clear()
  const documentXml = original === undefined ? undefined : markRuleParagraphs(original, MAPPED_STYLES)
  const converter = await api
  const convert = async (input: Uint8Array): Promise<string> => {
    const arrayBuffer = input.buffer.slice(input.byteOffset, input.byteOffset + input.byteLength) as ArrayBuffer
    const result = await converter.convertToHtml({ arrayBuffer, buffer: input }, { styleMap: [...importStyleMap] })
    if (typeof result?.value !== 'string') throw new Error('the converter gave no HTML')
    return result.value
  }
  // The package again with its document replaced, stored as it is: the other entries keep their
  // packed bytes, and nothing is packed only to be unpacked at once.
  const repacked = (xml: string): Promise<Uint8Array> => {
    zip.file(DOCUMENT_PART, xml, { compression: 'STORE' })
    return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })
  }
  const chunks = documentXml === undefined ? null : bodyChunks(documentXml, chunkBytes)
  let html: string
  if (chunks && documentXml !== undefined) {
    const pieces: string[] = []
    for (const [from, to] of chunks.runs) pieces.push(await convert(await repacked(chunks.head + documentXml.slice(from, to) + chunks.tail)))
    html = pieces.join('')
  } else {
    html = await convert(documentXml === undefined || documentXml === original ? bytes : await repacked(documentXml))
  }
  checkImportLimits(html)
  return { html, ...properties }
}
