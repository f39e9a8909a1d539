// The one place where the user interface reaches the native side: back-end commands, back-end
// events, the shell's dialogs, window operations, link opener and updater.
//
// Transport (platform/shell/BRIDGE.md): the shell serves this page on loopback and takes calls as
//   POST /ipc/<name>   body: the JSON arguments   answer: {"ok":true,"value":…} | {"ok":false,"error":"…"}
// with the per-run token in a request header; back-end events arrive as server-sent events on
// GET /events. The shell's own commands are named "plugin:<facility>|<operation>".

const TOKEN_HEADER = 'X-Folivra-Token'

// The shell puts the token into the served page as a meta tag; it is looked up once.
let cachedToken: string | null | undefined
function token(): string | null {
  if (cachedToken !== undefined) return cachedToken
  let found: string | null = null
  if (typeof document !== 'undefined') {
    found = document.querySelector('meta[name="folivra-token"]')?.getAttribute('content') ?? null
  }
  if (!found && typeof location !== 'undefined') {
    const fromHash = new URLSearchParams(location.hash.replace(/^#/, '')).get('token')
    const fromQuery = new URLSearchParams(location.search).get('token')
    found = fromHash ?? fromQuery
  }
  cachedToken = found
  return found
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  return String(error)
}

// The browser lets a request outlive its page only up to this size of body (it refuses
// larger ones outright); a little less leaves room for other such requests.
const KEEPALIVE_BODY_LIMIT = 60_000
const LARGE_BODY_CHARS = 1_000_000

export interface InvokeOptions {
  // The page is going away (`pagehide`): ask the browser to finish the request without it,
  // where the body is small enough for that.
  outliveThePage?: boolean
}

// ---- Whether the back end answers -------------------------------------------------------------
// The page holds the author's unsaved typing; when the application behind it has gone (ended,
// crashed, killed) the page must say so at once, not when the next save fails. A request that
// cannot reach it, or its event stream that breaks and does not come back, says it is gone; any
// answer of its own says it is back. While it is gone it is asked again every few seconds.

export const BACK_END_GRACE_MS = 2000
const BACK_END_PROBE_MS = 3000
type AnsweringListener = (answering: boolean) => void
const answeringListeners = new Set<AnsweringListener>()
let answering = true
let probe: ReturnType<typeof setInterval> | null = null

export const backEndAnswering = (): boolean => answering

// Calls `listener` with each change; gives the function that stops it.
export function onBackEndAnswering(listener: AnsweringListener): () => void {
  answeringListeners.add(listener)
  return () => answeringListeners.delete(listener)
}

function setAnswering(now: boolean): void {
  if (now === answering) return
  answering = now
  if (!now && probe === null) {
    probe = setInterval(() => void invoke(SHELL.appVersion).catch(() => undefined), BACK_END_PROBE_MS)
  } else if (now) {
    if (probe !== null) clearInterval(probe)
    probe = null
    // A stream the browser gave up on is opened anew.
    if (source && source.readyState === CLOSED) reopenEventSource()
  }
  for (const listener of answeringListeners) listener(now)
}

// One POST to the shell, answered {"ok":true,"value":…} or {"ok":false,"error":"…"}.
async function post<T>(path: string, body: unknown, what: string, options: InvokeOptions = {}): Promise<T> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' }
  const t = token()
  if (t) headers[TOKEN_HEADER] = t
  let response: Response
  try {
    const text = JSON.stringify(body)
    const keepalive = options.outliveThePage === true && text.length < KEEPALIVE_BODY_LIMIT
    // A body of megabytes (a book's pictures) goes as a blob: handed over as text, the browser
    // converts and copies it on the page's thread, which stalls for as long.
    const payload = !keepalive && text.length > LARGE_BODY_CHARS ? new Blob([text], { type: 'application/json' }) : text
    response = await fetch(path, { method: 'POST', headers, body: payload, keepalive })
  } catch (error) {
    setAnswering(false)
    throw `Bridge unreachable: ${errorText(error)}`
  }
  // A refused token is another run's answer: the application this page belongs to is gone.
  setAnswering(response.status !== 403)
  let answer: { ok?: boolean; value?: unknown; error?: unknown }
  try {
    answer = await response.json()
  } catch {
    throw `Bridge answered ${response.status} without a result`
  }
  if (answer && answer.ok === true) return answer.value as T
  throw typeof answer?.error === 'string' ? answer.error : `${what} failed`
}

// Calls one command by name. Resolves with its value; rejects with its message string.
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}, options?: InvokeOptions): Promise<T> {
  return post<T>(`/ipc/${encodeURIComponent(name)}`, args, `Command ${name}`, options)
}

// ---- Back-end events -------------------------------------------------------------------------

type Handler = (payload: unknown) => void
const handlers = new Map<string, Set<Handler>>()
let source: EventSource | null = null
const OPEN = 1
const CLOSED = 2

function ensureEventSource(): void {
  if (source || typeof EventSource === 'undefined') return
  const t = token()
  const opened = new EventSource(t ? `/events?token=${encodeURIComponent(t)}` : '/events')
  source = opened
  opened.onopen = () => setAnswering(true)
  // The browser reconnects by itself; a stream that is not back a moment later (or that the
  // browser gave up on) means the back end is gone.
  opened.onerror = () => {
    setTimeout(() => {
      if (source === opened && opened.readyState !== OPEN) setAnswering(false)
    }, BACK_END_GRACE_MS)
  }
}

function reopenEventSource(): void {
  source?.close()
  source = null
  ensureEventSource()
  for (const event of handlers.keys()) attach(event)
}

