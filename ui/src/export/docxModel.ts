// The paragraphs of the Word manuscript, described before any writer is loaded: chapter HTML
// becomes headings, text runs, scene breaks and the template pages.
import type { BookMetadata, BookTheme, ChapterRecord } from '../model/types'
import { titleRepeatsLabel } from '../model/chapters'
import { DROP_CAP_FALLBACK } from '../model/themes'
import { exportedChapters } from './emptySections'

// `superscript` is set only on a note's marker. A marker of one of the chapter's notes links to
// it (`link`), and the first marker of each note is where the note links back to (`bookmark`).
export type Segment =
  | { text: string; bold: boolean; italic: boolean; underline: boolean; superscript?: true; link?: string; bookmark?: string }
  | { lineBreak: true }

export type DocxParagraph =
  | { kind: 'pageBreak' }
  | { kind: 'chapterLabel'; n: number; bookmark?: string }
  | { kind: 'chapterHeading'; title: string; bookmark: string }
  | { kind: 'ornament'; text: string }
  | { kind: 'sceneBreak' }
  | { kind: 'heading'; level: 1 | 2 | 3; text: string }
  | { kind: 'dropCap'; letter: string; lines: number }
  | { kind: 'text'; runs: Segment[] }
  // One of the chapter's notes: its number links back to its first marker, when it has one.
  | { kind: 'note'; number: string; runs: Segment[]; bookmark: string; back?: string }
  | { kind: 'empty' }
  | { kind: 'titleTitle'; text: string }
  | { kind: 'titleSubtitle'; text: string }
  | { kind: 'titleAuthor'; text: string }
  | { kind: 'copyright'; text: string }
  | { kind: 'contents'; text: string }
  // Rows of cells, each cell with the columns and rows it covers and its own paragraphs.
  | { kind: 'table'; rows: DocxTableCell[][] }

export interface DocxTableCell {
  header: boolean
  colspan: number
  rowspan: number
  content: DocxParagraph[]
}

const ENTITIES: Readonly<Record<string, string>> = {
  '&amp;': '&',
  '&lt;': '<',
  '&gt;': '>',
  '&quot;': '"',
  '&#39;': "'",
  '&nbsp;': ' ',
  '&mdash;': '\u2014',
  '&ndash;': '\u2013',
  '&hellip;': '\u2026',
  '&lsquo;': '\u2018',
  '&rsquo;': '\u2019',
  '&ldquo;': '\u201c',
  '&rdquo;': '\u201d',
}

