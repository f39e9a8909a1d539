import { dialogs, invoke } from '../bridge'
import type {
  BookFormats,
  BookMetadata,
  ChapterRecord,
  ExportedFiles,
  ChapterStatus,
  ChapterType,
  InteriorColor,
  PdfTarget,
  ProjectDocument,
  ProjectSettings,
} from '../model/types'
import { fileNameOf } from '../export/formats'
import { isEpubIdentifier, newProjectFormats, newProjectMetadata, nowIso, sortChapters } from '../model/chapters'
import { isThemeId, themeById } from '../model/themes'
import { liveChaptersOf, useProjectStore } from '../stores/projectStore'
import type { LoadedProject } from '../stores/projectStore'
import { useThemeStore } from '../stores/themeStore'
import { useUiStore } from '../stores/uiStore'
import { recentProjectsWith, rememberRecentProject } from './recentProjects'
import { flushEditorContent } from '../editor/pendingContent'
import { forgetFileContent, rememberFileContent } from './fileContent'
import { draftPageId } from './pageId'

export const PROJECT_FILTERS = [{ name: 'Folivra Project', extensions: ['bookproject'] }]
export const PROJECT_FORMAT_VERSION = '1.0.0'

const NEWER_VERSION_TOAST =
  'This project was created with a newer version of Folivra. Some features may not work correctly.'
const OPEN_FAILED_TOAST = 'Could not open project. The file may be corrupted or incompatible.'
// The same, naming the file, as the messages about a damaged file do.
const openFailedToast = (path: string) =>
  `Could not open project. The file “${fileNameOf(path)}” may be corrupted or incompatible.`
const DAMAGED_ORIGINAL_TOAST = 'that file is the damaged original, which is kept as it is. Choose another name.'

// The back end's refusal of a file with a damaged chapter or picture, which it names.
export const isDamagedEntryMessage = (message: string): boolean =>
  /^[^\n]+ is damaged in this file and could not be read: /.test(message)

// One save at a time for the whole user interface; other callers are turned away.
let saveInProgress = false
export const isSaveInProgress = (): boolean => saveInProgress

export function defaultProjectFileName(title: string): string {
  const base = title.replace(/[^A-Za-z0-9 ]/g, '').trim()
  return `${base || 'Untitled'}.bookproject`
}

export function joinDefaultPath(folder: string | null, fileName: string): string {
  if (!folder) return fileName
  return `${folder}${folder.includes('\\') ? '\\' : '/'}${fileName}`
}

function messageOf(error: unknown): string {
  if (typeof error === 'string') return error
  if (error && typeof (error as { message?: unknown }).message === 'string') return (error as { message: string }).message
  return 'Unknown error'
}

function recentEntry(path: string, metadata: BookMetadata, chapters: ChapterRecord[], theme: string) {
  const live = liveChaptersOf({ chapters })
  return {
    id: path,
    title: metadata?.title || 'Untitled Book',
    author: metadata?.author || '',
    path,
    chapters: live.length,
    words: live.reduce((sum, c) => sum + (c.wordCount || 0), 0),
    theme,
    modified: 'Just now',
    modifiedAt: nowIso(),
  }
}

export function buildProjectDocument(): ProjectDocument {
  const p = useProjectStore.getState()
  const doc: ProjectDocument = {
    metadata: p.metadata,
    projectSettings: p.projectSettings,
    chapterOrder: p.chapters.map((c) => c.id),
    chapters: p.chapters,
    activeChapterId: p.activeChapterId,
    activeThemeId: useThemeStore.getState().activeThemeId,
    lastExportedEpub: p.lastExportedEpub,
    lastExportedPdf: p.lastExportedPdf,
    exportedFiles: p.exportedFiles,
  }
  if (p.epubIdentifier) doc.epubIdentifier = p.epubIdentifier
  return doc
}