function attach(event: string): void {
  if (!source) return
  source.addEventListener(event, (e: MessageEvent) => {
    let payload: unknown = null
    try {
      payload = e.data ? JSON.parse(e.data) : null
    } catch {
      payload = e.data
    }
    for (const h of handlers.get(event) ?? []) h(payload)
  })
}

// Registers a handler for a back-end event; resolves with the function that removes it. The
// registration is the shell's listen command, so the capability list decides about it.
export async function listen(event: string, handler: Handler): Promise<() => void> {
  const eventId = await invoke<number>('plugin:event|listen', { event })
  ensureEventSource()
  let set = handlers.get(event)
  if (!set) {
    set = new Set()
    handlers.set(event, set)
    attach(event)
  }
  set.add(handler)
  return () => {
    handlers.get(event)?.delete(handler)
    invoke('plugin:event|unlisten', { event, eventId }).catch(() => undefined)
  }
}

// ---- Shell operations ------------------------------------------------------------------------

export interface DialogFilter {
  name: string
  extensions: string[]
}

// Names of the shell's own commands, as the bridge routes them.
const SHELL = {
  appVersion: 'plugin:app|version',
  setTitle: 'plugin:window|set_title',
  destroy: 'plugin:window|destroy',
  saveDialog: 'plugin:dialog|save',
  openDialog: 'plugin:dialog|open',
  message: 'plugin:dialog|message',
  openUrl: 'plugin:opener|open_url',
  revealItem: 'plugin:opener|reveal_item_in_dir',
  updateCheck: 'plugin:updater|check',
  updateInstall: 'plugin:updater|download_and_install',
} as const

export const dialogs = {
  // A path, or null when the author cancelled.
  async save(options: { filters: DialogFilter[]; defaultPath?: string; title?: string }): Promise<string | null> {
    return (await invoke<string | null>(SHELL.saveDialog, { ...options })) ?? null
  },
  async open(options: { filters: DialogFilter[]; multiple?: boolean; title?: string }): Promise<string | null> {
    const picked = await invoke<string | string[] | null>(SHELL.openDialog, { multiple: false, ...options })
    if (Array.isArray(picked)) return picked[0] ?? null
    return picked ?? null
  },
  // A message with one OK button.
  async tell(message: string, options: { title?: string; kind?: 'info' | 'warning' | 'error' } = {}): Promise<void> {
    await invoke(SHELL.message, { message, title: options.title, kind: options.kind ?? 'info', buttons: 'Ok' })
  },
  // A Yes/No question; true for Yes.
  async ask(message: string, options: { title?: string; kind?: 'info' | 'warning' | 'error' } = {}): Promise<boolean> {
    const answer = await invoke<boolean>(SHELL.message, {
      message,
      title: options.title,
      kind: options.kind ?? 'info',
      buttons: 'YesNo',
    })
    return answer === true
  },
}

// ---- The page's own dialogs ------------------------------------------------------------------
// Without a window the shell hands its dialog requests to the page as the event
// "folivra:dialog"; the page draws them, lists folders and answers through these routes.

export const PAGE_DIALOG_EVENT = 'folivra:dialog'
export const PAGE_DIALOG_CLOSED_EVENT = 'folivra:dialog-closed'

export type PageDialogCommand = 'plugin:dialog|open' | 'plugin:dialog|save' | 'plugin:dialog|message'

export interface PageDialogRequest {
  id: number
  command: PageDialogCommand
  args: {
    title?: string
    defaultPath?: string
    multiple?: boolean
    directory?: boolean
    filters?: DialogFilter[]
    message?: string
    kind?: 'info' | 'warning' | 'error'
    buttons?: 'Ok' | 'OkCancel' | 'YesNo'
  }
}

export interface FolderListing {
  path: string
  parent: string | null
  entries: { name: string; folder: boolean }[]
  truncated: boolean
  roots: { name: string; path: string }[]
}

export const pageDialogs = {
  // A folder inside the allowed folders (home when none is given), or a rejection with the reason.
  list: (path?: string): Promise<FolderListing> => post<FolderListing>('/__folivra/dialog/list', path ? { path } : {}, 'Listing'),
  // The dialog's answer: a path (or paths), null for cancel, true/false for a message box. A path
  // that the shell refuses rejects with the reason, and the dialog keeps waiting.
  answer: (id: number, value: string | string[] | boolean | null): Promise<void> =>
    post<void>('/__folivra/dialog/answer', { id, value }, 'Answer'),
}

export const appWindow = {
  // The page's own title follows too: in served mode the browser tab is the window.
  setTitle: (title: string): Promise<void> => {
    if (typeof document !== 'undefined') document.title = title
    return invoke(SHELL.setTitle, { title })
  },
  destroy: (): Promise<void> => invoke(SHELL.destroy),
}

export const app = {
  getVersion: (): Promise<string> => invoke<string>(SHELL.appVersion),
}

export const opener = {
  openUrl: (url: string): Promise<void> => invoke(SHELL.openUrl, { url }),
  revealItemInDir: (path: string): Promise<void> => invoke(SHELL.revealItem, { path }),
}

export interface UpdateInfo {
  version: string
  currentVersion: string
  date?: string
  body?: string
  downloadAndInstall(): Promise<void>
}

export const updater = {
  // The offered update, or null when there is none.
  async check(): Promise<UpdateInfo | null> {
    const offered = await invoke<{ rid: number; version: string; currentVersion?: string; date?: string; body?: string } | null>(
      SHELL.updateCheck,
    )
    if (!offered || typeof offered.version !== 'string') return null
    const rid = offered.rid
    return {
      version: offered.version,
      currentVersion: offered.currentVersion ?? '',
      date: offered.date,
      body: offered.body,
      downloadAndInstall: () => invoke(SHELL.updateInstall, { rid }),
    }
  },
}
