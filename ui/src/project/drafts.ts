// The typing since the last save, kept by the back end a moment after each pause (the page's
// storage belongs to the page's origin and so to one port). A browser that crashes or a page
// that closes leaves its draft there; the next start finds it:
// - made on the version of the file that is still on disk (or on a project never saved): it is
//   newer than the file, and offered, with its time;
// - made on a version that another save has since replaced: unless the file holds it already,
//   it is kept as a copy beside the file, and the author told where and what it holds.
// What the back end could not be handed (it does not answer, or the page went before its last
// request arrived) waits in the page's own storage for the next page of this origin, which
// hands it over before it looks for left typing. It waits there sealed (../settings/sealedStorage):
// that storage is open to whatever listens on the port later, and what does not open with this
// user's key is refused, never kept.
import { backEndAnswering, invoke } from '../bridge'
import { fileNameOf } from '../export/formats'
import { flushEditorContent } from '../editor/pendingContent'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import type { LeftDraft } from '../stores/uiStore'
import { eachPicture, fileContentAt, pictureNameInFile, picturesOf } from './fileContent'
import type { FileContent } from './fileContent'
import { pageIds } from './pageId'
import { canSeal, openSealed, storeSealed } from '../settings/sealedStorage'
import { buildProjectDocument, openDraft } from './projectFiles'

// ---- Keeping -----------------------------------------------------------------------------------
// A draft carries what changed since the file was last opened or saved (./fileContent); the
// pictures the file does not hold go to the back end once, apart, and later drafts name them.
const sentPictures = new Map<string, string>()
let sentCount = 0
// The page's own marker. It begins with "&", which HTML text holds only as a character reference
// (ending at ";"), so no typed text can name a picture with it.
const MARKER = `&folivra-draft-picture:${pageIds.current}/`

export const DRAFT_DELAY_MS = 500
// Typing without a pause is kept at least this often.
export const DRAFT_MAX_WAIT_MS = 5000
// The back end's answer when a draft names a picture it was sent before and no longer holds.
export const DRAFT_PICTURE_MISSING = 'Could not keep the typing: a picture it shows was not kept'
// The back end's answer when the file changed before the version this page knew could be kept
// beside the draft: the whole document goes instead, until the page opens or saves the file again.
export const DRAFT_BASE_CHANGED = 'Could not keep the typing as changes: the file it was made on has changed since'

let timer: ReturnType<typeof setTimeout> | null = null
let pendingSince = 0
let kept = false
let writes: Promise<unknown> = Promise.resolve()

// The version of the file for which the back end asked for whole documents.
let wholeFor: FileContent | null = null

function noteArgs() {
  const p = useProjectStore.getState()
  return {
    page: pageIds.current,
    ...(p.filePath ? { path: p.filePath } : {}),
    title: p.metadata.title || '',
    baseStamp: p.fileStamp ?? '',
    baseHash: p.fileHash ?? '',
    revision: p.revision,
    // When this was typed: a request kept in the page's storage reaches the back end at a later
    // start, and the offer of it must say when the typing was done.
    typedAt: Date.now(),
  }
}

// The whole document: what needs nothing the back end holds.
const wholeArgs = () => ({ ...noteArgs(), data: JSON.stringify(buildProjectDocument()) })