// One pass, so a decoded "&" never starts another entity.
export function decodeDocxEntities(text: string): string {
  return text.replace(/&(?:amp|lt|gt|quot|#39|nbsp|mdash|ndash|hellip|lsquo|rsquo|ldquo|rdquo);/g, (e) => ENTITIES[e])
}

export function chapterBookmarkName(id: string): string {
  return `_chapter_${id.replace(/[^A-Za-z0-9_]/g, '_').slice(0, 36)}`
}

const FLAG_TAGS: Readonly<Record<string, ['bold' | 'italic' | 'underline' | 'superscript', boolean]>> = {
  '<strong>': ['bold', true],
  '<b>': ['bold', true],
  '</strong>': ['bold', false],
  '</b>': ['bold', false],
  '<em>': ['italic', true],
  '<i>': ['italic', true],
  '</em>': ['italic', false],
  '</i>': ['italic', false],
  '<u>': ['underline', true],
  '</u>': ['underline', false],
  '<sup>': ['superscript', true],
  '</sup>': ['superscript', false],
}
const BREAK_TAGS = new Set(['<br>', '<br/>', '<br />'])

export function parseInlineRuns(line: string): Segment[] {
  const body = line.replace(/^<(?:p|div)(?:\s[^>]*)?>/i, '').replace(/<\/(?:p|div)>$/i, '')
  const segments: Segment[] = []
  const flags = { bold: false, italic: false, underline: false, superscript: false }
  let text = ''
  const flush = () => {
    const { superscript, ...style } = flags
    if (text) segments.push({ text: decodeDocxEntities(text), ...style, ...(superscript ? { superscript: true as const } : {}) })
    text = ''
  }
  let at = 0
  while (at < body.length) {
    const ch = body[at]
    if (ch !== '<') {
      text += ch
      at++
      continue
    }
    const end = body.indexOf('>', at)
    if (end < 0) break
    flush()
    const tag = body.slice(at, end + 1).toLowerCase()
    const flag = FLAG_TAGS[tag]
    if (flag) flags[flag[0]] = flag[1]
    else if (BREAK_TAGS.has(tag)) segments.push({ lineBreak: true })
    at = end + 1
  }
  flush()
  return segments
}

export function takeDropCapLetter(segments: Segment[]): string | null {
  for (const s of segments) {
    if ('lineBreak' in s || !s.text.trim()) continue
    const rest = s.text.replace(/^\s+/, '')
    const letter = String.fromCodePoint(rest.codePointAt(0) as number)
    s.text = rest.slice(letter.length)
    return letter
  }
  return null
}

const holdsSomething = (s: Segment): boolean => 'lineBreak' in s || s.text.length > 0

// A list item becomes a paragraph that begins with its number ("2. ") or a bullet, so that an
// imported chapter's numbered notes keep their numbers.
function markListItems(html: string): string {
  return html.replace(/<(ol|ul)(\s[^>]*)?>([\s\S]*?)<\/\1>/gi, (_whole, tag: string, attrs: string | undefined, inner: string) => {
    let n = Number(/\bstart="(\d+)"/.exec(attrs ?? '')?.[1] ?? 1)
    const mark = () => (tag.toLowerCase() === 'ol' ? `${n++}. ` : '\u2022 ')
    return inner.replace(/<li(?:\s[^>]*)?>\s*(?:<p(?:\s[^>]*)?>)?/gi, () => `<p>${mark()}`).replace(/(?:<\/p>)?\s*<\/li>/gi, '</p>')
  })
}

// ---- A chapter's notes ------------------------------------------------------------------------
// A chapter ends with its notes as an imported one does: a heading "Notes" and a numbered list.
// A superscript before them that holds only the number of one of the notes is its marker.
const NOTES_SECTION = /<h3>Notes<\/h3>\s*<ol>([\s\S]*)<\/ol>\s*$/

// The notes' number of items at the list's own level, or 0 where the chapter has none.
function notesCount(list: string): number {
  let depth = 0
  let count = 0
  for (const m of list.matchAll(/<(\/?)(ol|ul|li)\b[^>]*>/gi)) {
    const closing = m[1] === '/'
    const name = m[2].toLowerCase()
    if (name === 'li') {
      if (!closing && depth === 0) count++
    } else if (closing) {
      if (--depth < 0) return 0
    } else depth++
  }
  return depth === 0 ? count : 0
}

// Each note's item as one paragraph marked with its number.
function markNoteItems(list: string): string {
  let n = 1
  return list
    .replace(/<li(?:\s[^>]*)?>\s*(?:<p(?:\s[^>]*)?>)?/gi, () => `<p data-note="${n++}">`)
    .replace(/(?:<\/p>)?\s*<\/li>/gi, '</p>')
}

const NOTE_LINE = /^<p data-note="(\d+)">/

// ---- Tables -----------------------------------------------------------------------------------
// Tables nested deeper than the print sets them give their cells' text as paragraphs, as there.
const MAX_TABLE_NESTING = 3
// HTML's own bounds of the spans a cell may give.
const MAX_COLSPAN = 1000
const MAX_ROWSPAN = 65534
const TABLE_TAGS = /<(\/?)(table|tr|td|th)\b([^>]*)>/gi
const TABLE_PART_TAGS = /<\/?(?:table|thead|tbody|tfoot|tr|td|th|caption|colgroup|col)\b[^>]*>/gi

function spanOf(attrs: string, name: string, most: number): number {
  const n = Number.parseInt(new RegExp(`(?:^|\\s)${name}\\s*=\\s*["']?\\s*(\\d+)`, 'i').exec(attrs)?.[1] ?? '1', 10)
  return Math.min(Math.max(n || 1, 1), most)
}

// The chapter HTML in pieces: the text between tables, and each outermost table's inside.
function splitTables(html: string): { text?: string; table?: string }[] {
  const pieces: { text?: string; table?: string }[] = []
  let depth = 0
  let from = 0
  let inside = 0
  for (const m of html.matchAll(/<(\/?)table\b[^>]*>/gi)) {
    if (m[1] !== '/') {
      if (depth++ === 0) {
        pieces.push({ text: html.slice(from, m.index) })
        inside = m.index + m[0].length
      }
    } else if (depth > 0 && --depth === 0) {
      pieces.push({ table: html.slice(inside, m.index) })
      from = m.index + m[0].length
    }
  }
  pieces.push(depth > 0 ? { table: html.slice(inside) } : { text: html.slice(from) })
  return pieces
}

// A table's inside as rows of cells. A cell ends at its closing tag, the next cell or row, or
// the table's end; a row span stops at the last row.
function tableRows(inner: string, depth: number): DocxTableCell[][] {
  const rows: DocxTableCell[][] = []
  let row: DocxTableCell[] | null = null
  let cell: { header: boolean; colspan: number; rowspan: number; start: number } | null = null
  let nested = 0
  const endCell = (at: number) => {
    if (!cell) return
    const { start, ...spans } = cell
    row!.push({ ...spans, content: cellParagraphs(inner.slice(start, at), depth) })
    cell = null
  }
  for (const m of inner.matchAll(TABLE_TAGS)) {
    const closing = m[1] === '/'
    const name = m[2].toLowerCase()
    if (name === 'table') {
      nested = Math.max(0, nested + (closing ? -1 : 1))
      continue
    }
    if (nested > 0) continue
    endCell(m.index)
    if (name === 'tr') {
      row = closing ? null : []
      if (row) rows.push(row)
      continue
    }
    if (closing) continue
    if (!row) rows.push((row = []))
    const attrs = m[3]
    cell = { header: name === 'th', colspan: spanOf(attrs, 'colspan', MAX_COLSPAN), rowspan: spanOf(attrs, 'rowspan', MAX_ROWSPAN), start: m.index + m[0].length }
  }
  endCell(inner.length)
  const kept = rows.filter((r) => r.length > 0)
  kept.forEach((r, y) => r.forEach((c) => (c.rowspan = Math.min(c.rowspan, kept.length - y))))
  return kept
}

function cellParagraphs(html: string, depth: number): DocxParagraph[] {
  const content: DocxParagraph[] = blockParagraphs(html, depth, { dropCapLines: null, count: 0 }).filter((p) => p.kind !== 'empty')
  // A cell ends with a paragraph.
  if (content.length === 0 || content[content.length - 1].kind === 'table') content.push({ kind: 'empty' })
  return content
}

interface BlockState {
  dropCapLines: number | null
  count: number
  noteName?: (n: number) => string
  markerName?: (n: number) => string
  marked?: Set<number>
}

// The blocks of chapter HTML (or of a cell's, `depth` tables deep).
function blockParagraphs(html: string, depth: number, state: BlockState): DocxParagraph[] {
  const out: DocxParagraph[] = []
  for (const piece of splitTables(html)) {
    if (piece.table === undefined) out.push(...textParagraphs(piece.text ?? '', state))
    else if (depth < MAX_TABLE_NESTING) {
      const rows = tableRows(piece.table, depth + 1)
      if (rows.length > 0) out.push({ kind: 'table', rows })
    } else out.push(...textParagraphs(piece.table.replace(TABLE_PART_TAGS, '\n'), state))
  }
  return out
}

export function htmlToDocxParagraphs(html: string, dropCapLines: number | null, notesKey?: string): DocxParagraph[] {
  if (!html || html === '<p></p>') return [{ kind: 'empty' }]
  const notes = notesKey === undefined ? null : NOTES_SECTION.exec(html)
  const count = notes ? notesCount(notes[1]) : 0
  if (notes && count > 0) html = `${html.slice(0, notes.index)}<h3>Notes</h3>${markNoteItems(notes[1])}`
  const out = blockParagraphs(html, 0, {
    dropCapLines,
    count,
    noteName: (n: number) => `${notesKey}_n${n}`,
    markerName: (n: number) => `${notesKey}_r${n}`,
    marked: new Set<number>(),
  })
  return out.length > 0 ? out : [{ kind: 'empty' }]
}

// The paragraphs of chapter HTML that holds no table. The drop cap, once given, is spent.
function textParagraphs(html: string, state: BlockState): DocxParagraph[] {
  const { count } = state
  const noteName = state.noteName ?? String
  const markerName = state.markerName ?? String
  const marked = state.marked ?? new Set<number>()
  const dropCapLines = state.dropCapLines
  const lines = markListItems(html)
    .replace(/<\/(?:p|div|h[1-6])>/gi, (tag) => `${tag}\n`)
    .replace(/<hr\s*\/?>/gi, '\n<hr>\n')
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l.length > 0)
  const out: DocxParagraph[] = []
  let pendingDropCap = dropCapLines !== null
  for (const line of lines) {
    if (/scene-break/i.test(line) || line === '<hr>') {
      out.push({ kind: 'sceneBreak' })
      continue
    }
    const heading = /^<h([1-6])(?:\s[^>]*)?>([\s\S]*?)<\/h\1>/i.exec(line)
    if (heading) {
      const n = Number(heading[1])
      const level = (n >= 3 ? 3 : n) as 1 | 2 | 3
      out.push({ kind: 'heading', level, text: decodeDocxEntities(heading[2].replace(/<[^>]*>/g, '')).trim() })
      continue
    }
    const note = count > 0 ? NOTE_LINE.exec(line) : null
    if (note) {
      const n = Number(note[1])
      const runs = parseInlineRuns(line).filter(holdsSomething)
      out.push({ kind: 'note', number: `${n}.`, runs, bookmark: noteName(n), ...(marked.has(n) ? { back: markerName(n) } : {}) })
      continue
    }
    const segments = parseInlineRuns(line)
    if (segments.length === 0) continue
    for (const s of segments) {
      if ('lineBreak' in s || !s.superscript || !/^\d+$/.test(s.text)) continue
      const n = Number(s.text)
      if (n < 1 || n > count) continue
      s.link = noteName(n)
      if (!marked.has(n)) s.bookmark = markerName(n)
      marked.add(n)
    }
    if (pendingDropCap) {
      const letter = takeDropCapLetter(segments)
      if (letter !== null) {
        out.push({ kind: 'dropCap', letter, lines: dropCapLines as number })
        pendingDropCap = false
        state.dropCapLines = null
      }
    }
    const runs = segments.filter(holdsSomething)
    if (runs.length > 0) out.push({ kind: 'text', runs })
  }
  return out
}

// ---- The whole manuscript ------------------------------------------------------------------

// The calendar year as written in a stored date ("2026-01-01"), read without any time zone.
export function copyrightYear(publicationDate: string | null | undefined, now: Date = new Date()): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(publicationDate ?? '')
  if (m) {
    const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])]
    const probe = new Date(Date.UTC(year, month - 1, day))
    if (probe.getUTCFullYear() === year && probe.getUTCMonth() === month - 1 && probe.getUTCDate() === day) return year
  }
  return now.getFullYear()
}