// A failed file dialog is shown to the author: only the author's own actions open one.
function dialogFailed(prefix: string, log: string, error: unknown): void {
  console.error(`[project] ${log}`, error)
  useUiStore.getState().showToast(`${prefix}${messageOf(error)}`)
}

// Beside a damaged original, under a name of its own: "Book (recovered).bookproject".
export function recoveredCopyPath(original: string): string {
  const name = fileNameOf(original)
  const stem = name.replace(/\.bookproject$/i, '') || 'Untitled'
  return `${original.slice(0, original.length - name.length)}${stem} (recovered).bookproject`
}

async function chooseProjectPath(title: string): Promise<string | null | undefined> {
  const damaged = useProjectStore.getState().damagedOriginal
  let folder: string | null = null
  if (!damaged) {
    try {
      folder = await invoke<string>('default_project_dir')
    } catch {
      console.warn('[project] default_project_dir failed; using OS default')
    }
  }
  try {
    return await dialogs.save({
      filters: PROJECT_FILTERS,
      defaultPath: damaged ? recoveredCopyPath(damaged) : joinDefaultPath(folder, defaultProjectFileName(title)),
    })
  } catch (error) {
    dialogFailed('Save failed: ', 'save dialog failed', error)
    return undefined
  }
}

// The back end's answer when the file on disk is not the version this window opened or last
// saved (another window or program saved it meanwhile); nothing was written.
export const CHANGED_ELSEWHERE = 'The project file was changed elsewhere since this window opened or saved it.'

export interface SaveOptions {
  showError?: boolean
  force?: boolean
  // The author chose, after a conflict, to replace the file whatever it now holds.
  overwrite?: boolean
  // The author chose to save under a new name (the file dialog is always shown).
  asCopy?: boolean
  // The page is being closed or reloaded: the request is to finish without it.
  leaving?: boolean
}

export async function saveCurrentProject(options: SaveOptions = {}): Promise<boolean> {
  const { showError = false, force = false, overwrite = false, asCopy = false, leaving = false } = options
  if (saveInProgress) return false
  // Held from here so that a second save cannot open a second file dialog either.
  saveInProgress = true
  const project = useProjectStore.getState()
  try {
    let path = asCopy ? null : project.filePath
    if (!path) {
      const chosen = await chooseProjectPath(project.metadata.title)
      if (!chosen) return false
      path = chosen
    }
    if (path === project.damagedOriginal) {
      useUiStore.getState().showToast(`Save failed: ${DAMAGED_ORIGINAL_TOAST}`)
      return false
    }
    // Only the file this window knows is replaced without asking; a file chosen in the dialog
    // was chosen to be replaced.
    const expectedStamp = !overwrite && path === project.filePath ? (project.fileStamp ?? '') : ''
    flushEditorContent()
    // The document is built from the state of this moment; its revision tells markSaved
    // whether anything changed while the file was being written.
    const revision = useProjectStore.getState().revision
    const document = buildProjectDocument()
    const data = JSON.stringify(document)
    // The recent list goes with the save, so that a browser that quits right after it still
    // finds the project on the welcome screen of the next start.
    const saved = useProjectStore.getState()
    const themeId = useThemeStore.getState().activeThemeId
    const recent = recentEntry(path, saved.metadata, saved.chapters, themeById(themeId)?.name ?? themeId)
    const recentProjects = recentProjectsWith(recent)
    useProjectStore.getState().setSaveStatus('saving')
    // A save as the page goes is answered to nobody: the back end keeps the document as a copy
    // where the file was saved elsewhere meanwhile, and as the page's draft where it failed.
    const page = draftPageId()
    const leave = leaving ? { leaving: true, leaveId: page, draftPage: page, title: project.metadata.title } : {}
    let answer: { stamp?: unknown; hash?: unknown } | null
    try {
      answer = await invoke<{ stamp?: unknown; hash?: unknown } | null>(
        'save_project',
        { path, data, force, expectedStamp, recentProjects, ...leave },
        { outliveThePage: leaving },
      )
    } catch (error) {
      const message = messageOf(error)
      useProjectStore.getState().setSaveStatus('error')
      if (message === CHANGED_ELSEWHERE) useUiStore.getState().setSaveConflict({ path })
      else if (showError) useUiStore.getState().showToast(`Save failed: ${message}`)
      setTimeout(() => {
        if (useProjectStore.getState().saveStatus === 'error') useProjectStore.getState().setSaveStatus('editing')
      }, 5000)
      return false
    }
    const stamp = answer && typeof answer.stamp === 'string' ? answer.stamp : null
    const hash = answer && typeof answer.hash === 'string' ? answer.hash : null
    rememberRecentProject(recent, 'sent')
    rememberFileContent(path, document.chapters, document.metadata.cover)
    useProjectStore.getState().markSaved(path, revision, stamp, hash)
    return true
  } finally {
    saveInProgress = false
  }
}

