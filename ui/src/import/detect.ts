// Chapter detection: converted manuscript HTML split into front matter, chapters and back
// matter, each with a title, a type and how sure the detection is of it.
import type { ChapterRecord, ChapterType } from '../model/types'
import { cleanImportedHtml, mapSeparatorControls, parseFragment } from './cleanup'

export type DetectionSource = 'heading' | 'pattern' | 'pagebreak'
export type SectionPosition = 'pre-body' | 'body' | 'post-body'

export interface DetectedChapter {
  title: string
  type: ChapterType
  html: string
  words: number
  confidence: number
  source: DetectionSource
}

export interface ChapterStart {
  title: string
  confidence: number
  source: DetectionSource
  includeInContent: boolean
}

export const chapterTitlePatterns: readonly RegExp[] = [
  /^Chapter\s+\d+/i,
  /^Chapter\s+[IVXLCDM]+$/i,
  /^Chapter\s+(One|Two|Three|Four|Five|Six|Seven|Eight|Nine|Ten|Eleven|Twelve|Thirteen|Fourteen|Fifteen|Sixteen|Seventeen|Eighteen|Nineteen|Twenty|Thirty|Forty|Fifty)\b/i,
  /^CHAPTER\s+/,
  /^Part\s+(\d+|[IVXLCDM]+|One|Two|Three)/i,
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

export function chapterHeadingLevel(blocks: readonly Element[]): string {
  const present = new Set(blocks.map(tagOf))
  for (const level of ['h1', 'h2', 'h3', 'h4']) if (present.has(level)) return level
  return 'h1'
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

const breaksPage = (e: Element): boolean => {
  const style = (e.getAttribute('style') ?? '').toLowerCase()
  return style.includes('page-break-before') || style.includes('page-break-after')
}

export function isPageBreakMarker(block: Element): boolean {
  const tag = tagOf(block)
  if ((tag === 'br' || tag === 'hr' || tag === 'p') && breaksPage(block)) return true
  return tag === 'p' && Array.from(block.children).some((c) => tagOf(c) === 'br' && breaksPage(c))
}

const TOC_RUN_HEADINGS = 5
const TOC_TEXT_BETWEEN = 40

export function findTocBlocks(blocks: readonly Element[], level: string): Set<number> {
  const skipped = new Set<number>()
  blocks.forEach((b, i) => {
    if (/^(p|h[1-6])$/.test(tagOf(b)) && isLinkBlock(b)) skipped.add(i)
  })
  let i = 0
  while (i < blocks.length) {
    if (tagOf(blocks[i]) !== level) {
      i++
      continue
    }
    const headings = [i]
    let sum = 0
    for (let j = i + 1; j < blocks.length; j++) {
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

const PAGEBREAK_TITLE_MAX = 60

export function chapterStartOf(block: Element, afterPageBreak: boolean, level: string): ChapterStart | null {
  const tag = tagOf(block)
  const text = textOf(block)
  if (tag === level) return { title: text, confidence: 0.98, source: 'heading', includeInContent: false }
  if (tag !== 'p') return null
  if (chapterTitlePatterns.some((re) => re.test(text))) {
    return { title: text, confidence: 0.95, source: 'pattern', includeInContent: false }
  }
  if (afterPageBreak && text) {
    const title = text.length <= PAGEBREAK_TITLE_MAX ? text : `${text.slice(0, PAGEBREAK_TITLE_MAX).trimEnd()}\u2026`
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

interface Piece {
  title: string
  html: string
  confidence: number
  source: DetectionSource
}

const EMPTY_CONTENT = '<p></p>'

function holdsContent(html: string): boolean {
  if (!html.trim()) return false
  const root = parseFragment(html)
  return (root.textContent ?? '').trim().length > 0 || root.querySelector('img, svg, hr') !== null
}

export function detectChapters(input: string | null | undefined): DetectedChapter[] {
  if (!input || !input.trim()) {
    return [{ title: 'Chapter 1', type: 'body', html: EMPTY_CONTENT, words: 0, confidence: 0.5, source: 'pattern' }]
  }
  const root = parseFragment(mapSeparatorControls(input))
  const blocks = Array.from(root.children)
  const level = chapterHeadingLevel(blocks)
  const skipped = findTocBlocks(blocks, level)

  const pieces: Piece[] = []
  let current: Piece = { title: '', html: '', confidence: 0, source: 'pattern' }
  let found = false
  let afterPageBreak = false
  // A piece is kept for its title or for what a reader would see in it: the bookmarks that
  // converters put before headings do not make a piece of their own.
  const close = () => {
    if (current.title || holdsContent(current.html)) pieces.push(current)
  }
  blocks.forEach((block, i) => {
    if (skipped.has(i)) {
      afterPageBreak = false
      return
    }
    if (isPageBreakMarker(block)) {
      afterPageBreak = true
      return
    }
    const start = chapterStartOf(block, afterPageBreak, level)
    afterPageBreak = false
    if (!start) {
      current.html += block.outerHTML
      return
    }
    close()
    found = true
    current = {
      title: start.title,
      html: start.includeInContent ? block.outerHTML : '',
      confidence: start.confidence,
      source: start.source,
    }
  })
  close()

  if (!found) {
    const joined = pieces.map((p) => p.html).join('')
    return [
      {
        title: 'Chapter 1',
        type: 'body',
        html: cleanImportedHtml(joined) || EMPTY_CONTENT,
        words: countImportWords(joined),
        confidence: 0.7,
        source: 'pattern',
      },
    ]
  }
  if (pieces.length > 0 && !pieces[0].title) {
    pieces[0].title = 'Opening'
    pieces[0].confidence = Math.max(pieces[0].confidence, 0.6)
  }

  const asBody = pieces.map((p) => classifySection(p.title, 'body') === 'body')
  const firstBody = asBody.indexOf(true)
  const lastBody = asBody.lastIndexOf(true)
  return pieces.map((p, i) => {
    const position: SectionPosition = firstBody < 0 ? 'body' : i < firstBody ? 'pre-body' : i > lastBody ? 'post-body' : 'body'
    const type = classifySection(p.title, position)
    const confidence = type !== 'body' && p.source !== 'heading' ? Math.min(p.confidence, 0.9) : p.confidence
    const html = cleanImportedHtml(p.html) || EMPTY_CONTENT
    return { title: p.title, type, html, words: countImportWords(html), confidence, source: p.source }
  })
}

// ---- The reviewed pieces as chapters of the new project ------------------------------------

export interface ReviewedPiece {
  title: string
  type: ChapterType
  html: string
  words: number
}

export function buildImportedChapters(rows: readonly ReviewedPiece[]): ChapterRecord[] {
  const ordered = (['front', 'body', 'back'] as const).flatMap((t) => rows.filter((r) => r.type === t))
  const stamp = new Date().toISOString()
  return ordered.map((r, i) => {
    const body = r.type === 'body'
    return {
      id: `imported-${i}-${Date.now()}`,
      title: r.title,
      type: r.type,
      settings: { startPage: 'recto', showChapterNumber: body, dropCap: body, includeInToc: body, customSubtitle: null },
      content: r.html,
      images: [],
      wordCount: r.words,
      modified: stamp,
      trashed: false,
      trashedAt: null,
      templateId: null,
      notes: '',
      status: 'draft',
    }
  })
}
