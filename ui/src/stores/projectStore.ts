import { create } from 'zustand'
import type {
  BookMetadata,
  ChapterRecord,
  ChapterSettings,
  ChapterStatus,
  ChapterType,
  ExportedFileKey,
  ExportedFiles,
  GuideSection,
  ProjectSettings,
} from '../model/types'
import {
  firstActiveChapterId,
  firstChapterOfNewProject,
  guideChapter,
  newBodyChapter,
  newGuideChapterId,
  epubIdentifierOfFile,
  newEpubIdentifier,
  newProjectMetadata,
  nowIso,
  sortChapters,
  withUniqueIds,
} from '../model/chapters'
import { SAMPLE_ACTIVE_CHAPTER_ID, SAMPLE_CHAPTERS, sampleMetadata } from '../model/sample'
import { sectionKey } from '../guide/guideData'
import { placeGuideSections } from '../guide/replaceable'
import { countWords } from '../model/words'
import { discardEditorContent, flushEditorContent } from '../editor/pendingContent'

export type SaveStatus = 'idle' | 'editing' | 'saving' | 'saved' | 'error'

export interface ProjectData {
  chapters: ChapterRecord[]
  metadata: BookMetadata
  activeChapterId: string
  saveStatus: SaveStatus
  projectSettings: ProjectSettings
  filePath: string | null
  hasUnsavedChanges: boolean
  lastExportedEpub: string | null
  lastExportedPdf: string | null
  exportedFiles: ExportedFiles
  epubIdentifier?: string
  // Grows with every change to the book. A save remembers the revision it wrote, so a change
  // made while the save was in flight keeps the project marked unsaved.
  revision: number
  // Which version of the file at `filePath` this window opened or last saved (the back end's
  // stamp); a save replaces only that version, never one another window saved meanwhile.
  fileStamp: string | null
  // The content hash of that version (the back end's), which the drafts of changes made on it
  // name: a file rewritten in place can keep its stamp.
  fileHash: string | null
  // The file this project was opened from as a copy because part of it was damaged: never
  // saved over, so what it still holds can be read again.
  damagedOriginal: string | null
}

// A loaded document, already normalised by the project-file flow.
export interface LoadedProject {
  chapters: ChapterRecord[]
  metadata: BookMetadata
  activeChapterId: string
  projectSettings: ProjectSettings
  // None for a copy of a damaged file, which is saved under a new name.
  filePath: string | null
  lastExportedEpub: string | null
  lastExportedPdf: string | null
  exportedFiles?: ExportedFiles
  epubIdentifier?: string
  fileStamp?: string | null
  fileHash?: string | null
  damagedOriginal?: string | null
}

export interface ProjectActions {
  setActiveChapter(id: string): void
  updateChapterContent(id: string, html: string): void
  updateChapterSettings(id: string, settings: Partial<ChapterSettings>): void
  updateChapterTitle(id: string, title: string): void
  setChapterType(id: string, type: ChapterType): void
  updateChapterNotes(id: string, notes: string): void
  setChapterStatus(id: string, status: ChapterStatus): void
  addBodyChapter(): void
  reorderChapters(movedId: string, targetId: string): void
  trashChapter(id: string): void
  restoreChapter(id: string): void
  emptyTrash(): void
  updateMetadata(fields: Partial<BookMetadata>): void
  updateProjectSettings(fields: Partial<ProjectSettings>): void
  setSaveStatus(status: SaveStatus): void
  createSectionsFromGuide(genre: string, sections: readonly GuideSection[]): number
  replaceGuideTemplates(genre: string, sections: readonly GuideSection[], removeIds: Iterable<string>): number
  newEmptyProject(): void
  importProject(chapters: readonly ChapterRecord[], title: string, author: string, subtitle?: string): void
  markSaved(path: string, savedRevision?: number, fileStamp?: string | null, fileHash?: string | null): void
  loadedFromDisk(project: LoadedProject): void
  setLastExportedEpub(path: string | null): void
  setLastExportedPdf(path: string | null): void
  // Remembers (or, with null, forgets) the file of one EPUB variant or PDF target. The kdp EPUB
  // is also the last exported EPUB, and every PDF the last exported PDF. Not a change the author
  // made: the record goes into the file with the project's next save.
  rememberExportedFile(key: ExportedFileKey, path: string | null, pages?: number | null): void
  setEpubIdentifier(identifier?: string | null): void
  markChanged(): void
}

