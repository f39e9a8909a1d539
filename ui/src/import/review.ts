// The import review's rows and the operations on them. Every operation gives a new list; the
// review changes nothing outside itself until the author confirms it.
import type { ChapterType } from '../model/types'
import type { DetectedChapter } from './detect'

export interface ReviewRow extends DetectedChapter {
  uid: string
  // A contents section the author keeps as written instead of the book's generated contents.
  ownContents?: boolean
}

export type ImportStep = 'drop' | 'parsing' | 'review' | 'done'

export const importProgressStages: readonly [number, string][] = [
  [0, 'Reading document structure…'],
  [15, 'Detecting chapter breaks…'],
  [35, 'Identifying front matter…'],
  [50, 'Parsing scene breaks…'],
  [65, 'Extracting images…'],
  [80, 'Detecting back matter…'],
  [90, 'Analyzing formatting…'],
  [100, 'Import complete'],
]

export const PROGRESS_TICK_MS = 40
export const PROGRESS_STEP = 2
export const PROGRESS_WAIT_AT = 90
export const REVIEW_DELAY_MS = 400
export const ASSEMBLY_DELAY_MS = 1500
export const DEFAULT_PROJECT_TITLE = 'Untitled Manuscript'

export function importProgressLabel(progress: number): string {
  let label = importProgressStages[0][1]
  for (const [from, text] of importProgressStages) if (from <= progress) label = text
  return label
}

// One timer tick: the bar climbs by 2, and waits at 90 until the conversion is done.
export function nextProgress(progress: number, converted: boolean): number {
  return Math.min(progress + PROGRESS_STEP, converted ? 100 : PROGRESS_WAIT_AT)
}

export function titleFromFileName(name: string): string {
  const dot = name.lastIndexOf('.')
  const base = dot < 0 ? name : name.slice(0, dot)
  return base.replace(/[_-]+/g, ' ').trim() || DEFAULT_PROJECT_TITLE
}

export function makeRows(detected: readonly DetectedChapter[], ms: number = Date.now()): ReviewRow[] {
  return detected.map((d, i) => ({ ...d, uid: `rev-${ms}-${i}` }))
}

export const stepNumber = (step: ImportStep): 1 | 2 | 3 => (step === 'drop' ? 1 : step === 'parsing' ? 2 : 3)

export function setAllTypes(rows: readonly ReviewRow[], type: ChapterType): ReviewRow[] {
  return rows.map((r) => ({ ...r, type }))
}

export function setRowType(rows: readonly ReviewRow[], uid: string, type: ChapterType): ReviewRow[] {
  return rows.map((r) => (r.uid === uid ? { ...r, type } : r))
}

export function renameRow(rows: readonly ReviewRow[], uid: string, text: string): ReviewRow[] {
  const title = text.trim()
  if (!title) return [...rows]
  return rows.map((r) => (r.uid === uid ? { ...r, title } : r))
}

export function keepOwnContents(rows: readonly ReviewRow[], uid: string, own: boolean): ReviewRow[] {
  return rows.map((r) => (r.uid === uid ? { ...r, ownContents: own } : r))
}

export function removeRow(rows: readonly ReviewRow[], uid: string): ReviewRow[] {
  return rows.filter((r) => r.uid !== uid)
}

// The nearest earlier row of the same type, or -1.
export function mergeTargetIndex(rows: readonly ReviewRow[], uid: string): number {
  const at = rows.findIndex((r) => r.uid === uid)
  if (at <= 0) return -1
  for (let i = at - 1; i >= 0; i--) if (rows[i].type === rows[at].type) return i
  return -1
}

export function mergeUp(rows: readonly ReviewRow[], uid: string): ReviewRow[] {
  const target = mergeTargetIndex(rows, uid)
  if (target < 0) return [...rows]
  const merged = rows.find((r) => r.uid === uid) as ReviewRow
  return rows
    .map((r, i) => (i === target ? { ...r, html: r.html + merged.html, words: r.words + merged.words } : r))
    .filter((r) => r.uid !== uid)
}

// A drop onto another row of the same type puts the dragged row at that row's list position.
export function moveRow(rows: readonly ReviewRow[], draggedUid: string, targetUid: string): ReviewRow[] {
  const from = rows.findIndex((r) => r.uid === draggedUid)
  const to = rows.findIndex((r) => r.uid === targetUid)
  if (from < 0 || to < 0 || from === to || rows[from].type !== rows[to].type) return [...rows]
  const list = [...rows]
  const [moved] = list.splice(from, 1)
  list.splice(to, 0, moved)
  return list
}

export const plural = (n: number, word: string): string => `${n} ${word}${n === 1 ? '' : 's'}`

export function reviewSummary(rows: readonly ReviewRow[]): string {
  const count = (t: ChapterType) => rows.filter((r) => r.type === t).length
  const words = rows.reduce((sum, r) => sum + r.words, 0)
  return [
    `${plural(rows.length, 'section')} detected`,
    `${count('front')} front matter`,
    plural(count('body'), 'chapter'),
    `${count('back')} back matter`,
    `${words.toLocaleString()} words total`,
  ].join(' · ')
}

export const doneLine = (n: number): string => `${plural(n, 'chapter')} imported · Setting up book structure…`
