// The print limits of a book, checked on the converted manuscript in the import's worker before
// anything of it reaches the page: a manuscript that could never be printed is refused there,
// with the limit in its message, instead of building a review the page cannot hold. The check
// reads the HTML as text (the worker has no document model): the blocks at its top level, the
// chapter headings among them as the detection finds them, and the text between them.
import { chapterTitlePatterns } from './detect'
import { ImportRefusal } from './importRefusal'

const MIB = 1024 * 1024

export const importLimits = {
  // Chapters a book can print.
  chapters: 10_000,
  // Text of one chapter, in UTF-8 bytes: what one chapter can print.
  chapterTextBytes: 4 * MIB,
}
export type ImportLimits = typeof importLimits

export const tooManyChapters = (limits: ImportLimits = importLimits): string =>
  `This file could not be imported: it holds more than ${limits.chapters.toLocaleString('en-US')} chapters, more than a book can print.`
export const chapterTooLong = (limits: ImportLimits = importLimits): string =>
  `This file could not be imported: one of its chapters holds more than ${limits.chapterTextBytes / MIB} MiB of text, more than a chapter can print. Split it into shorter chapters first.`

const VOID_TAGS = new Set(['br', 'hr', 'img', 'input', 'meta', 'link', 'area', 'base', 'col', 'embed', 'source', 'track', 'wbr'])
// Enough of a paragraph's text to tell a chapter line from prose.
const LINE_CHARS = 200

function utf8Bytes(text: string): number {
  let bytes = 0
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i)
    if (c < 0x80) bytes += 1
    else if (c < 0x800) bytes += 2
    else if (c >= 0xd800 && c <= 0xdbff) {
      bytes += 4
      i++
    } else bytes += 3
  }
  return bytes
}

// A run of text between tags: its bytes once its character references are read as one
// character each.
const REFERENCE = /&(?:#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/gi
function textBytes(raw: string): number {
  let bytes = utf8Bytes(raw)
  if (raw.includes('&')) for (const m of raw.matchAll(REFERENCE)) bytes -= m[0].length - 1
  return bytes
}

const lineText = (raw: string): string =>
  raw
    .replace(/&nbsp;|&#160;|&#xa0;/gi, ' ')
    .replace(/&amp;/g, '&')
    .replace(/\s+/g, ' ')
    .trim()

// The level of the headings that start chapters: the highest present.
function chapterLevel(html: string): string {
  for (const level of ['h1', 'h2', 'h3', 'h4']) if (html.includes(`<${level}`)) return level
  return 'h1'
}

// Throws an ImportRefusal when the manuscript holds more chapters, or a chapter more text,
// than a book can print.
export function checkImportLimits(html: string, limits: ImportLimits = importLimits): void {
  const level = chapterLevel(html)
  const tags = /<(\/?)([a-zA-Z][a-zA-Z0-9]*)\b[^>]*>/g
  let depth = 0
  let block = ''
  let blockBytes = 0
  let line = ''
  let chapters = 0
  let chapterBytes = 0
  let at = 0
  const endBlock = () => {
    const starts = block === level || (block === 'p' && line.length < LINE_CHARS && chapterTitlePatterns.some((re) => re.test(lineText(line))))
    if (starts) {
      chapters++
      if (chapters > limits.chapters) throw new ImportRefusal(tooManyChapters(limits))
      chapterBytes = 0
    } else {
      chapterBytes += blockBytes
      if (chapterBytes > limits.chapterTextBytes) throw new ImportRefusal(chapterTooLong(limits))
    }
    block = ''
    blockBytes = 0
    line = ''
  }
  for (const m of html.matchAll(tags)) {
    const index = m.index ?? 0
    if (index > at) {
      const raw = html.slice(at, index)
      blockBytes += textBytes(raw)
      if (line.length < LINE_CHARS) line += raw.slice(0, LINE_CHARS)
      // Text outside any block still belongs to the chapter it stands in.
      if (depth === 0) endBlock()
    }
    at = index + m[0].length
    const name = m[2].toLowerCase()
    if (VOID_TAGS.has(name) || m[0].endsWith('/>')) {
      if (name === 'br' && line.length < LINE_CHARS) line += ' '
      continue
    }
    if (m[1]) {
      depth = Math.max(0, depth - 1)
      if (depth === 0) endBlock()
    } else {
      if (depth === 0) block = name
      depth++
    }
  }
  if (at < html.length) {
    blockBytes += textBytes(html.slice(at))
    endBlock()
  }
}
