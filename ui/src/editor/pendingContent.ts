// The chapter editor hands its text to the project store a moment after the typing pauses
// rather than on every keystroke (serialising a long chapter costs more than a key's budget).
// Whatever reads the store for a save, an export, a preview or another chapter first asks the
// editor to hand over what it holds, through this one registry; whatever replaces the whole
// project first drops what the editor still holds of the old one.
interface PendingContent {
  flush(): void
  discard(): void
}

let editor: PendingContent | null = null

export function setPendingContent(owner: PendingContent | null): void {
  editor = owner
}

// Stores the editor's pending text now, if any.
export function flushEditorContent(): void {
  editor?.flush()
}

// Forgets the editor's pending text: the project it belonged to is being replaced.
export function discardEditorContent(): void {
  editor?.discard()
}
