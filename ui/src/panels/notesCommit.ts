// Notes are stored after a short quiet spell, for the chapter they were typed in.

export const NOTES_COMMIT_MS = 500

export class NotesCommitter {
  private timer: ReturnType<typeof setTimeout> | null = null
  private pending: { id: string; text: string } | null = null

  constructor(private readonly store: (id: string, text: string) => void) {}

  schedule(id: string, text: string): void {
    if (this.timer !== null) clearTimeout(this.timer)
    this.pending = { id, text }
    this.timer = setTimeout(() => this.flush(), NOTES_COMMIT_MS)
  }

  // Stores a pending text now; nothing when none waits.
  flush(): void {
    if (this.timer !== null) clearTimeout(this.timer)
    this.timer = null
    const p = this.pending
    this.pending = null
    if (p) this.store(p.id, p.text)
  }

  get hasPending(): boolean {
    return this.pending !== null
  }
}

// The text after pasting `pasted` over the selection [start, end), and where the caret goes.
export function pastePlainText(value: string, start: number, end: number, pasted: string): { text: string; caret: number } {
  const text = value.slice(0, start) + pasted + value.slice(end)
  return { text, caret: start + pasted.length }
}