export async function openProjectDialog(): Promise<void> {
  let path: string | null
  try {
    path = await dialogs.open({ filters: PROJECT_FILTERS, multiple: false })
  } catch (error) {
    dialogFailed('Open failed: ', 'open dialog failed', error)
    return
  }
  if (path) await loadProjectFile(path)
}

// -1, 0 or 1; each dotted part is read as the decimal number it starts with (else 0).
export function compareVersions(a: string, b: string): number {
  const pa = a.split('.')
  const pb = b.split('.')
  const num = (part: string | undefined) => {
    const m = /^\d+/.exec(part ?? '')
    return m ? Number(m[0]) : 0
  }
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = num(pa[i])
    const y = num(pb[i])
    if (x !== y) return x < y ? -1 : 1
  }
  return 0
}

const INTERIOR_COLORS: readonly InteriorColor[] = ['bwWhite', 'bwCream', 'stdColor', 'premiumColor']

export function normalizeFormats(stored: unknown): BookFormats {
  const formats = isObject(stored) ? (stored as Record<string, unknown>) : {}
  const paperback = isObject(formats.paperback) ? (formats.paperback as Record<string, unknown>) : {}
  let interiorColor: InteriorColor
  if (INTERIOR_COLORS.includes(paperback.interiorColor as InteriorColor)) interiorColor = paperback.interiorColor as InteriorColor
  else if (typeof paperback.colorInterior === 'boolean') interiorColor = paperback.colorInterior ? 'stdColor' : 'bwWhite'
  else interiorColor = 'bwWhite'
  return { ...formats, paperback: { ...paperback, interiorColor } } as unknown as BookFormats
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v)
}

export function normalizeMetadata(stored: unknown): BookMetadata {
  // A document without metadata, or with formats missing, gets the values of a new project
  // there, so the screens always find the full records.
  const base = newProjectMetadata()
  const m = isObject(stored) ? stored : {}
  const formats = normalizeFormats(m.formats)
  const defaults = newProjectFormats()
  return {
    ...base,
    ...m,
    cover: (m.cover as BookMetadata['cover']) ?? null,
    backCoverBlurb: typeof m.backCoverBlurb === 'string' ? m.backCoverBlurb : null,
    aiReview: m.aiReview ?? null,
    series: typeof m.series === 'string' ? m.series : null,
    edition: typeof m.edition === 'string' && m.edition.trim() !== '' ? m.edition : '1',
    goodreadsTags: Array.isArray(m.goodreadsTags) ? m.goodreadsTags.filter((t): t is string => typeof t === 'string') : null,
    formats: {
      ...formats,
      ebook: isObject(formats.ebook) ? formats.ebook : defaults.ebook,
      hardcover: isObject(formats.hardcover) ? formats.hardcover : defaults.hardcover,
    },
  } as BookMetadata
}

const STATUSES: readonly ChapterStatus[] = ['draft', 'revised', 'final']

