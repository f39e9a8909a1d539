import type { BookFormats, BookMetadata, ChapterRecord, ChapterSettings, ChapterType, GuideSection } from './types'
import { normalizeTitle } from './words'

export const nowIso = (): string => new Date().toISOString()

// Settings a chapter gets when a field is not given.
export const SETTINGS_DEFAULTS: Readonly<ChapterSettings> = Object.freeze({
  startPage: 'any',
  showChapterNumber: false,
  dropCap: false,
  includeInToc: false,
  customSubtitle: null,
})

// Settings of a body chapter in a new project or the sample book.
export const BODY_SETTINGS: Readonly<ChapterSettings> = Object.freeze({
  startPage: 'recto',
  showChapterNumber: true,
  dropCap: true,
  includeInToc: true,
  customSubtitle: null,
})

export function isLive(c: ChapterRecord): boolean {
  return !c.trashed
}

// Stable partition: live front, live body, live back, then every trashed chapter.
export function sortChapters(chapters: readonly ChapterRecord[]): ChapterRecord[] {
  const groups: Record<ChapterType | 'trash', ChapterRecord[]> = { front: [], body: [], back: [], trash: [] }
  for (const c of chapters) {
    if (c.trashed) groups.trash.push(c)
    else (groups[c.type] ?? groups.body).push(c)
  }
  return [...groups.front, ...groups.body, ...groups.back, ...groups.trash]
}

// A new body chapter shows its number when none of the live body chapters exist, or when those
// that show it are at least as many as those that hide it.
export function majorityShowsNumber(chapters: readonly ChapterRecord[]): boolean {
  let showing = 0
  let hiding = 0
  for (const c of chapters) {
    if (c.trashed || c.type !== 'body') continue
    if (c.settings.showChapterNumber) showing++
    else hiding++
  }
  return showing + hiding === 0 || showing >= hiding
}

// Ids are unique within a project: each generator tries its natural form first and moves on
// to another candidate when that id is taken (two chapters added in the same millisecond).
export function newBodyChapterId(taken: ReadonlySet<string>, ms: number = Date.now()): string {
  let t = ms
  while (taken.has(`ch-new-${t}`)) t++
  return `ch-new-${t}`
}

export function newGuideChapterId(
  sectionId: string,
  taken: ReadonlySet<string>,
  ms: number = Date.now(),
  random: () => number = Math.random,
): string {
  for (let t = ms; ; t++) {
    for (let attempt = 0; attempt < 20; attempt++) {
      const id = `guide-${sectionId}-${t}-${Math.floor(random() * 1000)}`
      if (!taken.has(id)) return id
    }
  }
}

// Gives every later duplicate of an id a numbered suffix, so that a document from outside
// (an import, or a file written by other means) never puts two chapters under one id.
export function withUniqueIds(chapters: readonly ChapterRecord[]): ChapterRecord[] {
  const taken = new Set<string>()
  const counts = new Map<string, number>()
  for (const c of chapters) counts.set(c.id, (counts.get(c.id) ?? 0) + 1)
  if ([...counts.values()].every((n) => n === 1)) return [...chapters]
  for (const c of chapters) taken.add(c.id)
  const seen = new Set<string>()
  return chapters.map((c) => {
    if (!seen.has(c.id)) {
      seen.add(c.id)
      return c
    }
    let k = 2
    while (taken.has(`${c.id}-${k}`)) k++
    const id = `${c.id}-${k}`
    taken.add(id)
    seen.add(id)
    console.warn('[project] duplicate chapter id renamed:', c.id, '->', id)
    return { ...c, id }
  })
}

// A body chapter prints its label ("Chapter 3") above its title; a title that says only that
// (a new chapter's own, "Chapter 3") is printed once, as the label.
export function titleRepeatsLabel(title: string | null | undefined, n: number): boolean {
  const m = /^\s*chapter\s+(\d+)\s*$/i.exec(title ?? '')
  return m !== null && Number(m[1]) === n
}

// An untitled body chapter is known by its number wherever it is shown or printed.
export function shownChapterTitle(chapter: Pick<ChapterRecord, 'title' | 'type'>, number: number | null): string {
  if ((chapter.title ?? '').trim() !== '') return chapter.title
  return chapter.type === 'body' && number ? `Chapter ${number}` : ''
}