function titlePage(metadata: BookMetadata, withAuthor: boolean): DocxParagraph[] {
  const out: DocxParagraph[] = [{ kind: 'titleTitle', text: metadata.title || 'Untitled' }]
  if (metadata.subtitle) out.push({ kind: 'titleSubtitle', text: metadata.subtitle })
  if (withAuthor && metadata.author) out.push({ kind: 'titleAuthor', text: metadata.author })
  return out
}

// The copyright line every form of the book prints: the year of its publication date, or of
// today when it has none, and the author when there is one.
export function copyrightLine(author: string, publicationDate: string | null | undefined, now: Date = new Date()): string {
  const year = copyrightYear(publicationDate, now)
  return author ? `Copyright © ${year} ${author}` : `Copyright © ${year}`
}

function copyrightPage(metadata: BookMetadata, now: Date): DocxParagraph[] {
  const lines = [
    copyrightLine(metadata.author, metadata.publicationDate, now),
    '',
    'All rights reserved.',
    '',
    'No part of this publication may be reproduced, distributed, or transmitted in any form without the prior written permission of the publisher.',
  ]
  if (metadata.publisher) lines.push('', `Published by ${metadata.publisher}`)
  const paperback = metadata.formats?.paperback?.isbn
  const ebook = metadata.formats?.ebook?.isbn
  if (paperback) lines.push('', `ISBN ${paperback} (paperback)`)
  if (ebook) lines.push(`ISBN ${ebook} (ebook)`)
  return lines.map((text) => ({ kind: 'copyright', text }))
}