export function normalizeChapter(stored: unknown): ChapterRecord {
  const c = isObject(stored) ? stored : {}
  const storedType = c.type
  const type: ChapterType = storedType === 'front' || storedType === 'back' ? storedType : 'body'
  const s = isObject(c.settings) ? c.settings : {}
  const isBody = storedType === 'body'
  const field = <T,>(value: unknown, fallback: T): T => (value === undefined || value === null ? fallback : (value as T))
  return {
    id: String(c.id),
    title: c.title === undefined || c.title === null ? 'Untitled' : String(c.title),
    type,
    settings: {
      startPage: field(s.startPage, 'recto'),
      showChapterNumber: field(s.showChapterNumber, isBody),
      dropCap: field(s.dropCap, false),
      includeInToc: field(s.includeInToc, isBody),
      customSubtitle: field(s.customSubtitle, null),
    },
    content: typeof c.content === 'string' ? c.content : '',
    images: Array.isArray(c.images) ? c.images : [],
    wordCount: typeof c.wordCount === 'number' ? c.wordCount : 0,
    modified: typeof c.modified === 'string' ? c.modified : nowIso(),
    trashed: field(c.trashed, false),
    trashedAt: field(c.trashedAt, null),
    templateId: field(c.templateId, null),
    notes: typeof c.notes === 'string' ? c.notes : '',
    status: STATUSES.includes(c.status as ChapterStatus) ? (c.status as ChapterStatus) : 'draft',
  }
}

const PDF_TARGETS = ['kdp-paperback', 'ingramspark', 'digital-pdf'] as const

// Only the known variants and targets, only paths that are texts and counts that are whole
// numbers, are taken from a file.
export function readExportedFiles(value: unknown): ExportedFiles | undefined {
  if (!isObject(value)) return undefined
  const pick = <K extends string>(from: unknown, keys: readonly K[]): Partial<Record<K, string>> => {
    const out: Partial<Record<K, string>> = {}
    if (!isObject(from)) return out
    for (const k of keys) {
      const v = (from as Record<string, unknown>)[k]
      if (typeof v === 'string' && v) out[k] = v
    }
    return out
  }
  const pdfPages: Partial<Record<PdfTarget, number>> = {}
  if (isObject(value.pdfPages)) {
    for (const k of PDF_TARGETS) {
      const n = (value.pdfPages as Record<string, unknown>)[k]
      if (typeof n === 'number' && Number.isInteger(n) && n > 0) pdfPages[k] = n
    }
  }
  return {
    epub: pick(value.epub, ['kdp', 'd2d'] as const),
    pdf: pick(value.pdf, PDF_TARGETS),
    pdfPages,
  }
}

// The back end sends each picture of a loaded project once, in the document's `pictures`
// member, and marks every reference to it in the chapters: the marker, then the picture's
// stored path up to the closing double quote. The chapters get the data URLs here, so that
// a picture used in many places crosses over once. A marker is new on every load; text in a
// file cannot forge one.
export function putPicturesIn(content: string, pictures: unknown): string {
  if (!isObject(pictures) || typeof pictures.marker !== 'string' || pictures.marker === '' || !isObject(pictures.urls)) {
    return content
  }
  const { marker, urls } = pictures as { marker: string; urls: Record<string, unknown> }
  if (!content.includes(marker)) return content
  const parts = content.split(marker)
  let out = parts[0]
  for (let i = 1; i < parts.length; i++) {
    const part = parts[i]
    const end = part.indexOf('"')
    const path = end < 0 ? part : part.slice(0, end)
    const url = Object.hasOwn(urls, path) ? urls[path] : undefined
    out += (typeof url === 'string' ? url : path) + (end < 0 ? '' : part.slice(end))
  }
  return out
}

