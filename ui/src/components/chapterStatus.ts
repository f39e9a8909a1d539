import type { ChapterStatus, ChapterType } from '../model/types'

// Status colours and the click cycle, the same in every chapter view.
export const STATUS: Record<ChapterStatus, { color: string; next: ChapterStatus }> = {
  draft: { color: '#c4953a', next: 'revised' },
  revised: { color: '#5a8a9a', next: 'final' },
  final: { color: '#7a9a6a', next: 'draft' },
}

export function nextStatus(status: string): ChapterStatus {
  return STATUS[status as ChapterStatus]?.next ?? 'draft'
}

export function statusColor(status: string): string {
  return STATUS[status as ChapterStatus]?.color ?? STATUS.draft.color
}

export const capitalized = (s: string): string => (s ? s[0].toUpperCase() + s.slice(1) : s)

export const GROUP_LABELS: Record<ChapterType, { sidebar: string; outline: string }> = {
  front: { sidebar: 'Front Matter', outline: 'FRONT MATTER' },
  body: { sidebar: 'Body', outline: 'BODY' },
  back: { sidebar: 'Back Matter', outline: 'BACK MATTER' },
}

export function shortWordCount(words: number): string {
  return words < 1000 ? String(words) : `${(words / 1000).toFixed(1)}k`
}

export function outlineNotesLine(notes: string): string {
  return `${notes.trim().slice(0, 80)}${notes.length > 80 ? '…' : ''}`
}
