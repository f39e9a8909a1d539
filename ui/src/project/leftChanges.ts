// Changes a closing page could not be sure to save. As the page goes, the save is sent; the back
// end saves it, or, when another window has saved the file meanwhile, writes it as a copy beside
// the project ("Title (unsaved changes 2026-12-17 14.05).bookproject") and notes the outcome. At
// the next start the author is told of the copy. (The typing itself is kept by the back end as
// the page's draft, drafts.ts.) Earlier versions kept the document in the page's storage as the
// page went; such a draft whose save never arrived is written as a copy too.
import { invoke } from '../bridge'
import { fileNameOf } from '../export/formats'
import { useUiStore } from '../stores/uiStore'
import { keepText } from '../settings/keptState'
import { fileHolds } from './drafts'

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

function readJson<T>(key: string): T | null {
  try {
    const text = localStorage.getItem(key)
    const value: unknown = text === null ? null : JSON.parse(text)
    return value && typeof value === 'object' ? (value as T) : null
  } catch {
    return null
  }
}

export function leftChangesMessage(title: string, copy: string): string {
  return (
    `Your last changes to “${title}” could not be saved into its file when the page closed. ` +
    `They were saved as “${fileNameOf(copy)}” in the same folder:\n${copy}`
  )
}

const stemOf = (path: string): string => fileNameOf(path).replace(/\.bookproject$/i, '')

// Tells the author where the changes of a page that closed went, once; nothing when they were saved.
export async function reportLeftChanges(): Promise<void> {
  const draft = readJson<LeaveDraft>(LEAVE_DRAFT_KEY)
  const outcome = readJson<LeaveOutcome>(LEAVE_OUTCOME_KEY)
  if (!draft && !outcome) return
  const usable = draft !== null && typeof draft.data === 'string' && typeof draft.path === 'string'
  const sameSave = usable && outcome?.id === draft.id
  let copy = typeof outcome?.copy === 'string' ? outcome.copy : null
  let title = sameSave || (usable && !copy) ? draft.title : typeof outcome?.path === 'string' ? stemOf(outcome.path) : ''
  if (!copy && usable && !(sameSave && outcome?.saved === true) && !(await fileHolds(draft.path, draft.data))) {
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