// What changed since the file, its pictures named; the pictures never sent before go apart.
function draftArgs() {
  flushEditorContent()
  const p = useProjectStore.getState()
  const base = fileContentAt(p.filePath)
  if (base !== null && base === wholeFor) return wholeArgs()
  const newPictures: Record<string, string> = {}
  const named = (url: string): string => {
    const inFile = base ? pictureNameInFile(url) : undefined
    if (inFile) return `${MARKER}file/${inFile}`
    let name = sentPictures.get(url)
    if (!name) {
      name = `p${(++sentCount).toString(36)}`
      sentPictures.set(url, name)
      newPictures[name] = url
    }
    return `${MARKER}page/${name}`
  }
  const changed = p.chapters
    .filter((c) => base?.chapters.get(c.id) !== c)
    .map((c) => (picturesOf(c).length > 0 ? { ...c, content: eachPicture(c.content, named) } : c))
  const document = { ...buildProjectDocument(), chapters: changed } as Record<string, unknown>
  const coverFromFile = base !== null && p.metadata.cover === base.cover
  if (coverFromFile) {
    const { cover: _fileHasIt, ...metadata } = p.metadata
    document.metadata = metadata
    document.coverFromFile = true
  }
  return {
    ...noteArgs(),
    changes: true,
    marker: MARKER,
    data: JSON.stringify(document),
    ...(Object.keys(newPictures).length > 0 ? { pictures: JSON.stringify(newPictures) } : {}),
  }
}

function cancelPending(): void {
  if (timer !== null) clearTimeout(timer)
  timer = null
}

// The store let the pictures go (a discarded draft, a failed keep): they are sent again.
function forgetSentPictures(): void {
  sentPictures.clear()
}

// ---- Kept in the page's storage -------------------------------------------------------------
// The request the back end would have had, under the page's id; the whole document where the
// storage has room for it (it relies on nothing the back end holds), else the draft as sent.
const STORED_PREFIX = 'folivra_typing:'

// Said when the page's storage (or that of an earlier run's origin) held typing that this user's
// application did not seal: another program may have put it there.
export const UNSEALED_TYPING_REFUSED =
  'Typing found in this browser’s storage was refused: it was not kept there by Folivra on this computer, so nothing of it was opened or saved.'

// Where typing may wait that no page of this run can reach: another program holds the address of
// the earlier run whose page kept it.
export const typingWaitsMessage = (origins: string[]): string =>
  `Typing that Folivra kept in this browser may wait at ${origins.join(', ')}: another program uses ` +
  `${origins.length === 1 ? 'that address' : 'those addresses'} now, so it cannot be read. ` +
  'Start Folivra again once that program has ended, and it offers the typing.'

function storeTyping(draft: () => Record<string, unknown> = draftArgs): boolean {
  flushEditorContent()
  // Too large for the storage's room: the smaller form, or nothing.
  for (const args of [wholeArgs, draft]) {
    if (storeSealed(STORED_PREFIX + pageIds.current, JSON.stringify(args()))) return true
  }
  return false
}

function forgetStoredTyping(page: string): void {
  try {
    localStorage.removeItem(STORED_PREFIX + page)
  } catch {
    // Storage that cannot be read holds nothing to forget.
  }
}

// The pages whose typing this page handed over from its storage: left by pages gone before it.
const handedOver = new Set<string>()

// What pages of another origin left: the page the shell serves on an earlier run's port reads
// that origin's storage and passes it here (platform/shell/typing_handover.h).
interface ElsewhereTyping {
  items: [string, string][]
  forget(pages: string[]): Promise<void>
}
const HANDOVER_WAIT_MS = 10_000

function typingAt(url: string): Promise<ElsewhereTyping | null> {
  return new Promise((resolve) => {
    const origin = new URL(url).origin
    const frame = document.createElement('iframe')
    frame.style.display = 'none'
    let onAnswer: ((data: { kind?: unknown; items?: unknown }) => void) | null = null
    const onMessage = (e: MessageEvent) => {
      if (e.origin === origin && e.source === frame.contentWindow && e.data && typeof e.data === 'object') onAnswer?.(e.data)
    }
    const done = () => {
      window.removeEventListener('message', onMessage)
      frame.remove()
    }
    const answered = (kind: string) =>
      new Promise<{ items?: unknown } | null>((settle) => {
        const timer = setTimeout(() => settle(null), HANDOVER_WAIT_MS)
        onAnswer = (data) => {
          if (data.kind !== kind) return
          clearTimeout(timer)
          settle(data)
        }
      })
    window.addEventListener('message', onMessage)
    const first = answered('folivra-typing')
    frame.src = url
    document.body.appendChild(frame)
    void first.then((data) => {
      if (!data || !Array.isArray(data.items)) {
        done()
        resolve(null)
        return
      }
      const items = data.items.filter((i): i is [string, string] => Array.isArray(i) && typeof i[0] === 'string' && typeof i[1] === 'string')
      resolve({
        items,
        async forget(pages) {
          if (pages.length > 0) {
            const forgotten = answered('folivra-typing-forgotten')
            frame.contentWindow?.postMessage({ kind: 'folivra-typing-taken', pages }, origin)
            await forgotten
          }
          done()
        },
      })
    })
  })
}

