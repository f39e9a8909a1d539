// Changes a closing page could not be sure to save. As the page goes, the save is sent; the back
// end saves it, or, when another window has saved the file meanwhile, writes it as a copy beside
// the project ("Title (unsaved changes 2026-12-17 14.05).bookproject") and notes the outcome. At
// the next start the author is told of the copy. (The typing itself is kept by the back end as
// the page's draft, drafts.ts.) Earlier versions kept the document in the page's storage as the
// page went, in the clear: any program on the page's port could have written such an item, so it
// is refused, never saved.
import { fileNameOf } from '../export/formats'
import { useUiStore } from '../stores/uiStore'
import { keepText, readKeptText } from '../settings/keptState'
import { UNSEALED_TYPING_REFUSED } from './drafts'

export const LEAVE_DRAFT_KEY = 'folivra_leave_draft'
export const LEAVE_OUTCOME_KEY = 'folivra_leave_outcome'

// Written by the back end for the last save made as a page closed.
interface LeaveOutcome {
  path?: unknown
  copy?: unknown
}

function readOutcome(): LeaveOutcome | null {
  try {
    const text = readKeptText(LEAVE_OUTCOME_KEY)
    const value: unknown = text === null ? null : JSON.parse(text)
    return value && typeof value === 'object' ? (value as LeaveOutcome) : null
  } catch {
    return null
  }
}

// Whether an item an earlier version kept in the clear was there; it goes, unread.
function dropUnsealedLeaveDraft(): boolean {
  try {
    if (localStorage.getItem(LEAVE_DRAFT_KEY) === null) return false
    localStorage.removeItem(LEAVE_DRAFT_KEY)
    return true
  } catch {
    return false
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
  if (dropUnsealedLeaveDraft()) useUiStore.getState().showToast(UNSEALED_TYPING_REFUSED)
  const outcome = readOutcome()
  if (!outcome) return
  keepText(LEAVE_OUTCOME_KEY, null)
  const copy = typeof outcome.copy === 'string' ? outcome.copy : null
  if (copy) {
    // A toast rather than a message box: a box would hold up the dialogs another tab asks for.
    useUiStore.getState().showToast(leftChangesMessage(stemOf(typeof outcome.path === 'string' ? outcome.path : copy), copy))
  }
}
