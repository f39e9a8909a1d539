// The parts of the manuscript that the assistant's requests carry, and the JSON inside a reply.
// Lengths are UTF-16 code units, as the service's limits are.
import type { ChapterRecord } from '../model/types'
import { inertHtmlRoot } from '../panels/description'
import { useProjectStore } from '../stores/projectStore'

const blockTags = new Set(['p', 'div', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'li', 'blockquote', 'pre', 'ul', 'ol', 'hr', 'figure'])

// All markup dropped; blocks become paragraphs, breaks line feeds, images nothing.
export function chapterPlainText(html: string | null | undefined): string {
  const root = inertHtmlRoot(html)
  if (!root) return ''
  const walk = (node: Node): string => {
    let out = ''
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === Node.TEXT_NODE) out += child.textContent ?? ''
      else if (child.nodeType === Node.ELEMENT_NODE) {
        const tag = (child as Element).tagName.toLowerCase()
        if (tag === 'br') out += '\n'
        else if (blockTags.has(tag)) out += `\n\n${walk(child)}\n\n`
        else out += walk(child)
      }
    }
    return out
  }
  return walk(root)
    .replace(/[ \t]+\n/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim()
}

const liveBody = (chapters: readonly ChapterRecord[]): ChapterRecord[] => chapters.filter((c) => c.type === 'body' && !c.trashed)
const storeChapters = (): readonly ChapterRecord[] => useProjectStore.getState().chapters
const wordsOf = (chapters: readonly ChapterRecord[]): number => chapters.reduce((n, c) => n + (c.wordCount || 0), 0)
const block = (title: string, text: string): string => `--- ${title} ---\n${text}`

export const kWholeSampleLimit = 100_000
export const kSampleHead = 80_000
export const kSampleTail = 20_000
export const kOmittedMarker = '\n\n[... middle portion omitted for length ...]\n\n'

export interface ManuscriptSample {
  text: string
  truncated: boolean
  totalWords: number
}

export function sampleManuscript(chapters: readonly ChapterRecord[] = storeChapters()): ManuscriptSample {
  const body = liveBody(chapters)
  const joined = body.map((c) => block(c.title, chapterPlainText(c.content))).join('\n\n')
  const totalWords = wordsOf(body)
  if (joined.length > kWholeSampleLimit) {
    return { text: joined.slice(0, kSampleHead) + kOmittedMarker + joined.slice(joined.length - kSampleTail), truncated: true, totalWords }
  }
  return { text: joined, truncated: false, totalWords }
}

// A chapter cut shorter than this is left out rather than sent as a stub.
const kMinimumRoom = 200

export function manuscriptOpening(limit = 60_000, chapters: readonly ChapterRecord[] = storeChapters()): { text: string; totalWords: number } {
  const body = liveBody(chapters)
  const blocks: string[] = []
  let count = 0
  for (const c of body) {
    const text = chapterPlainText(c.content)
    if (!text) continue
    if (count + text.length > limit) {
      const room = limit - count
      if (room > kMinimumRoom) blocks.push(block(c.title, text.slice(0, room)))
      break
    }
    blocks.push(block(c.title, text))
    count += text.length
  }
  return { text: blocks.join('\n\n'), totalWords: wordsOf(body) }
}

export function bodyChapterTitles(chapters: readonly ChapterRecord[] = storeChapters()): string[] {
  return liveBody(chapters).map((c) => c.title)
}

export function parseJsonReply(content: string | null | undefined): unknown {
  if (!content) return undefined
  let text = content.replace(/```json\s*/gi, '').replace(/```/g, '').trim()
  const starts = [text.indexOf('{'), text.indexOf('[')].filter((i) => i >= 0)
  if (starts.length === 0) return undefined
  const start = Math.min(...starts)
  if (start > 0) text = text.slice(start)
  const end = Math.max(text.lastIndexOf('}'), text.lastIndexOf(']'))
  if (end >= 0 && end < text.length - 1) text = text.slice(0, end + 1)
  try {
    return JSON.parse(text)
  } catch {
    return undefined
  }
}
