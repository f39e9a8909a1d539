// What the assistant dialogs' states share.
import { useUiStore } from '../stores/uiStore'
import { callAssistant } from './client'
import type { AssistantRequest } from './client'

export const kSaveFlashMs = 1100
export const kCopyFlashMs = 1500

export const shorteningFailedMessage = 'Shortening failed — try again.'

// "Saved ✓" for a moment, then the dialog closes.
export function flashSavedThenClose(set: (change: { saved: boolean }) => void): void {
  set({ saved: true })
  setTimeout(() => {
    set({ saved: false })
    useUiStore.getState().closeAiModal()
  }, kSaveFlashMs)
}

// A shorten pass gives the cleaned new text, or null after telling the author in a toast why
// the current text stays.
export async function shortenPass(request: AssistantRequest, clean: (content: string) => string): Promise<string | null> {
  const reply = await callAssistant(request)
  if (reply.error) {
    useUiStore.getState().showToast(reply.error)
    return null
  }
  const text = clean(reply.content)
  if (!text.trim()) {
    useUiStore.getState().showToast(shorteningFailedMessage)
    return null
  }
  return text
}
