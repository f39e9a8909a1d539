// Sections the author has not written yet. The structure guide creates its sections empty, for
// the author to fill; a front or back section still empty at export time would print as a page
// holding only its heading ("Dedication" and nothing under it), so every export leaves it out,
// and the pre-flight says so. An empty body chapter keeps its place (it holds the chapter's
// number), and the pre-flight names it. Template pages are made from the book's details and are
// never empty.
import type { ChapterRecord } from '../model/types'
import type { CheckIssue } from './kdp'

type Section = Pick<ChapterRecord, 'type' | 'content' | 'templateId' | 'title'>

const PICTURE = /<(?:img|svg)\b/i
const NO_BREAK_SPACE = /&nbsp;|&#160;|&#x0*a0;|\u00a0/gi

// Whether the section's text holds nothing a reader would see: no text and no picture.
export function isUnwritten(c: Section): boolean {
  if (c.templateId) return false
  const html = c.content ?? ''
  if (PICTURE.test(html)) return false
  return html.replace(/<[^>]*>/g, '').replace(NO_BREAK_SPACE, ' ').trim() === ''
}

const leftOut = (c: Section): boolean => c.type !== 'body' && isUnwritten(c)

// The live chapters as every export prints them: the unwritten front and back sections left out.
export function exportedChapters<C extends Section>(live: readonly C[]): C[] {
  return live.some(leftOut) ? live.filter((c) => !leftOut(c)) : [...live]
}

// The pre-flight's words on the unwritten sections, in book order; each is named as the sidebar
// names it.
export function unwrittenSectionIssues(live: readonly Section[]): CheckIssue[] {
  const issues: CheckIssue[] = []
  let number = 0
  for (const c of live) {
    if (c.type === 'body') number++
    if (!isUnwritten(c)) continue
    const title = (c.title ?? '').trim()
    if (c.type === 'body') {
      issues.push({ kind: 'warning', text: `${title || `Chapter ${number}`} is empty: it prints as a page with only its heading.` })
    } else {
      issues.push({ kind: 'warning', text: `${title || 'Untitled'} is empty, so it is left out of the book until you write it.` })
    }
  }
  return issues
}