function ownStoredTyping(): [string, string][] {
  const stored: [string, string][] = []
  try {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i)
      if (key?.startsWith(STORED_PREFIX)) stored.push([key.slice(STORED_PREFIX.length), localStorage.getItem(key) ?? ''])
    }
  } catch {
    return []
  }
  return stored
}

// Hands to the back end the typing other pages left in their storage, this origin's and that of
// earlier runs on other ports; gives the pages whose typing it took, and those whose item it
// refused (it did not open with this user's key: it is never kept).
async function handOver(items: [string, string][]): Promise<{ taken: string[]; refused: string[] }> {
  const taken: string[] = []
  const refused: string[] = []
  // Without the key nothing can be told apart: it all waits.
  if (!canSeal()) return { taken, refused }
  for (const [page, text] of items) {
    if (page === pageIds.current) continue
    const opened = openSealed(STORED_PREFIX + page, text)
    if (opened === null) {
      refused.push(page)
      continue
    }
    try {
      const args = JSON.parse(opened) as Record<string, unknown>
      if (args.page !== page) throw new Error('not the typing of its page')
      await invoke('keep_draft', args)
      handedOver.add(page)
      taken.push(page)
    } catch (error) {
      // Left for the next start: the back end may take it then.
      console.warn('[draft] typing kept in the page could not be handed over', error)
    }
  }
  return { taken, refused }
}

const metaList = (name: string): string[] =>
  typeof document === 'undefined' ? [] : (document.querySelector(`meta[name="${name}"]`)?.getAttribute('content') ?? '').split(' ').filter(Boolean)

export async function handOverStoredTyping(): Promise<void> {
  const notes: string[] = []
  let refusedAny = false
  const own = await handOver(ownStoredTyping())
  for (const page of [...own.taken, ...own.refused]) forgetStoredTyping(page)
  refusedAny ||= own.refused.length > 0
  // The origins whose storage could not be read: held by another program, or (a page of
  // another program answering on a connection the browser kept to it) not answered as asked.
  const held = metaList('folivra-typing-held')
  for (const url of metaList('folivra-typing-handover')) {
    const elsewhere = await typingAt(url)
    if (!elsewhere) {
      held.push(new URL(url).origin)
      continue
    }
    const { taken, refused } = await handOver(elsewhere.items)
    refusedAny ||= refused.length > 0
    await elsewhere.forget([...taken, ...refused])
  }
  if (refusedAny) notes.push(UNSEALED_TYPING_REFUSED)
  if (held.length > 0) notes.push(typingWaitsMessage(held))
  if (notes.length > 0) useUiStore.getState().showToast(notes.join('\n\n'))
}

let resent = false
function notKept(error: unknown): void {
  forgetSentPictures()
  const message = typeof error === 'string' ? error : String(error)
  console.warn('[draft] the typing was not kept', error)
  // Once more at once, with every picture: the store had let some go. Or the whole document,
  // when the file's version this page knew is gone.
  if ((message === DRAFT_PICTURE_MISSING && !resent) || message === DRAFT_BASE_CHANGED) {
    if (message === DRAFT_BASE_CHANGED) wholeFor = fileContentAt(useProjectStore.getState().filePath)
    resent = true
    keepNow()
    return
  }
  // A back end that is gone cannot be told; the page's storage keeps the typing for the next start.
  if (!backEndAnswering() || message.startsWith('Bridge unreachable')) {
    useUiStore.getState().setTypingOnlyInPage(!storeTyping())
    return
  }
  useUiStore.getState().setTypingNotKept(message)
}

