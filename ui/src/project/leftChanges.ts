// Changes a closing page could not be sure to save. As the page goes, its unsaved project is kept
// in the page's storage and the save is sent; the back end saves it, or, when another window has
// saved the file meanwhile, writes it as a copy beside the project ("Title (unsaved changes
// 2026-12-17 14.05).bookproject") and notes the outcome. At the next start the author is told of
// the copy; a kept draft whose save never arrived is written as such a copy then.
import { invoke } from '../bridge'
import { useUiStore } from '../stores/uiStore'
import { keepText } from '../settings/keptState'

export const LEAVE_DRAFT_KEY = 'folivra_leave_draft'
export const LEAVE_OUTCOME_KEY = 'folivra_leave_outcome'

interface LeaveDraft {
  id: string
  path: string
  title: string
  data: string
}

// Written by the back end for the last save made as a page closed.
interface LeaveOutcome {
  id?: unknown
  path?: unknown
  saved?: unknown
  copy?: unknown
}

// Keeps the document as the page goes and answers the id its save carries.
export function keepLeaveDraft(path: string, title: string, data: string): string {
  const id = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`
  try {
    localStorage.setItem(LEAVE_DRAFT_KEY, JSON.stringify({ id, path, title, data } satisfies LeaveDraft))
  } catch {
    // Too large for the page's storage: the save itself, and a copy on a conflict, remain.
  }
  return id
}

function readJson<T>(key: string): T | null {
  try {
    const text = localStorage.getItem(key)
    const value: unknown = text === null ? null : JSON.parse(text)
    return value && typeof value === 'object' ? (value as T) : null
  } catch {
    return null
  }
}

const fileNameOf = (path: string): string => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1)

export function leftChangesMessage(title: string, copy: string): string {
  return (
    `Your last changes to “${title}” could not be saved into its file when the page closed. ` +
    `They were saved as “${fileNameOf(copy)}” in the same folder:\n${copy}`
  )
}

const stemOf = (path: string): string => fileNameOf(path).replace(/\.bookproject$/i, '')

// The chapters' text of a project document, for telling whether a file holds a kept draft.
function chapterText(document: string): string | null {
  try {
    const parsed = JSON.parse(document) as { chapters?: { id?: unknown; title?: unknown; content?: unknown; trashed?: unknown }[] }
    if (!Array.isArray(parsed.chapters)) return null
    // Pictures are left out: a saved file keeps them apart from the text it gives back.
    const text = (html: unknown) => (typeof html === 'string' ? html.replace(/<img\b[^>]*>/gi, '') : '')
    return JSON.stringify(parsed.chapters.map((c) => [c.id, c.title, text(c.content), c.trashed === true]))
  } catch {
    return null
  }
}

// Whether the file already holds what the draft holds (its save arrived after all).
async function fileHolds(draft: LeaveDraft): Promise<boolean> {
  try {
    const document = await invoke<string>('load_project', { path: draft.path })
    const kept = chapterText(draft.data)
    return kept !== null && chapterText(document) === kept
  } catch {
    return false
  }
}

// Tells the author where the changes of a page that closed went, once; nothing when they were saved.
export async function reportLeftChanges(): Promise<void> {
  const draft = readJson<LeaveDraft>(LEAVE_DRAFT_KEY)
  const outcome = readJson<LeaveOutcome>(LEAVE_OUTCOME_KEY)
  if (!draft && !outcome) return
  const usable = draft !== null && typeof draft.data === 'string' && typeof draft.path === 'string'
  const sameSave = usable && outcome?.id === draft.id
  let copy = typeof outcome?.copy === 'string' ? outcome.copy : null
  let title = sameSave || (usable && !copy) ? draft.title : typeof outcome?.path === 'string' ? stemOf(outcome.path) : ''
  if (!copy && usable && !(sameSave && outcome?.saved === true) && !(await fileHolds(draft))) {
    try {
      copy = await invoke<string>('keep_unsaved_copy', { path: draft.path, data: draft.data })
      title = draft.title
    } catch (error) {
      console.error('[project] the changes kept when the page closed could not be written', error)
      return
    }
  }
  keepText(LEAVE_OUTCOME_KEY, null)
  try {
    localStorage.removeItem(LEAVE_DRAFT_KEY)
  } catch {
    // Nothing more to do.
  }
  if (copy) {
    // A toast rather than a message box: a box would hold up the dialogs another tab asks for.
    useUiStore.getState().showToast(leftChangesMessage(title || stemOf(copy), copy))
  }
}
