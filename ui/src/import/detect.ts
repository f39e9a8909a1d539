// Chapter detection: converted manuscript HTML split into front matter, chapters and back
// matter, each with a title, a type and how sure the detection is of it.
import type { ChapterRecord, ChapterType } from '../model/types'
import { sectionKey } from '../guide/guideData'
import { cleanParsedSteps, mapSeparatorControls, parseFragment } from './cleanup'
import { CENTRED_CLASS } from './docxParts'
import { finish, finishInSlices } from './steps'
import type { SliceOptions, Steps } from './steps'

export type DetectionSource = 'heading' | 'pattern' | 'pagebreak'
export type SectionPosition = 'pre-body' | 'body' | 'post-body'

export interface DetectedChapter {
  // Empty for a numbered chapter whose heading was only its label ("Chapter 3").
  title: string
  type: ChapterType
  html: string
  words: number
  confidence: number
  source: DetectionSource
  // The text of the line that started the piece, where it differs from the title.
  heading?: string
  // A contents list typed into the manuscript: lifted out of the chapters as one section.
  typedContents?: true
  // A body piece of a book in parts, which keeps its heading as written and prints no number:
  // the parts count among the body chapters, so a number printed would not be the chapter's.
  unnumbered?: true
}

export interface ChapterStart {
  title: string
  confidence: number
  source: DetectionSource
  includeInContent: boolean
}

const PART_PATTERN = /^Part\s+(\d+|[IVXLCDM]+|One|Two|Three)/i

export const chapterTitlePatterns: readonly RegExp[] = [
  /^Chapter\s+\d+/i,
  /^Chapter\s+[IVXLCDM]+$/i,
  /^Chapter\s+(One|Two|Three|Four|Five|Six|Seven|Eight|Nine|Ten|Eleven|Twelve|Thirteen|Fourteen|Fifteen|Sixteen|Seventeen|Eighteen|Nineteen|Twenty|Thirty|Forty|Fifty)\b/i,
  /^CHAPTER\s+/,
  PART_PATTERN,
  /^Prologue$/i,
  /^Epilogue$/i,
]

export const frontMatterTitles: readonly string[] = [
  'title page',
  'half title',
  'halftitle',
  'copyright',
  'legal',
  'dedication',
  'epigraph',
  'foreword',
  'preface',
  'prologue',
  'introduction',
  'table of contents',
  'contents',
  "author's note",
  'authors note',
  'author note',
  'a note from the author',
  'note from the author',
  "reader's note",
  'readers note',
  'how to use this book',
]
const FRONT_PATTERN = /^chapter\s+(zero|0)\b/i

export const backMatterTitles: readonly string[] = [
  'epilogue',
  'afterword',
  'about the author',
  'about the writer',
  'about me',
  'about the illustrator',
  'also by',
  'other books by',
  'books by',
  'glossary',
  'index',
  'bibliography',
  'references',
  'works cited',
  'notes',
  'endnotes',
  'end notes',
  'appendix',
  'appendices',
  'conclusion',
]

export const acknowledgmentTitles: readonly string[] = ['acknowledgment', 'acknowledgement', 'acknowledgments', 'acknowledgements']