function wasKept(): void {
  resent = false
  forgetStoredTyping(pageIds.current)
  useUiStore.getState().setTypingOnlyInPage(false)
  useUiStore.getState().setTypingNotKept(null)
}

// Writes (or, with nothing unsaved, removes) this page's draft; one request after another, so
// the back end ends with the latest.
function keepNow(): void {
  cancelPending()
  const p = useProjectStore.getState()
  if (!p.hasUnsavedChanges) {
    useUiStore.getState().setTypingNotKept(null)
    forgetStoredTyping(pageIds.current)
    if (!kept) return
    kept = false
    forgetSentPictures()
    writes = writes.then(() => invoke('discard_draft', { page: pageIds.current })).catch((error) => console.warn('[draft] not discarded', error))
    return
  }
  kept = true
  writes = writes
    .then(() => invoke('keep_draft', draftArgs()))
    .then(wasKept, notKept)
}

// A change waits for a pause before it is kept, but never longer than the longest wait.
function keepAfterAPause(): void {
  if (timer !== null) {
    if (Date.now() - pendingSince >= DRAFT_MAX_WAIT_MS) return
    clearTimeout(timer)
  } else {
    pendingSince = Date.now()
  }
  timer = setTimeout(keepNow, DRAFT_DELAY_MS)
}

// Follows the project store: every change to the book is followed, a moment later, by the draft
// it leaves. A save lets the draft go at once: a page that goes right after it leaves no stale
// typing behind. Gives the function that stops it.
export function startKeepingDrafts(): () => void {
  let revision = useProjectStore.getState().revision
  let unsaved = useProjectStore.getState().hasUnsavedChanges
  const stop = useProjectStore.subscribe((s) => {
    if (s.revision === revision && s.hasUnsavedChanges === unsaved) return
    revision = s.revision
    unsaved = s.hasUnsavedChanges
    if (s.hasUnsavedChanges) keepAfterAPause()
    else keepNow()
  })
  return () => {
    stop()
    cancelPending()
  }
}

// The page goes: what is unsaved in a project with a file is sent at once, the browser asked to
// finish it without the page (a leaving save may carry it too; the next start lets the draft go
// if the file holds it). A project never saved was let go by the author (the page asked before
// it went), and a saved one leaves nothing: their draft goes. Only a crash, which runs nothing of
// the page, leaves typing to be offered.
export function keepDraftAsThePageGoes(): void {
  cancelPending()
  const p = useProjectStore.getState()
  if (!p.hasUnsavedChanges || !p.filePath) {
    forgetStoredTyping(pageIds.current)
    if (!kept) return
    kept = false
    forgetSentPictures()
    void invoke('discard_draft', { page: pageIds.current }, { outliveThePage: true }).catch(() => undefined)
    return
  }
  kept = true
  // The browser may finish this request only after the next page has looked for the typing, or
  // not at all (a large one, or a back end that is gone): the page's storage holds it too.
  const args = draftArgs()
  storeTyping(() => args)
  void invoke('keep_draft', args, { outliveThePage: true }).catch((error) =>
    console.warn('[draft] the typing was not kept as the page went', error),
  )
}

// ---- Finding left drafts -----------------------------------------------------------------------

export const timeText = (ms: number): string =>
  new Date(ms).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'medium' })

const titleOf = (d: LeftDraft): string => d.title || (d.path ? fileNameOf(d.path).replace(/\.bookproject$/i, '') : 'Untitled')

// Newer than the file: made on the very version still on disk (or no file to compare with),
// and later than the file's last change.
export function isNewerThanFile(d: LeftDraft): boolean {
  if (!d.path || d.fileStamp === null) return true
  return d.baseStamp === d.fileStamp && (d.fileModified === null || d.savedAt > d.fileModified)
}