// What a copy of a damaged file was opened without, named as the author knows it (by title, or
// by number as the sidebar shows an untitled chapter): the back end names each part.
function leftOutNames(damaged: unknown): string[] {
  if (!Array.isArray(damaged)) return []
  return damaged.map((d: { name?: unknown; entry?: unknown }) =>
    typeof d?.name === 'string' ? d.name : `“${typeof d?.entry === 'string' ? fileNameOf(d.entry) : '?'}”`,
  )
}

// A file with a damaged chapter or picture is not opened as it is: a save would make the loss
// permanent. The author may open the rest as an unsaved copy, which never replaces the file.
async function offerDamagedCopy(path: string, message: string): Promise<boolean> {
  let yes = false
  try {
    yes = await dialogs.ask(
      `“${fileNameOf(path)}” cannot be opened whole.\n\n${message}\n\n` +
        'Open the rest as a copy? What is damaged is left out of the copy, and the file itself is left as it is.',
      { title: 'Damaged project', kind: 'warning' },
    )
  } catch (error) {
    console.error('[project] the question about a damaged file failed', error)
  }
  return yes ? loadProjectFile(path, { damagedCopy: true }) : false
}

function parseProjectDocument(text: string): Record<string, unknown> {
  const parsed: unknown = JSON.parse(text)
  if (!isObject(parsed)) throw new Error('the project document is not an object')
  return parsed
}

// The store's project from a document as a file or a draft gives it, normalised.
function projectOf(doc: Record<string, unknown>): Omit<LoadedProject, 'filePath'> {
  const pictures = doc.pictures
  const chapters = Array.isArray(doc.chapters)
    ? doc.chapters.map((stored) => {
        const chapter = normalizeChapter(stored)
        chapter.content = putPicturesIn(chapter.content, pictures)
        return chapter
      })
    : []
  const ordered = sortChapters(chapters)
  const live = ordered.filter((c) => !c.trashed)
  const active = live.find((c) => c.type === 'body')?.id ?? live[0]?.id ?? ordered[0]?.id ?? ''
  const strOrNull = (v: unknown) => (typeof v === 'string' ? v : null)
  return {
    metadata: normalizeMetadata(doc.metadata),
    chapters,
    activeChapterId: active,
    projectSettings: isObject(doc.projectSettings) ? (doc.projectSettings as ProjectSettings) : { genre: null },
    lastExportedEpub: strOrNull(doc.lastExportedEpub),
    lastExportedPdf: strOrNull(doc.lastExportedPdf),
    exportedFiles: readExportedFiles(doc.exportedFiles),
    epubIdentifier: isEpubIdentifier(doc.epubIdentifier) ? doc.epubIdentifier : undefined,
  }
}