export type ProjectState = ProjectData & ProjectActions

export const noExportedFiles = (): ExportedFiles => ({ epub: {}, pdf: {} })

// A loaded project without per-variant records still knows its kdp EPUB: that is what the
// last exported EPUB always was.
function exportedFilesOf(project: LoadedProject): ExportedFiles {
  if (project.exportedFiles) return project.exportedFiles
  const files = noExportedFiles()
  if (project.lastExportedEpub) files.epub.kdp = project.lastExportedEpub
  return files
}

function initialData(): ProjectData {
  return {
    chapters: [...SAMPLE_CHAPTERS],
    metadata: sampleMetadata(),
    activeChapterId: SAMPLE_ACTIVE_CHAPTER_ID,
    saveStatus: 'idle',
    projectSettings: { genre: null },
    filePath: null,
    hasUnsavedChanges: false,
    lastExportedEpub: null,
    lastExportedPdf: null,
    exportedFiles: noExportedFiles(),
    revision: 0,
    fileStamp: null,
    fileHash: null,
    damagedOriginal: null,
  }
}

export const useProjectStore = create<ProjectState>()((set, get) => {
  // The change rule: merge the changes, mark the project unsaved, keep the chapter order.
  const touch = (changes: Partial<ProjectData>) => {
    const next: Partial<ProjectData> = { ...changes, saveStatus: 'editing', hasUnsavedChanges: true }
    if (changes.chapters) next.chapters = sortChapters(changes.chapters)
    next.revision = get().revision + 1
    set(next)
  }

  const updateChapter = (id: string, change: (c: ChapterRecord) => Partial<ChapterRecord>) => {
    const stamp = nowIso()
    touch({
      chapters: get().chapters.map((c) => (c.id === id ? { ...c, ...change(c), modified: stamp } : c)),
    })
  }

  // Adds the sections whose titles no live chapter has; shared by the two guide actions.
  const addMissingSections = (
    chapters: ChapterRecord[],
    genre: string,
    sections: readonly GuideSection[],
    alwaysTouch: boolean,
  ): number => {
    const present = new Set(chapters.filter((c) => !c.trashed).map((c) => sectionKey(c.title)))
    const missing = sections.filter((s) => !present.has(sectionKey(s.name)))
    const settings = { ...get().projectSettings, genre }
    if (missing.length === 0) {
      if (alwaysTouch) touch({ chapters, projectSettings: settings })
      else set({ projectSettings: settings })
      return 0
    }
    const stamp = nowIso()
    const ms = Date.now()
    const taken = new Set(chapters.map((c) => c.id))
    const made = missing.map((s) => {
      const id = newGuideChapterId(s.id, taken, ms)
      taken.add(id)
      return guideChapter(s, id, stamp)
    })
    const sorted = sortChapters(placeGuideSections(chapters, made, genre))
    const active = get().activeChapterId
    const activeLive = sorted.some((c) => c.id === active && !c.trashed)
    touch({
      chapters: sorted,
      projectSettings: settings,
      activeChapterId: activeLive ? active : firstActiveChapterId(sorted),
    })
    return made.length
  }

  return {
    ...initialData(),

    setActiveChapter: (id) => {
      flushEditorContent()
      set({ activeChapterId: id })
    },

    updateChapterContent: (id, html) => updateChapter(id, () => ({ content: html, wordCount: countWords(html) })),

    updateChapterSettings: (id, settings) => updateChapter(id, (c) => ({ settings: { ...c.settings, ...settings } })),

    updateChapterTitle: (id, title) => updateChapter(id, () => ({ title })),

    setChapterType: (id, type) => updateChapter(id, () => ({ type })),

    updateChapterNotes: (id, notes) => updateChapter(id, () => ({ notes })),

    setChapterStatus: (id, status) => updateChapter(id, () => ({ status })),

    addBodyChapter: () => {
      const chapters = get().chapters
      const chapter = newBodyChapter(chapters)
      let lastBody = -1
      let firstBack = -1
      chapters.forEach((c, i) => {
        if (c.trashed) return
        if (c.type === 'body') lastBody = i
        if (c.type === 'back' && firstBack < 0) firstBack = i
      })
      const at = lastBody >= 0 ? lastBody + 1 : firstBack >= 0 ? firstBack : chapters.length
      const list = [...chapters]
      list.splice(at, 0, chapter)
      touch({ chapters: list, activeChapterId: chapter.id })
    },

    reorderChapters: (movedId, targetId) => {
      if (movedId === targetId) return
      const chapters = get().chapters
      const from = chapters.findIndex((c) => c.id === movedId)
      const to = chapters.findIndex((c) => c.id === targetId)
      if (from < 0 || to < 0) return
      const list = [...chapters]
      const [moved] = list.splice(from, 1)
      list.splice(to, 0, moved)
      touch({ chapters: list })
    },

    trashChapter: (id) => {
      const chapters = get().chapters
      const index = chapters.findIndex((c) => c.id === id)
      if (index < 0 || chapters[index].trashed) return
      const stamp = nowIso()
      const list = chapters.map((c, i) => (i === index ? { ...c, trashed: true, trashedAt: stamp, modified: stamp } : c))
      let active = get().activeChapterId
      if (active === id) {
        let neighbour: ChapterRecord | undefined
        for (let i = index - 1; i >= 0 && !neighbour; i--) if (!chapters[i].trashed) neighbour = chapters[i]
        for (let i = index + 1; i < chapters.length && !neighbour; i++) if (!chapters[i].trashed) neighbour = chapters[i]
        if (neighbour) active = neighbour.id
      }
      touch({ chapters: list, activeChapterId: active })
    },

    restoreChapter: (id) => {
      const chapters = get().chapters
      const index = chapters.findIndex((c) => c.id === id)
      if (index < 0 || !chapters[index].trashed) return
      const restored: ChapterRecord = { ...chapters[index], trashed: false, trashedAt: null, modified: nowIso() }
      const list = chapters.filter((_, i) => i !== index)
      let lastSameType = -1
      let firstBack = -1
      list.forEach((c, i) => {
        if (c.trashed) return
        if (c.type === restored.type) lastSameType = i
        if (c.type === 'back' && firstBack < 0) firstBack = i
      })
      let at: number
      if (lastSameType >= 0) at = lastSameType + 1
      else if (restored.type === 'front') at = 0
      else if (restored.type === 'body') at = firstBack >= 0 ? firstBack : list.length
      else at = list.length
      list.splice(at, 0, restored)
      touch({ chapters: list })
    },

    emptyTrash: () => touch({ chapters: get().chapters.filter((c) => !c.trashed) }),

    updateMetadata: (fields) => touch({ metadata: { ...get().metadata, ...fields } }),

    updateProjectSettings: (fields) => touch({ projectSettings: { ...get().projectSettings, ...fields } }),

    setSaveStatus: (status) => set({ saveStatus: status }),

    createSectionsFromGuide: (genre, sections) => addMissingSections(get().chapters, genre, sections, false),

    replaceGuideTemplates: (genre, sections, removeIds) => {
      const remove = new Set(removeIds)
      const remaining = get().chapters.filter((c) => !remove.has(c.id))
      return addMissingSections(remaining, genre, sections, true)
    },

    newEmptyProject: () => {
      discardEditorContent()
      set({
        chapters: [firstChapterOfNewProject()],
        metadata: newProjectMetadata(),
        activeChapterId: 'ch-1',
        saveStatus: 'editing',
        projectSettings: { genre: null },
        filePath: null,
        hasUnsavedChanges: true,
        lastExportedEpub: null,
        lastExportedPdf: null,
        exportedFiles: noExportedFiles(),
        epubIdentifier: newEpubIdentifier(),
        revision: get().revision + 1,
        fileStamp: null,
        fileHash: null,
        damagedOriginal: null,
      })
    },

    importProject: (chapters, title, author, subtitle = '') => {
      discardEditorContent()
      const sorted = sortChapters(withUniqueIds(chapters))
      set({
        chapters: sorted,
        metadata: newProjectMetadata(title, author, subtitle),
        activeChapterId: firstActiveChapterId(sorted),
        saveStatus: 'editing',
        projectSettings: { genre: null },
        filePath: null,
        hasUnsavedChanges: true,
        lastExportedEpub: null,
        lastExportedPdf: null,
        exportedFiles: noExportedFiles(),
        epubIdentifier: newEpubIdentifier(),
        revision: get().revision + 1,
        fileStamp: null,
        fileHash: null,
        damagedOriginal: null,
      })
    },

    markSaved: (path, savedRevision, fileStamp = null, fileHash = null) => {
      const changedSince = savedRevision !== undefined && savedRevision !== get().revision
      if (changedSince) {
        // The file holds an earlier state than the store: keep the path, stay unsaved.
        set({ filePath: path, fileStamp, fileHash, hasUnsavedChanges: true, saveStatus: 'editing' })
      } else {
        set({ filePath: path, fileStamp, fileHash, hasUnsavedChanges: false, saveStatus: 'saved' })
      }
    },

    loadedFromDisk: (project) => {
      discardEditorContent()
      set({
        chapters: sortChapters(withUniqueIds(project.chapters)),
        metadata: project.metadata,
        activeChapterId: project.activeChapterId,
        projectSettings: project.projectSettings,
        filePath: project.filePath,
        lastExportedEpub: project.lastExportedEpub,
        lastExportedPdf: project.lastExportedPdf,
        exportedFiles: exportedFilesOf(project),
        // A project saved before it had one gets its identifier now (the same for every opening of
        // that file); the file takes it with the next save, and opening the project changes
        // nothing the author has to save.
        epubIdentifier: project.epubIdentifier ?? epubIdentifierOfFile(project.fileHash) ?? newEpubIdentifier(),
        hasUnsavedChanges: false,
        saveStatus: 'saved',
        revision: get().revision + 1,
        fileStamp: project.fileStamp ?? null,
        fileHash: project.fileHash ?? null,
        damagedOriginal: project.damagedOriginal ?? null,
      })
    },

    setLastExportedEpub: (path) => {
      const files = get().exportedFiles
      const epub = { ...files.epub }
      if (path) epub.kdp = path
      else delete epub.kdp
      set({ lastExportedEpub: path, exportedFiles: { ...files, epub } })
    },

    setLastExportedPdf: (path) => set({ lastExportedPdf: path }),

    rememberExportedFile: (key, path, pages) => {
      const s = get()
      const files: ExportedFiles = {
        epub: { ...s.exportedFiles.epub },
        pdf: { ...s.exportedFiles.pdf },
        pdfPages: { ...s.exportedFiles.pdfPages },
      }
      const change: Partial<ProjectData> = { exportedFiles: files }
      if (key.format === 'epub') {
        const before = files.epub[key.variant]
        if (path) files.epub[key.variant] = path
        else delete files.epub[key.variant]
        if (key.variant === 'kdp') change.lastExportedEpub = path
        else if (!path && before && s.lastExportedEpub === before) change.lastExportedEpub = null
      } else {
        const before = files.pdf[key.target]
        // A count belongs to the file it was read from: a new file without one forgets it.
        if (path && typeof pages === 'number' && pages > 0) files.pdfPages![key.target] = pages
        else delete files.pdfPages![key.target]
        if (path) {
          files.pdf[key.target] = path
          change.lastExportedPdf = path
        } else {
          delete files.pdf[key.target]
          if (before && s.lastExportedPdf === before) change.lastExportedPdf = null
        }
      }
      set(change)
    },

    // Not a change of the book: what an export needs, kept for the next save.
    setEpubIdentifier: (identifier) => set({ epubIdentifier: identifier ?? undefined }),

    markChanged: () => touch({}),
  }
})

export const projectStore = useProjectStore

// Selectors.
export const activeChapterOf = (s: Pick<ProjectData, 'chapters' | 'activeChapterId'>): ChapterRecord | undefined =>
  s.chapters.find((c) => c.id === s.activeChapterId)

export const liveChaptersOf = (s: Pick<ProjectData, 'chapters'>): ChapterRecord[] => s.chapters.filter((c) => !c.trashed)

export const trashedChaptersOf = (s: Pick<ProjectData, 'chapters'>): ChapterRecord[] => s.chapters.filter((c) => c.trashed)

export const totalWordsOf = (s: Pick<ProjectData, 'chapters'>): number =>
  s.chapters.reduce((sum, c) => (c.trashed ? sum : sum + (c.wordCount || 0)), 0)

export function chapterNumberOf(s: Pick<ProjectData, 'chapters'>, id: string): number | null {
  let n = 0
  for (const c of s.chapters) {
    if (c.trashed || c.type !== 'body') continue
    n++
    if (c.id === id) return n
  }
  return null
}

// Restores the store's start state; for tests.
export function resetProjectStore(): void {
  useProjectStore.setState(initialData())
}