export function keptCopyMessage(d: LeftDraft, copy: string): string {
  const file = d.fileModified !== null ? `, which was saved later (${timeText(d.fileModified)})` : ''
  return (
    `Typing in “${titleOf(d)}” from ${timeText(d.savedAt)} was never saved: the page closed first. ` +
    `It was made on an earlier version of the file${file}, so it was kept as “${fileNameOf(copy)}” in the same folder` +
    `${lacking(d)}:\n${copy}`
  )
}

// What of the book the kept typing cannot give back, said before it is opened or kept.
const lacking = (d: LeftDraft): string => (d.lacks?.length ? `, without ${d.lacks.join(', ')}` : '')

export const offerText = (d: LeftDraft): string =>
  `Typing in “${titleOf(d)}” from ${timeText(d.savedAt)} was never saved: the page closed first. ` +
  (d.path && d.fileModified !== null
    ? `It is newer than the file, saved ${timeText(d.fileModified)}.`
    : d.path
      ? 'The file is no longer there.'
      : 'The project was never saved to a file.') +
  (d.lacks?.length ? ` It opens as a copy to save under a new name${lacking(d)}.` : '')

// The chapters' text of a project document, pictures left out: a saved file keeps them apart.
function chapterText(document: string): string | null {
  try {
    const parsed = JSON.parse(document) as { chapters?: { id?: unknown; title?: unknown; content?: unknown; trashed?: unknown }[] }
    if (!Array.isArray(parsed.chapters)) return null
    const text = (html: unknown) => (typeof html === 'string' ? html.replace(/<img\b[^>]*>/gi, '') : '')
    return JSON.stringify(parsed.chapters.map((c) => [c.id, c.title, text(c.content), c.trashed === true]))
  } catch {
    return null
  }
}

export async function fileHolds(path: string, document: string): Promise<boolean> {
  try {
    const kept = chapterText(document)
    return kept !== null && chapterText(await invoke<string>('load_project', { path })) === kept
  } catch {
    return false
  }
}

// The drafts that pages gone before this one left: those of earlier runs, and this tab's own
// from before a reload. Drafts of other tabs open now are theirs.
async function leftDrafts(): Promise<LeftDraft[]> {
  const all = await invoke<LeftDraft[]>('list_drafts')
  return (Array.isArray(all) ? all : []).filter(
    (d) => d.page !== pageIds.current && (d.earlierRun || d.page === pageIds.previous || handedOver.has(d.page)),
  )
}

// Looks for left drafts once, at start: offers each that is newer than its file, keeps each
// other one that its file lacks as a copy, and says where.
export async function recoverDrafts(): Promise<void> {
  let drafts: LeftDraft[]
  try {
    drafts = await leftDrafts()
  } catch (error) {
    console.error('[draft] the kept typing could not be listed', error)
    return
  }
  for (const d of drafts) {
    if (isNewerThanFile(d)) {
      useUiStore.getState().offerDraft(d)
      continue
    }
    try {
      const document = await invoke<string>('read_draft', { page: d.page })
      if (!(await fileHolds(d.path!, document))) {
        const copy = await invoke<string>('keep_unsaved_copy', { path: d.path, data: document })
        useUiStore.getState().showToast(keptCopyMessage(d, copy))
      }
      await invoke('discard_draft', { page: d.page })
    } catch (error) {
      console.error('[draft] the kept typing could not be written as a copy', error)
    }
  }
}

// The author's answer to an offer: open the typing (into the project it belongs to), or let it go.
export async function answerDraftOffer(d: LeftDraft, restore: boolean): Promise<void> {
  useUiStore.getState().settleDraftOffer(d.page)
  if (restore) {
    let document: string
    try {
      document = await invoke<string>('read_draft', { page: d.page })
    } catch (error) {
      useUiStore.getState().showToast(`Could not open the kept typing: ${String(error)}`)
      return
    }
    if (!(await openDraft(d.path, document))) return
  }
  await invoke('discard_draft', { page: d.page }).catch((error) => console.warn('[draft] not discarded', error))
}