export async function loadProjectFile(path: string, options: { damagedCopy?: boolean } = {}): Promise<boolean> {
  const copy = options.damagedCopy === true
  let doc: Record<string, unknown>
  try {
    const answer = await invoke<string | { document?: unknown; stamp?: unknown; hash?: unknown }>(
      'load_project',
      copy ? { path, withStamp: true, skipDamaged: true } : { path, withStamp: true },
    )
    const text = typeof answer === 'string' ? answer : answer?.document
    if (typeof text !== 'string') throw new Error('the answer holds no document')
    const fileStamp = typeof answer === 'object' && typeof answer.stamp === 'string' ? answer.stamp : null
    const fileHash = typeof answer === 'object' && typeof answer.hash === 'string' ? answer.hash : null
    doc = parseProjectDocument(text)
    const loaded = projectOf(doc)
    useProjectStore.getState().loadedFromDisk({
      ...loaded,
      filePath: copy ? null : path,
      fileStamp: copy ? null : fileStamp,
      fileHash: copy ? null : fileHash,
      damagedOriginal: copy ? path : null,
    })
    // What the file holds, for the drafts: the chapters as they came from it (not one renamed
    // for a clash of ids) and the names of its pictures.
    if (copy) forgetFileContent()
    else {
      const fromFile = new Set(loaded.chapters)
      const urls = isObject(doc.pictures) && isObject(doc.pictures.urls) ? doc.pictures.urls : {}
      const state = useProjectStore.getState()
      rememberFileContent(path, state.chapters.filter((c) => fromFile.has(c)), state.metadata.cover, urls)
    }
  } catch (error) {
    console.error('[project] load_project failed', error)
    const message = messageOf(error)
    if (!copy && isDamagedEntryMessage(message)) return offerDamagedCopy(path, message)
    useUiStore.getState().showToast(openFailedToast(path))
    return false
  }

  const storedTheme = doc.activeThemeId
  if (isThemeId(storedTheme)) useThemeStore.getState().setTheme(storedTheme)

  const state = useProjectStore.getState()
  useUiStore.getState().setScreen('editor')
  if (copy) {
    // Unsaved from the start, so that closing asks and the first save asks for a new name.
    useProjectStore.setState({ hasUnsavedChanges: true, saveStatus: 'editing' })
    const missing = leftOutNames(doc.damagedEntries)
    useUiStore
      .getState()
      .showToast(`Opened as an unsaved copy without ${missing.join(', ') || 'its damaged parts'}. “${fileNameOf(path)}” is left as it is.`)
    return true
  }
  rememberRecentProject(
    recentEntry(path, state.metadata, state.chapters, isThemeId(storedTheme) ? themeById(storedTheme)!.name : 'Classic'),
  )

  const version = typeof doc.appVersion === 'string' ? doc.appVersion : undefined
  if (version === undefined || compareVersions(version, PROJECT_FORMAT_VERSION) < 0) {
    useProjectStore.setState({ hasUnsavedChanges: true, saveStatus: 'editing' })
  } else {
    useProjectStore.setState({ hasUnsavedChanges: false, saveStatus: 'saved' })
    if (version !== '' && compareVersions(version, PROJECT_FORMAT_VERSION) > 0) {
      useUiStore.getState().showToast(NEWER_VERSION_TOAST)
    }
  }
  return true
}

// Opens typing the back end kept for a page that closed: into its project, opened first when its
// file is there (so that the next save replaces the version the typing was made on), or as a
// project of its own. Unsaved either way, so that nothing more is lost.
export async function openDraft(path: string | null, document: string): Promise<boolean> {
  let doc: Record<string, unknown>
  try {
    doc = parseProjectDocument(document)
  } catch (error) {
    console.error('[project] the kept typing is not a project document', error)
    useUiStore.getState().showToast(OPEN_FAILED_TOAST)
    return false
  }
  // Typing that cannot give the whole book back (what it lacks is named) never replaces a file:
  // it opens as a copy, like a damaged file's, so that its first save asks for a new name.
  const missing = leftOutNames(doc.damagedEntries)
  let fileStamp: string | null = null
  let fileHash: string | null = null
  if (missing.length === 0 && path && (await invoke<boolean>('file_exists', { path }).catch(() => false))) {
    if (!(await loadProjectFile(path))) return false
    ;({ fileStamp, fileHash } = useProjectStore.getState())
  } else {
    forgetFileContent()
  }
  const whole = missing.length === 0
  useProjectStore
    .getState()
    .loadedFromDisk({ ...projectOf(doc), filePath: whole ? path : null, fileStamp, fileHash, damagedOriginal: whole ? null : path })
  if (isThemeId(doc.activeThemeId)) useThemeStore.getState().setTheme(doc.activeThemeId)
  useProjectStore.getState().markChanged()
  useUiStore.getState().setScreen('editor')
  if (!whole) useUiStore.getState().showToast(`Opened the kept typing as an unsaved copy without ${missing.join(', ')}. Save it under a new name.`)
  return true
}

// The welcome screen's "New Empty Project".
export function newProject(): void {
  useProjectStore.getState().newEmptyProject()
  useThemeStore.getState().setTheme('classic')
  useUiStore.getState().setScreen('editor')
}