export function normalizeSectionTitle(title: string): string {
  return title
    .toLowerCase()
    .replace(/[^a-z0-9_\s']/g, '')
    .replace(/\s+/g, ' ')
    .trim()
}

export function classifySection(title: string, position: SectionPosition = 'body'): ChapterType {
  const t = normalizeSectionTitle(title)
  if (frontMatterTitles.some((f) => t.includes(f)) || FRONT_PATTERN.test(t)) return 'front'
  if (backMatterTitles.some((b) => t.includes(b))) return 'back'
  if (acknowledgmentTitles.some((a) => t.includes(a))) return position === 'pre-body' ? 'front' : 'back'
  return 'body'
}

const tagOf = (e: Element): string => e.tagName.toLowerCase()
const textOf = (e: Element): string => (e.textContent ?? '').trim()

// A block's text with its line breaks kept as line feeds: a heading set as "Chapter 3", a
// line break and "The Storm" is a label and a title, not "Chapter 3The Storm".
function lineTextOf(e: Element): string {
  if (!e.querySelector('br')) return textOf(e)
  const copy = e.cloneNode(true) as Element
  for (const br of Array.from(copy.querySelectorAll('br'))) br.replaceWith('\n')
  return textOf(copy)
}

// ---- Chapter labels --------------------------------------------------------------------------
// Every body chapter prints its number ("CHAPTER 3") above its title, so a heading that is only
// that label must not become the title as well: "Chapter 3" gives an untitled numbered chapter,
// "Chapter 3: The Storm" the title "The Storm".
const UNITS = 'one|two|three|four|five|six|seven|eight|nine'
const TEENS = 'ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen'
const TENS = 'twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety'
const ROMAN = 'm{0,4}(?:cm|cd|d?c{0,3})(?:xc|xl|l?x{0,3})(?:ix|iv|v?i{0,3})'
const CHAPTER_NUMBER = `(?:\\d+|(?=[ivxlcdm])${ROMAN}|${TEENS}|(?:${TENS})(?:[\\s-]+(?:${UNITS}))?|${UNITS})`
const LABEL_ONLY = new RegExp(`^chapter\\s+${CHAPTER_NUMBER}\\s*[.:]?$`, 'i')
const LABEL_AND_TITLE = new RegExp(`^chapter\\s+${CHAPTER_NUMBER}\\s*(?:[:.|\\u2013\\u2014-]|\\n)\\s*([\\s\\S]*\\S)$`, 'i')
// A number in digits needs no separator before the title: "Chapter 12 The Storm".
const DIGITS_AND_TITLE = /^chapter\s+\d+\s+(\S[\s\S]*)$/i

// The title a chapter heading leaves once its label is taken off, or null when it has no label.
export function titleAfterChapterLabel(heading: string): string | null {
  const text = heading.trim()
  if (LABEL_ONLY.test(text)) return ''
  const m = LABEL_AND_TITLE.exec(text) ?? DIGITS_AND_TITLE.exec(text)
  return m ? m[1].replace(/\s+/g, ' ').trim() : null
}

export function chapterHeadingLevel(blocks: readonly Element[]): string {
  const present = new Set(blocks.map(tagOf))
  for (const level of ['h1', 'h2', 'h3', 'h4']) if (present.has(level)) return level
  return 'h1'
}

// ---- Parts -----------------------------------------------------------------------------------
// The heading outline of a book in parts: a part heading ("Part One", "Part IV", "Part 2") at the
// chapters' level holds its chapters one level below. Under a part heading, the headings of the
// first level below it start chapters, whatever else stands at the top level beside the parts
// (front and back matter, an interlude); the part heading stays a piece of its own, and the next
// heading of the top level ends the part: an interlude between parts is a piece of its own and
// keeps its own subheadings.
const PART_NUMBERED = new RegExp(`^part\\s+${CHAPTER_NUMBER}\\b`, 'i')
const isPartTitle = (title: string): boolean => PART_PATTERN.test(title) || PART_NUMBERED.test(title)
const headingRank = (e: Element): number => (/^h[1-6]$/.test(tagOf(e)) ? Number(tagOf(e)[1]) : 0)

// The positions of the headings that start chapters under parts.
function* partChapterSteps(blocks: readonly Element[], level: string, skipped: ReadonlySet<number>): Steps<Set<number>> {
  const top = Number(level.slice(1))
  // Whether each block stands under a part heading, and the first level below the parts' that
  // any part holds.
  const underPart: boolean[] = []
  let below = 0
  let inPart = false
  for (const [i, b] of blocks.entries()) {
    yield
    const rank = skipped.has(i) ? 0 : headingRank(b)
    if (rank === top) inPart = isPartTitle(lineTextOf(b))
    else if (inPart && rank > top && (below === 0 || rank < below)) below = rank
    underPart.push(inPart && rank !== top)
  }
  const chapters = new Set<number>()
  if (below === 0) return chapters
  for (const [i, b] of blocks.entries()) if (underPart[i] && !skipped.has(i) && headingRank(b) === below) chapters.add(i)
  return chapters
}

const collapse = (s: string): string => s.replace(/\s+/g, ' ').trim()

export function isLinkBlock(block: Element): boolean {
  const links = Array.from(block.querySelectorAll('a')).filter((a) => (a.getAttribute('href') ?? '').startsWith('#'))
  if (links.length === 0) return false
  const text = collapse(block.textContent ?? '')
  if (!text) return false
  const linkText = collapse(links.map((a) => a.textContent ?? '').join(' '))
  return linkText.length >= 0.6 * text.length
}

// The converter marks a page break with the class `page-break`; other HTML says it in a style.
export const PAGE_BREAK_CLASS = 'page-break'
const breaksPage = (e: Element): boolean => {
  if (e.classList.contains(PAGE_BREAK_CLASS)) return true
  const style = (e.getAttribute('style') ?? '').toLowerCase()
  return style.includes('page-break-before') || style.includes('page-break-after')
}
const isPageBreakLine = (n: Node): boolean => n.nodeType === Node.ELEMENT_NODE && tagOf(n as Element) === 'br' && breaksPage(n as Element)

export function isPageBreakMarker(block: Element): boolean {
  const tag = tagOf(block)
  if ((tag === 'br' || tag === 'hr' || tag === 'p') && breaksPage(block)) return true
  return tag === 'p' && Array.from(block.children).some(isPageBreakLine)
}

// A page break typed inside a paragraph ("the last line.", break, "For Anna") splits it: the
// text on either side stays, each part a paragraph of its own, with the break between them as a
// marker. A paragraph that holds nothing but its break is the marker itself.
export function splitAtPageBreaks(blocks: readonly Element[]): Element[] {
  return finish(splitSteps(blocks))
}

function* splitSteps(blocks: readonly Element[]): Steps<Element[]> {
  const out: Element[] = []
  for (const block of blocks) {
    yield
    const lines = tagOf(block) === 'p' ? Array.from(block.childNodes).filter(isPageBreakLine) : []
    if (lines.length === 0 || Array.from(block.childNodes).every((n) => isPageBreakLine(n) || !(n.textContent ?? '').trim())) {
      out.push(block)
      continue
    }
    let part = block.cloneNode(false) as Element
    const keep = () => {
      if ((part.textContent ?? '').trim() || part.querySelector('img, svg')) out.push(part)
    }
    for (const node of Array.from(block.childNodes)) {
      if (!isPageBreakLine(node)) {
        part.append(node)
        continue
      }
      keep()
      out.push(node as Element)
      part = block.cloneNode(false) as Element
    }
    keep()
  }
  return out
}

const TOC_RUN_HEADINGS = 5
const TOC_TEXT_BETWEEN = 40

export function findTocBlocks(blocks: readonly Element[], level: string): Set<number> {
  return finish(tocBlockSteps(blocks, level))
}

function* tocBlockSteps(blocks: readonly Element[], level: string): Steps<Set<number>> {
  const skipped = new Set<number>()
  for (let i = 0; i < blocks.length; i++) {
    const b = blocks[i]
    if (/^(p|h[1-6])$/.test(tagOf(b)) && isLinkBlock(b)) skipped.add(i)
    yield
  }
  let i = 0
  while (i < blocks.length) {
    yield
    if (tagOf(blocks[i]) !== level) {
      i++
      continue
    }
    const headings = [i]
    let sum = 0
    for (let j = i + 1; j < blocks.length; j++) {
      yield
      if (tagOf(blocks[j]) === level) {
        headings.push(j)
        sum = 0
        continue
      }
      sum += textOf(blocks[j]).length
      if (sum >= TOC_TEXT_BETWEEN) break
    }
    if (headings.length >= TOC_RUN_HEADINGS) {
      const last = headings[headings.length - 1]
      for (let k = i; k <= last; k++) skipped.add(k)
      i = last + 1
    } else {
      i++
    }
  }
  return skipped
}

// ---- A contents list typed by hand -----------------------------------------------------------
// Many manuscripts carry a contents list typed after the title page: a "Contents" line, then one
// short line per chapter ("Chapter One: Low Water", "Acknowledgements"), maybe with its page
// number. Its lines that look like chapter lines would each open an empty chapter. A run of short
// paragraphs that mostly repeat the titles of chapter starts found later in the document is such
// a list; it is taken out of the chapters as one section, with the "Contents" line before it.
const LIST_LINE_CHARS = 100
const LIST_MIN_MATCHES = 3
const LIST_MIN_SHARE = 0.6
// A page number after a title, set off by a tab or dot leaders, or by a space after a title that
// is not itself a bare chapter label ("Low Water 7", not "Chapter 7").
const LEADER_PAGE = /(?:\t|\s*[.\u00b7\u2026_]{2,}\s*)\d+$/
const SPACE_PAGE = /\s+\d+$/

interface TypedContents {
  // The first and last blocks of the list, the "Contents" line before it included.
  first: number
  last: number
  // The list's own lines (after the "Contents" line).
  linesFrom: number
}

// The forms under which a line and a chapter heading are the same title: the whole line, and
// the title once a chapter label is taken off ("Chapter One: Low Water" and "Low Water").
function titleKeys(text: string, withPageNumber: boolean): string[] {
  const line = collapse(text)
  const forms = [line]
  if (withPageNumber) {
    const leader = line.replace(LEADER_PAGE, '')
    if (leader !== line) forms.push(leader)
    else if (!/^chapter\s+\d+$/i.test(line)) forms.push(line.replace(SPACE_PAGE, ''))
  }
  const keys = new Set<string>()
  for (const form of forms) {
    const whole = sectionKey(form)
    if (whole) keys.add(whole)
    const rest = titleAfterChapterLabel(form)
    if (rest) keys.add(sectionKey(rest))
  }
  return [...keys]
}

const isContentsLine = (b: Element): boolean => sectionKey(textOf(b)) === 'table of contents'

function* typedContentsSteps(blocks: readonly Element[], levelAt: (i: number) => string, skipped: ReadonlySet<number>): Steps<TypedContents[]> {
  // Where each title last starts a chapter.
  const lastStart = new Map<string, number>()
  for (let i = 0; i < blocks.length; i++) {
    yield
    if (skipped.has(i)) continue
    const start = chapterStartOf(blocks[i], false, levelAt(i))
    if (start?.title) for (const key of titleKeys(start.title, false)) lastStart.set(key, i)
  }
  const isListLine = (i: number): boolean => {
    const b = blocks[i]
    const text = textOf(b)
    return !skipped.has(i) && tagOf(b) === 'p' && text.length > 0 && text.length <= LIST_LINE_CHARS && b.querySelector('img, svg') === null
  }
  const lists: TypedContents[] = []
  let i = 0
  while (i < blocks.length) {
    yield
    if (!isListLine(i)) {
      i++
      continue
    }
    // The run of short lines (blank paragraphs between them do not end it), and which of its
    // lines repeat a title that starts a chapter after the run.
    const lines: number[] = []
    let j = i
    for (; j < blocks.length && (isListLine(j) || (!skipped.has(j) && tagOf(blocks[j]) === 'p' && isBlankBlock(blocks[j]))); j++) {
      yield
      if (isListLine(j)) lines.push(j)
    }
    // A line matches where its title starts a chapter later on; the chapters themselves may
    // follow the list as short lines too, so the last such chapter must come after the list.
    const laterStart = (l: number): number => Math.max(-1, ...titleKeys(textOf(blocks[l]), true).map((k) => lastStart.get(k) ?? -1))
    const repeating = lines.filter((l) => laterStart(l) > l)
    const end = repeating[repeating.length - 1]
    const matched = repeating.filter((l) => laterStart(l) > end)
    if (matched.length >= LIST_MIN_MATCHES) {
      const from = matched[0]
      const to = matched[matched.length - 1]
      const within = lines.filter((l) => l >= from && l <= to).length
      if (matched.length >= LIST_MIN_SHARE * within) {
        let first = from
        // The list's own heading, right before it (only blank paragraphs between).
        for (let k = from - 1; k >= 0 && !skipped.has(k); k--) {
          if (isContentsLine(blocks[k])) {
            first = k
            break
          }
          if (!(tagOf(blocks[k]) === 'p' && isBlankBlock(blocks[k]))) break
        }
        lists.push({ first, last: to, linesFrom: from })
        i = to + 1
        continue
      }
    }
    i = j
  }
  return lists
}

const PAGEBREAK_TITLE_MAX = 60

export function chapterStartOf(block: Element, afterPageBreak: boolean, level: string): ChapterStart | null {
  const tag = tagOf(block)
  const text = lineTextOf(block)
  if (tag === level) return { title: text, confidence: 0.98, source: 'heading', includeInContent: false }
  if (tag !== 'p') return null
  if (chapterTitlePatterns.some((re) => re.test(text))) {
    return { title: text, confidence: 0.95, source: 'pattern', includeInContent: false }
  }
  if (afterPageBreak && text) {
    const line = textOf(block)
    const title = line.length <= PAGEBREAK_TITLE_MAX ? line : `${line.slice(0, PAGEBREAK_TITLE_MAX).trimEnd()}\u2026`
    return { title, confidence: 0.85, source: 'pagebreak', includeInContent: true }
  }
  return null
}

export function countImportWords(html: string): number {
  const text = html
    .replace(/<[^>]*>/g, ' ')
    .replace(/&[^;]+;/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
  return text ? text.split(' ').length : 0
}

// A piece's content as chapter HTML: its blocks moved out of the manuscript's tree into one of
// their own, given their notes and cleaned, without being written out and parsed again.
function* pieceRoot(blocks: readonly Element[], notes: ReadonlyMap<string, string>): Steps<HTMLDivElement> {
  const root = parseFragment('')
  for (const b of blocks) {
    yield
    root.append(b)
  }
  placeNotes(root, notes)
  return root
}

// `countImportWords` of a long text, a slice at a time: tags and character references stand
// for spaces, so a cut just before a tag counts the same words.
const WORDS_SLICE = 256 * 1024
function* countWordsSteps(html: string): Steps<number> {
  let words = 0
  for (let from = 0; from < html.length; ) {
    yield
    let to = Math.min(html.length, from + WORDS_SLICE)
    if (to < html.length) {
      const tag = html.indexOf('<', to)
      to = tag < 0 ? html.length : tag
    }
    words += countImportWords(html.slice(from, to))
    from = to
  }
  return words
}

interface Piece {
  title: string
  // The top-level elements of the piece's content, as they stand in the parsed manuscript.
  blocks: Element[]
  confidence: number
  source: DetectionSource
  typedContents?: true
}

export const TYPED_CONTENTS_TITLE = 'Contents'

const EMPTY_CONTENT = '<p></p>'

const SHOWN = 'img, svg, hr'
const blockShows = (b: Element): boolean => textOf(b).length > 0 || b.matches(SHOWN) || b.querySelector(SHOWN) !== null
const holdsContent = (blocks: readonly Element[]): boolean => blocks.some(blockShows)

// ---- The book's own title lines ------------------------------------------------------------
// The converter marks the paragraphs set in Word's Title, Subtitle and Author styles. A single
// Title line at the top of the manuscript, with a subtitle or author line right after it, is the
// book's title page: it fills the project's metadata instead of opening a chapter. A document that
// sets several lines in the Title style uses it for its chapter headings, and keeps them.
export interface ManuscriptTitle {
  title: string
  subtitle: string
  author: string
}

const BYLINE = /^by\s+(\S[\s\S]{0,79})$/i
const isBlankBlock = (b: Element): boolean => !textOf(b) && b.querySelector('img, svg, hr') === null
const hasClass = (b: Element, name: string): boolean => b.classList.contains(name)

export function takeTitleLines(blocks: Element[]): ManuscriptTitle {
  const lines: ManuscriptTitle = { title: '', subtitle: '', author: '' }
  const titles = blocks.filter((b) => hasClass(b, 'book-title'))
  if (titles.length === 0) return takeTypedTitleLines(blocks) ?? lines
  if (titles.length !== 1) return lines
  const at = blocks.indexOf(titles[0])
  if (!blocks.slice(0, at).every(isBlankBlock) || !textOf(titles[0])) return lines
  lines.title = collapse(lineTextOf(titles[0]))
  const taken = [at]
  for (let i = at + 1; i < blocks.length && taken.length < 3; i++) {
    const b = blocks[i]
    if (isBlankBlock(b)) continue
    const text = collapse(textOf(b))
    if (!lines.subtitle && hasClass(b, 'book-subtitle')) lines.subtitle = text
    else if (!lines.author && hasClass(b, 'book-author')) lines.author = text.replace(BYLINE, '$1')
    else if (!lines.author && tagOf(b) === 'p' && BYLINE.test(text)) lines.author = text.replace(BYLINE, '$1')
    else if (!lines.author && tagOf(b) === 'p' && isCentred(b) && isNameLine(text)) {
      // Two centred lines under the title are a subtitle and the author's name.
      const next = blocks.slice(i + 1).find((n) => !isBlankBlock(n))
      if (!lines.subtitle && next && isCentred(next) && isTitleLine(next)) lines.subtitle = text
      else lines.author = text
    } else if (!lines.author && tagOf(b) === 'p' && isNameLine(text) && endsItsPage(blocks, i)) lines.author = text
    else break
    taken.push(i)
  }
  for (const i of taken.reverse()) blocks.splice(i, 1)
  return lines
}

// The office suite has no style for the author's line of a title page: a short line of a name,
// no sentence, that is the last line of the title page.
const isNameLine = (text: string): boolean =>
  text.length > 0 && text.split(' ').length <= BYLINE_WORDS && !/[\d,;:!?]|\.$/.test(text) && !chapterTitlePatterns.some((re) => re.test(text))
function endsItsPage(blocks: readonly Element[], at: number): boolean {
  const next = blocks.findIndex((b, i) => i > at && (isPageBreakMarker(b) || !isBlankBlock(b)))
  return next >= 0 && isPageBreakMarker(blocks[next])
}

// A title page typed in plain paragraphs: the manuscript's opening lines, short and no
// sentences, before anything else. Two or three such lines are the title, maybe a subtitle, and
// the author, when the last is a byline ("by Mara Quill") or when all of them are centred and
// the last is a name; centred lines are how a word processor sets a title page without the Title
// style. Anything longer, or lines of ordinary text, are the book's own.
const TYPED_TITLE_CHARS = 100
const BYLINE_WORDS = 6
const TITLE_PAGE_LINES = 3
// The converter marks a paragraph that is centred but has no style of its own.
const isCentred = (b: Element): boolean => hasClass(b, CENTRED_CLASS)
const isTitleLine = (b: Element): boolean => {
  const text = collapse(lineTextOf(b))
  return tagOf(b) === 'p' && text.length > 0 && text.length <= TYPED_TITLE_CHARS && !/[.,;:!?]$/.test(text) && !chapterTitlePatterns.some((re) => re.test(text))
}
// A name begins and ends with a capital ("Mara Lind", "Vincent van Gogh"), which a line of a
// dedication ("and my father") does not.
const looksLikeName = (text: string): boolean => isNameLine(text) && /^\p{Lu}/u.test(text) && /(?:^|\s)\p{Lu}\S*$/u.test(text)

function takeTypedTitleLines(blocks: Element[]): ManuscriptTitle | null {
  const lines: number[] = []
  // The title page ends at its page break.
  for (let i = 0; i < blocks.length && lines.length <= TITLE_PAGE_LINES && !isPageBreakMarker(blocks[i]); i++) {
    if (isBlankBlock(blocks[i])) continue
    if (!isTitleLine(blocks[i])) break
    lines.push(i)
  }
  if (lines.length < 2 || lines.length > TITLE_PAGE_LINES) return null
  const texts = lines.map((i) => collapse(lineTextOf(blocks[i])))
  const last = texts[texts.length - 1]
  const byline = BYLINE.test(last) && last.replace(BYLINE, '$1').split(' ').length <= BYLINE_WORDS
  if (!byline && !(lines.every((i) => isCentred(blocks[i])) && looksLikeName(last))) return null
  for (const i of [...lines].reverse()) blocks.splice(i, 1)
  return { title: texts[0], subtitle: texts.length === 3 ? texts[1] : '', author: last.replace(BYLINE, '$1') }
}

// ---- Notes ------------------------------------------------------------------------------------
// The converter gathers every footnote and endnote of the document into one list at its end, each
// with a link back to its marker. Each note goes back to the piece that holds its marker: the
// markers are numbered anew in each piece, and the piece ends with its notes, in marker order.
const NOTE_ID = /^(?:foot|end)note-\d+$/
const NOTES_HEADING = 'Notes'

function* takeNotes(blocks: Element[]): Steps<Map<string, string>> {
  const notes = new Map<string, string>()
  for (let i = blocks.length - 1; i >= 0; i--) {
    yield
    const list = blocks[i]
    const items = Array.from(list.children)
    if (tagOf(list) !== 'ol' || items.length === 0 || !items.every((li) => tagOf(li) === 'li' && NOTE_ID.test(li.id))) continue
    for (const li of items) {
      for (const back of Array.from(li.querySelectorAll('a[href^="#footnote-ref-"], a[href^="#endnote-ref-"]'))) back.remove()
      // The converter pads a note's text with the spaces that stood around its marks.
      for (const block of [li, ...Array.from(li.children)]) {
        const [first, last] = [block.firstChild, block.lastChild]
        if (first?.nodeType === Node.TEXT_NODE) first.textContent = (first.textContent ?? '').trimStart()
        if (last?.nodeType === Node.TEXT_NODE) last.textContent = (last.textContent ?? '').trimEnd()
      }
      notes.set(li.id, li.innerHTML.trim())
    }
    blocks.splice(i, 1)
  }
  return notes
}

function placeNotes(root: HTMLElement, notes: ReadonlyMap<string, string>): void {
  if (notes.size === 0) return
  const kept: string[] = []
  for (const link of Array.from(root.querySelectorAll('a[href^="#footnote-"], a[href^="#endnote-"]'))) {
    const note = notes.get((link.getAttribute('href') ?? '').slice(1))
    if (note === undefined) continue
    kept.push(note)
    const marker = link.ownerDocument.createTextNode(String(kept.length))
    const sup = link.parentElement && tagOf(link.parentElement) === 'sup' ? link.parentElement : null
    if (sup) sup.replaceChildren(marker)
    else link.replaceWith(Object.assign(link.ownerDocument.createElement('sup'), { textContent: marker.textContent }))
  }
  if (kept.length === 0) return
  const items = kept.map((n) => `<li>${/^\s*<p[\s>]/i.test(n) ? n : `<p>${n}</p>`}</li>`).join('')
  root.insertAdjacentHTML('beforeend', `<h3>${NOTES_HEADING}</h3><ol>${items}</ol>`)
}

export interface DetectedManuscript extends ManuscriptTitle {
  chapters: DetectedChapter[]
}

export function detectChapters(input: string | null | undefined): DetectedChapter[] {
  return detectManuscript(input).chapters
}

export function detectManuscript(input: string | null | undefined): DetectedManuscript {
  return finish(manuscriptSteps(input))
}

// ---- Detection in slices ---------------------------------------------------------------------
// Detection needs the document parser, which only the page has, so it runs on the page's thread:
// a long manuscript is detected in slices (one block, one piece at a time), with the page
// answering between them.
export function detectManuscriptInSlices(input: string | null | undefined, options: SliceOptions = {}): Promise<DetectedManuscript> {
  return finishInSlices(manuscriptSteps(input), options)
}

// ---- The manuscript parsed in pieces ----------------------------------------------------------
// A long manuscript is parsed a run of its top-level elements at a time, which gives the tree of
// one parse of the whole when the markup nests properly: a closing tag always closes the element
// open last, and only ordinary elements of text, lists, tables and pictures stand in it (no
// comments, scripts, foreign or raw-text content). The converter writes such markup; anything
// else is parsed in one go.
const PIECE_CHARS = 64 * 1024
const VOID_ELEMENTS = new Set(['br', 'img', 'hr', 'wbr', 'col'])
const PLAIN_ELEMENTS = new Set([
  ...VOID_ELEMENTS,
  ...'p h1 h2 h3 h4 h5 h6 ol ul li table thead tbody tfoot tr td th caption colgroup a strong em b i u s sup sub span blockquote pre code div'.split(' '),
])
const TAG = /<(\/?)([a-zA-Z][a-zA-Z0-9]*)\b[^<>]*?(\/?)>|<|>/g

// Where the markup may be cut between two top-level elements, or null when it may not be cut.
export function topLevelCuts(html: string, every = PIECE_CHARS): number[] | null {
  return finish(topLevelCutSteps(html, every))
}

// The markup's tags are read a few thousand at a time.
const TAGS_A_STEP = 4096

function* topLevelCutSteps(html: string, every: number): Steps<number[] | null> {
  const open: string[] = []
  const cuts: number[] = []
  let last = 0
  let read = 0
  const tags = new RegExp(TAG.source, 'g')
  for (let m = tags.exec(html); m; m = tags.exec(html)) {
    if (++read % TAGS_A_STEP === 0) yield
    if (m[0] === '<' || m[0] === '>') return null
    const name = m[2].toLowerCase()
    if (!PLAIN_ELEMENTS.has(name)) return null
    if (m[1]) {
      if (open.pop() !== name) return null
    } else if (!VOID_ELEMENTS.has(name)) {
      if (m[3]) return null
      open.push(name)
    }
    const end = m.index + m[0].length
    if (open.length === 0 && end - last >= every) {
      cuts.push(end)
      last = end
    }
  }
  return open.length === 0 ? cuts : null
}

// `text` maps the text before it is parsed, piece by piece: a change of characters that are no
// part of any tag, which leaves the cuts where they are.
export function* parseInPieces(html: string, every = PIECE_CHARS, text = (t: string) => t): Steps<HTMLDivElement> {
  const cuts = html.length > every ? yield* topLevelCutSteps(html, every) : null
  if (!cuts || cuts.length === 0) {
    const root = parseFragment(text(html))
    yield
    return root
  }
  const root = parseFragment('')
  let from = 0
  for (const to of [...cuts, html.length]) {
    yield
    root.append(...Array.from(parseFragment(text(html.slice(from, to))).childNodes))
    from = to
  }
  yield
  return root
}

function* manuscriptSteps(input: string | null | undefined): Steps<DetectedManuscript> {
  if (!input || !input.trim()) {
    const chapters: DetectedChapter[] = [{ title: 'Chapter 1', type: 'body', html: EMPTY_CONTENT, words: 0, confidence: 0.5, source: 'pattern' }]
    return { chapters, title: '', subtitle: '', author: '' }
  }
  const root = yield* parseInPieces(input, PIECE_CHARS, mapSeparatorControls)
  const blocks = yield* splitSteps(Array.from(root.children))
  const lines = takeTitleLines(blocks)
  yield
  const notes = yield* takeNotes(blocks)
  return { ...lines, chapters: yield* piecesOf(blocks, notes) }
}

function* piecesOf(blocks: readonly Element[], notes: ReadonlyMap<string, string>): Steps<DetectedChapter[]> {
  const level = chapterHeadingLevel(blocks)
  const skipped = yield* tocBlockSteps(blocks, level)
  // A heading that starts a chapter under a part starts it as a heading of the chapters' level.
  const underParts = yield* partChapterSteps(blocks, level, skipped)
  const levelAt = (i: number): string => (underParts.has(i) ? tagOf(blocks[i]) : level)
  const inParts = underParts.size > 0
  const lists = new Map((yield* typedContentsSteps(blocks, levelAt, skipped)).map((l) => [l.first, l]))

  const pieces: Piece[] = []
  let current: Piece = { title: '', blocks: [], confidence: 0, source: 'pattern' }
  let found = false
  let afterPageBreak = false
  // A piece is kept for its title or for what a reader would see in it: the bookmarks that
  // converters put before headings do not make a piece of their own.
  // A typed contents list follows the piece it stands in.
  let lifted: Piece[] = []
  const close = () => {
    if (current.title || holdsContent(current.blocks)) pieces.push(current)
    pieces.push(...lifted)
    lifted = []
  }
  for (let i = 0; i < blocks.length; i++) {
    yield
    const block = blocks[i]
    if (skipped.has(i)) {
      afterPageBreak = false
      continue
    }
    const list = lists.get(i)
    if (list) {
      // The list stands as a section of its own; the text after it goes on with the piece
      // before it.
      lifted.push({ title: TYPED_CONTENTS_TITLE, blocks: blocks.slice(list.linesFrom, list.last + 1), confidence: 0.9, source: 'pattern', typedContents: true })
      afterPageBreak = false
      i = list.last
      continue
    }
    if (isPageBreakMarker(block)) {
      afterPageBreak = true
      continue
    }
    const start = chapterStartOf(block, afterPageBreak, levelAt(i))
    // Blank lines at the top of a page leave the next text at its top.
    if (!(afterPageBreak && !start && tagOf(block) === 'p' && isBlankBlock(block))) afterPageBreak = false
    if (!start) {
      current.blocks.push(block)
      continue
    }
    close()
    found = true
    current = {
      title: start.title,
      blocks: start.includeInContent ? [block] : [],
      confidence: start.confidence,
      source: start.source,
    }
  }
  close()

  if (!found) {
    const root = yield* pieceRoot(
      pieces.filter((p) => !p.typedContents).flatMap((p) => p.blocks),
      notes,
    )
    // The words of the content as it came, before the clean-up.
    let words = 0
    for (const node of Array.from(root.children)) {
      yield
      words += countImportWords(node.outerHTML)
    }
    return [{ title: 'Chapter 1', type: 'body', html: (yield* cleanParsedSteps(root)) || EMPTY_CONTENT, words, confidence: 0.7, source: 'pattern' }]
  }
  yield* takeLeadingFrontMatter(pieces)

  const asBody = pieces.map((p) => classifySection(p.title, 'body') === 'body')
  const firstBody = asBody.indexOf(true)
  const lastBody = asBody.lastIndexOf(true)
  const detected: DetectedChapter[] = []
  for (const [i, p] of pieces.entries()) {
    yield
    const position: SectionPosition = firstBody < 0 ? 'body' : i < firstBody ? 'pre-body' : i > lastBody ? 'post-body' : 'body'
    const type = classifySection(p.title, position)
    const confidence = type !== 'body' && p.source !== 'heading' ? Math.min(p.confidence, 0.9) : p.confidence
    const html = (yield* cleanParsedSteps(yield* pieceRoot(p.blocks, notes))) || EMPTY_CONTENT
    const line = p.title.replace(/\s*\n\s*/g, ' ')
    const numbered = type === 'body' && !inParts
    const title = (numbered && p.source !== 'pagebreak' ? titleAfterChapterLabel(p.title) : null) ?? line
    const found: DetectedChapter = { title, type, html, words: yield* countWordsSteps(html), confidence, source: p.source }
    if (title !== line) found.heading = line
    if (p.typedContents) found.typedContents = true
    if (type === 'body' && inParts) found.unnumbered = true
    detected.push(found)
  }
  return detected
}

// ---- Untitled text before the first chapter ---------------------------------------------------
// Authors type their copyright page, dedication and epigraph without headings, before the first
// chapter. That text is front matter, never a numbered chapter: a page whose first paragraph
// holds "©", "(c)" or "Copyright" ("Text and photographs © 2026 Mara Lind.") is the copyright
// section, and so is the rest of a page from a paragraph that begins with one of them; the text
// of any other page is a dedication, or an epigraph when it ends with an attribution; a page of
// several paragraphs of prose is the story's prologue, which numbers no chapter either.
const COPYRIGHT_LINE = /^(?:copyright\b|\u00a9|\(c\)\s)/i
const COPYRIGHT_MARK = /\u00a9|\(c\)|\bcopyright\b/i
const ATTRIBUTION = /^[\u2014\u2013\u2015~-]\s*\S/
const PROSE_WORDS = 15
const STORY_PARAGRAPHS = 3
export const LEAD_TITLES = { copyright: 'Copyright', dedication: 'Dedication', epigraph: 'Epigraph', prologue: 'Prologue' } as const

// What an untitled page before the first chapter holds, from its blocks.
export function leadSectionTitle(blocks: readonly Element[]): string {
  const lines = blocks.filter((b) => tagOf(b) === 'p' && textOf(b)).map(textOf)
  if (lines.length > 0 && COPYRIGHT_MARK.test(lines[0])) return LEAD_TITLES.copyright
  if (lines.filter((l) => countImportWords(l) >= PROSE_WORDS).length >= STORY_PARAGRAPHS) return LEAD_TITLES.prologue
  if (lines.length > 1 && ATTRIBUTION.test(lines[lines.length - 1])) return LEAD_TITLES.epigraph
  return LEAD_TITLES.dedication
}

const isCopyrightKey = (title: string): boolean => sectionKey(title) === sectionKey(LEAD_TITLES.copyright)

// The pieces before the first chapter start (a heading or a chapter line) that no heading
// titled: the untitled opening and the pages after page breaks. In a manuscript whose chapters
// only page breaks start, the untitled opening alone.
function leadingPieces(pieces: readonly Piece[]): number[] {
  const lead: number[] = []
  for (const [i, p] of pieces.entries()) {
    if (p.typedContents) continue
    if (p.source === 'heading' || (p.source === 'pattern' && p.title)) return lead
    lead.push(i)
  }
  return pieces[0] && !pieces[0].title && !pieces[0].typedContents ? [0] : []
}

function* takeLeadingFrontMatter(pieces: Piece[]): Steps<void> {
  const lead = leadingPieces(pieces)
  for (const i of lead.reverse()) {
    yield
    const piece = pieces[i]
    // A page that a line of its own already names as front or back matter keeps that name.
    if (piece.title && classifySection(piece.title) !== 'body') continue
    const blocks = piece.blocks
    const at = blocks.findIndex((b) => tagOf(b) === 'p' && COPYRIGHT_LINE.test(textOf(b)))
    const parts = at > 0 ? [blocks.slice(0, at), blocks.slice(at)] : [blocks]
    const made: Piece[] = []
    for (const part of parts) {
      if (!holdsContent(part)) continue
      const title = leadSectionTitle(part)
      const confidence = title === LEAD_TITLES.copyright ? 0.9 : Math.max(piece.confidence, 0.6)
      made.push({ title, blocks: part, confidence, source: piece.source })
    }
    pieces.splice(i, 1, ...made)
  }
  // A page whose first paragraph holds a copyright mark is the copyright section wherever it stands
  // among the front matter: a page break before it made that line its title, which would print
  // as a heading over the line itself and hide the section from the guide.
  const firstChapter = pieces.findIndex((p) => (p.source === 'heading' || (p.source === 'pattern' && p.title)) && classifySection(p.title) === 'body')
  for (const [i, piece] of pieces.entries()) {
    if (piece.source === 'heading' || piece.typedContents) continue
    if (classifySection(piece.title) === 'body' && (firstChapter < 0 || i > firstChapter)) continue
    const first = piece.blocks.find((b) => tagOf(b) === 'p' && textOf(b))
    if (first && COPYRIGHT_MARK.test(textOf(first))) piece.title = LEAD_TITLES.copyright
  }
  // A copyright section that the manuscript headed but left empty takes the typed text.
  const typed = pieces.findIndex((p) => p.title === LEAD_TITLES.copyright && p.source !== 'heading')
  const headed = pieces.findIndex((p) => p.source === 'heading' && isCopyrightKey(p.title) && !holdsContent(p.blocks))
  if (typed >= 0 && headed >= 0) {
    pieces[headed].blocks = pieces[typed].blocks
    pieces.splice(typed, 1)
  }
}

// ---- The reviewed pieces as chapters of the new project ------------------------------------

export interface ReviewedPiece {
  title: string
  type: ChapterType
  html: string
  words: number
  heading?: string
  typedContents?: true
  // The author keeps the section's own text as the book's contents.
  ownContents?: boolean
  unnumbered?: true
}

// A contents section of the manuscript, typed or only headed: the book's generated contents
// take its place, since the manuscript's page numbers and lines cannot follow the book's pages,
// unless the author keeps it as their own.
export const isManuscriptContents = (piece: Pick<ReviewedPiece, 'title' | 'type'>): boolean =>
  piece.type === 'front' && sectionKey(piece.title) === 'table of contents'

export function buildImportedChapters(rows: readonly ReviewedPiece[]): ChapterRecord[] {
  const ordered = (['front', 'body', 'back'] as const).flatMap((t) => rows.filter((r) => r.type === t))
  const stamp = new Date().toISOString()
  return ordered.map((r, i) => {
    const body = r.type === 'body'
    const contents = isManuscriptContents(r) && !r.ownContents
    return {
      id: `imported-${i}-${Date.now()}`,
      // Only a body chapter prints a number in place of a title.
      title: body ? r.title : r.title || (r.heading ?? ''),
      type: r.type,
      // The back matter is listed in every contents, as the sections the guide adds are.
      settings: {
        startPage: 'recto',
        showChapterNumber: body && !r.unnumbered,
        dropCap: body,
        includeInToc: body || r.type === 'back',
        customSubtitle: null,
      },
      content: contents ? '' : r.html,
      images: [],
      wordCount: contents ? 0 : r.words,
      modified: stamp,
      trashed: false,
      trashedAt: null,
      templateId: contents ? 'toc' : null,
      notes: '',
      status: 'draft',
    }
  })
}