// The title a chapter's opening shows under its label, when the label is shown: none where the
// label already names the chapter (an untitled chapter, or a title that repeats the label).
export function titleUnderLabel(chapter: Pick<ChapterRecord, 'title' | 'type'>, number: number | null, label: 'shown' | 'hidden'): string {
  if (label === 'hidden') return shownChapterTitle(chapter, number)
  return titleRepeatsLabel(chapter.title, number ?? 0) ? '' : chapter.title
}

// A new chapter's title (a new project's first one too) is left empty until the author types
// one: a number written into it now would stay when chapters before it are added, moved or
// trashed, and contradict the number the chapter prints.
export function newBodyChapter(chapters: readonly ChapterRecord[], ms: number = Date.now()): ChapterRecord {
  return {
    id: newBodyChapterId(new Set(chapters.map((c) => c.id)), ms),
    title: '',
    type: 'body',
    settings: { ...BODY_SETTINGS, showChapterNumber: majorityShowsNumber(chapters) },
    content: '<p></p>',
    images: [],
    wordCount: 0,
    modified: new Date(ms).toISOString(),
    trashed: false,
    trashedAt: null,
    templateId: null,
    notes: '',
    status: 'draft',
  }
}

export function firstChapterOfNewProject(): ChapterRecord {
  return {
    id: 'ch-1',
    title: '',
    type: 'body',
    settings: { ...BODY_SETTINGS },
    content: '<p></p>',
    images: [],
    wordCount: 0,
    modified: nowIso(),
    trashed: false,
    trashedAt: null,
    templateId: null,
    notes: '',
    status: 'draft',
  }
}

export function guideChapter(section: GuideSection, id: string, modified: string): ChapterRecord {
  return {
    id,
    title: section.name,
    type: section.type,
    settings: {
      startPage: 'recto',
      showChapterNumber: false,
      dropCap: false,
      includeInToc: normalizeTitle(section.name) !== 'table of contents',
      customSubtitle: null,
    },
    content: section.templateId ? '' : '<p></p>',
    images: [],
    wordCount: 0,
    modified,
    trashed: false,
    trashedAt: null,
    templateId: section.templateId ?? null,
    notes: '',
    status: 'draft',
  }
}

export function newProjectFormats(): BookFormats {
  return {
    ebook: { isbn: '', description: null, price: null },
    paperback: { isbn: '', description: null, trimSize: '6x9', price: null, interiorColor: 'bwWhite' },
    hardcover: { isbn: '', description: null, trimSize: '6x9', price: null },
  }
}

// The lasting identifier of a book's EPUBs when it has no ISBN. A project has it from the start
// (made with a new project, or when a project saved without one is first opened), so an export
// only reads it and changes nothing of the project.
const EPUB_IDENTIFIER_SCHEME = 'urn:uuid:'
export const isEpubIdentifier = (value: unknown): value is string => typeof value === 'string' && value.startsWith(EPUB_IDENTIFIER_SCHEME)
export const newEpubIdentifier = (newUuid: () => string = () => crypto.randomUUID()): string => `${EPUB_IDENTIFIER_SCHEME}${newUuid()}`
// The identifier of a project file saved without one, made from the file's content hash: until
// the file is saved with it, every opening of that same file gives the same identifier, so its
// EPUBs carry one identifier from session to session.
export function epubIdentifierOfFile(contentHash: string | null | undefined): string | undefined {
  if (typeof contentHash !== 'string' || !/^[0-9a-f]{64}$/.test(contentHash)) return undefined
  const h = contentHash.slice(0, 32)
  const variant = ((parseInt(h[16], 16) & 0x3) | 0x8).toString(16)
  const uuid = `${h.slice(0, 8)}-${h.slice(8, 12)}-5${h.slice(13, 16)}-${variant}${h.slice(17, 20)}-${h.slice(20, 32)}`
  return `${EPUB_IDENTIFIER_SCHEME}${uuid}`
}

export function newProjectMetadata(title = '', author = '', subtitle = ''): BookMetadata {
  return {
    title: title || 'Untitled Book',
    subtitle,
    author,
    publisher: '',
    language: 'en-US',
    publicationDate: '',
    series: null,
    edition: '1',
    description: '',
    backCoverBlurb: null,
    keywords: [],
    bisacCodes: [],
    formats: newProjectFormats(),
    cover: null,
    aiReview: null,
  }
}

// The chapter shown after a whole-project replacement.
export function firstActiveChapterId(chapters: readonly ChapterRecord[]): string {
  const body = chapters.find((c) => !c.trashed && c.type === 'body')
  return body?.id ?? chapters[0]?.id ?? ''
}