// A body chapter without a title is known by its number, in the contents as on its page.
const bodyChapterName = (title: string | null | undefined, n: number): string => title || `Chapter ${n}`

// The back matter the book prints under a title of its own (a template page has none).
const isBackSection = (c: ChapterRecord): boolean => c.type === 'back' && !c.templateId && (c.title ?? '').trim() !== ''

// Every body chapter, then the back matter, as the print contents list them.
function contentsPage(chapters: readonly ChapterRecord[]): DocxParagraph[] {
  const live = docxChapters(chapters)
  const body = live.filter((c) => c.type === 'body')
  const back = live.filter(isBackSection)
  if (body.length === 0 && back.length === 0) return [{ kind: 'empty' }]
  return [
    ...body.map((c, i): DocxParagraph => ({ kind: 'contents', text: bodyChapterName(c.title, i + 1) })),
    ...back.map((c): DocxParagraph => ({ kind: 'contents', text: (c.title ?? '').trim() })),
  ]
}

// The template pages carry no section name of their own (a title page headed "Title Page"
// would print it); the contents page has its running title.
function templatePage(
  templateId: string,
  chapters: readonly ChapterRecord[],
  metadata: BookMetadata,
  now: Date,
  bookmark: string,
): DocxParagraph[] {
  switch (templateId) {
    case 'title-page':
      return titlePage(metadata, true)
    case 'half-title':
      return titlePage(metadata, false)
    case 'copyright':
      return copyrightPage(metadata, now)
    case 'toc':
      return [{ kind: 'chapterHeading', title: 'Contents', bookmark }, ...contentsPage(chapters)]
    default:
      return [{ kind: 'empty' }]
  }
}

