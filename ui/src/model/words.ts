import type { ChapterRecord } from './types'

// Counts words of chapter HTML. Each tag end becomes a space so that block boundaries split
// words; character references are left as text (they join the words around them).
export function countWords(html: string | null | undefined): number {
  if (!html) return 0
  let out = ''
  let inTag = false
  for (const ch of html) {
    if (ch === '<') {
      inTag = true
    } else if (ch === '>') {
      inTag = false
      out += ' '
    } else if (!inTag) {
      out += ch
    }
  }
  // \s covers exactly the Unicode white space that separates words here.
  return out.split(/\s+/).filter((piece) => piece.length > 0).length
}

export const kWordsPerPage = 250

function pagesFor(words: number): number {
  return Math.max(1, Math.ceil(words / kWordsPerPage))
}

export function estimatePages(chapters: readonly ChapterRecord[]): number {
  let words = 0
  for (const c of chapters) if (!c.trashed) words += c.wordCount || 0
  return pagesFor(words)
}

export function estimatePagesFromContent(chapters: readonly ChapterRecord[]): number {
  let words = 0
  for (const c of chapters) if (!c.trashed) words += countWords(c.content)
  return pagesFor(words)
}

export function normalizeTitle(title: string): string {
  return title
    .toLowerCase()
    .replace(/[^a-z0-9_\s]/g, '')
    .replace(/\s+/g, ' ')
    .trim()
}
