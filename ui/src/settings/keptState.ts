// What the interface keeps between runs: its recent projects, the writing settings and log, and
// what a closing page left behind. The page's own storage belongs to its origin, and a served
// run on a new port is a new origin, so every such text is kept by the back end too, in its data
// folder, and brought back into the page's storage when the page starts. In the page's storage
// they are sealed (./sealedStorage): they name the author's files.
import { invoke } from '../bridge'
import { readSealed, storeSealed } from './sealedStorage'

export const KEPT_KEYS: readonly string[] = [
  'folivra_recent_projects',
  'folivra_writing_settings',
  'folivra_writing_log',
  // The outcome of the last save made as a page closed, written by the back end.
  'folivra_leave_outcome',
]

const RESTORE_WAIT_MS = 2_000

// The back end's texts win over the page's (they are the ones every origin shares); a text only
// the page has (kept before the back end kept them) is handed to the back end.
export async function restoreKeptState(): Promise<void> {
  let stored: Record<string, unknown>
  try {
    const answer = invoke<Record<string, unknown>>('get_ui_state')
    const late = new Promise<never>((_, reject) => setTimeout(() => reject(new Error('no answer')), RESTORE_WAIT_MS))
    stored = (await Promise.race([answer, late])) ?? {}
  } catch (error) {
    console.warn('[kept state] the back end did not hand over the kept settings', error)
    return
  }
  for (const key of KEPT_KEYS) {
    const value = stored[key]
    try {
      if (typeof value === 'string') storeSealed(key, value)
      else if (key !== 'folivra_leave_outcome') {
        const own = readSealed(key)
        if (own !== null) sendKept(key, own)
      }
    } catch {
      // Storage that cannot be written leaves the back end's copy for the next start.
    }
  }
}

// Texts waiting to be handed to the back end: a burst of changes to one key (the writing log
// changes with every word) is sent once, a moment later, and the writes go one after another,
// so the back end keeps the last text of each key.
const KEEP_DELAY_MS = 400
const pending = new Map<string, string | null>()
let timer: ReturnType<typeof setTimeout> | null = null
let writes: Promise<unknown> = Promise.resolve()

const argsOf = (key: string, value: string | null) => (value === null ? { key } : { key, value })

function sendPending(leaving: boolean): void {
  timer = null
  const batch = [...pending]
  pending.clear()
  for (const [key, value] of batch) {
    writes = writes
      .then(() => (leaving ? invoke('set_ui_state', argsOf(key, value), { outliveThePage: true }) : invoke('set_ui_state', argsOf(key, value))))
      .catch((error) => console.warn(`[kept state] ${key} not kept`, error))
  }
}

function sendKept(key: string, value: string | null): void {
  pending.set(key, value)
  if (timer === null) timer = setTimeout(() => sendPending(false), KEEP_DELAY_MS)
}

// The page is going away: what waits is sent at once, asking the browser to finish it.
export function sendKeptStateNow(): void {
  if (timer !== null) clearTimeout(timer)
  if (pending.size > 0) sendPending(true)
}

// How a kept text reaches the back end: a moment later with the changes after it, at once (a
// text the next start must find even when the browser quits right after), or not at all (one a
// command has handed over already).
export type KeptSending = 'later' | 'now' | 'sent'

// A kept text as the page's storage holds it; null when there is none, or none this user's
// application sealed.
export const readKeptText = (key: string): string | null => readSealed(key)

// Stores a text in the page and in the back end; null removes it.
export function keepText(key: string, value: string | null, sending: KeptSending = 'later'): void {
  try {
    // Where it cannot be stored (no room, no key), the back end's copy still serves the next start.
    if (value === null) localStorage.removeItem(key)
    else storeSealed(key, value)
  } catch {
    // Storage that cannot be written: the same.
  }
  if (sending === 'sent') {
    pending.delete(key)
    return
  }
  sendKept(key, value)
  if (sending === 'now') {
    if (timer !== null) clearTimeout(timer)
    sendPending(false)
  }
}