const TYPE_ORDER = { front: 0, body: 1, back: 2 } as const

// The live chapters as every export prints them (unwritten sections left out), front, body,
// back, each group in the project's order.
export function docxChapters(chapters: readonly ChapterRecord[]): ChapterRecord[] {
  const live = exportedChapters(chapters.filter((c) => !c.trashed))
  return (['front', 'body', 'back'] as const).flatMap((t) => live.filter((c) => (TYPE_ORDER[c.type] ?? 1) === TYPE_ORDER[t]))
}

export function manuscriptParagraphs(
  chapters: readonly ChapterRecord[],
  metadata: BookMetadata,
  theme: BookTheme,
  now: Date = new Date(),
): DocxParagraph[] {
  const out: DocxParagraph[] = []
  let bodyCount = 0
  docxChapters(chapters).forEach((c, index) => {
    const isBody = c.type === 'body'
    if (isBody) bodyCount++
    if (index > 0) out.push({ kind: 'pageBreak' })
    const bookmark = chapterBookmarkName(c.id)
    if (c.templateId) {
      out.push(...templatePage(c.templateId, chapters, metadata, now, bookmark))
      return
    }
    const label = isBody && theme.chapterNumber.show && c.settings?.showChapterNumber
    // An untitled body chapter is its number: the label alone, or "Chapter n" as its heading.
    // So is one whose title only repeats the label.
    if (label && (!c.title || titleRepeatsLabel(c.title, bodyCount))) out.push({ kind: 'chapterLabel', n: bodyCount, bookmark })
    else {
      if (label) out.push({ kind: 'chapterLabel', n: bodyCount })
      out.push({ kind: 'chapterHeading', title: isBody ? bodyChapterName(c.title, bodyCount) : c.title || 'Untitled', bookmark })
    }
    const ornament = (theme.ornament ?? '').trim()
    if (isBody && ornament) out.push({ kind: 'ornament', text: ornament })
    const dropCap = isBody && theme.dropCap.enabled && c.settings?.dropCap ? (theme.dropCap.lines ?? DROP_CAP_FALLBACK.lines) : null
    out.push(...htmlToDocxParagraphs(c.content ?? '', dropCap, `_notes${index}`))
  })
  return out
}
