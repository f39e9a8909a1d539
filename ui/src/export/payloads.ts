// The arguments of the export commands and the texts and names around them, built from the book
// as the stores hold it.
import type { BookMetadata, BookTheme, ChapterRecord } from '../model/types'
import { DROP_CAP_FALLBACK, SCENE_BREAK_FALLBACK } from '../model/themes'
import { isEpubIdentifier, newEpubIdentifier } from '../model/chapters'
import { htmlToPlainText } from '../panels/description'
import { exportedChapters } from './emptySections'
import type { EpubVariant, PdfTarget } from './formats'

export function buildEpubTheme(theme: BookTheme) {
  return {
    lineHeight: theme.body.lineHeight,
    headingWeight: theme.heading.weight,
    headingAlign: theme.heading.align,
    paragraphIndent: theme.paragraph.indent,
    paragraphSpacing: theme.paragraph.spacing,
    sceneBreak: theme.sceneBreak || SCENE_BREAK_FALLBACK,
    bodyFamily: theme.body.family,
    headingFamily: theme.heading.family,
    chapterNumberShow: theme.chapterNumber.show,
    chapterNumberFamily: theme.chapterNumber.family,
    ornament: theme.ornament || '',
    dropCapEnabled: theme.dropCap.enabled,
    dropCapFamily: theme.dropCap.family || theme.heading.family,
    dropCapSize: theme.dropCap.size ?? DROP_CAP_FALLBACK.size,
    dropCapLines: theme.dropCap.lines ?? DROP_CAP_FALLBACK.lines,
    dropCapColor: theme.dropCap.color || DROP_CAP_FALLBACK.color,
  }
}

// `dropCapSize` of the print theme is the drop cap's number of lines.
export function buildPdfTheme(theme: BookTheme) {
  const on = theme.dropCap.enabled
  return {
    bodyFamily: theme.body.family,
    headingFamily: theme.heading.family,
    headingAlign: theme.heading.align,
    headingWeight: theme.heading.weight,
    headingSize: theme.heading.size,
    bodyLineHeight: theme.body.lineHeight,
    paragraphIndent: theme.paragraph.indent,
    sceneBreak: theme.sceneBreak || SCENE_BREAK_FALLBACK,
    ornament: theme.ornament || '',
    runningHeader: theme.runningHeader,
    dropCapSize: on ? (theme.dropCap.lines ?? DROP_CAP_FALLBACK.lines) : null,
    dropCapColor: on ? theme.dropCap.color || DROP_CAP_FALLBACK.color : null,
    dropCapFamily: on ? theme.dropCap.family || theme.heading.family : null,
    paragraphSpacing: theme.paragraph.spacing,
    chapterNumberShow: theme.chapterNumber.show,
  }
}

export function toEpubChapter(c: ChapterRecord) {
  const settings: Record<string, boolean> = {}
  const s = (c.settings ?? {}) as Partial<ChapterRecord['settings']>
  if (typeof s.includeInToc === 'boolean') settings.includeInToc = s.includeInToc
  if (typeof s.showChapterNumber === 'boolean') settings.showChapterNumber = s.showChapterNumber
  if (typeof s.dropCap === 'boolean') settings.dropCap = s.dropCap
  return {
    id: c.id,
    title: c.title,
    type: c.type,
    settings,
    content: c.content,
    trashed: c.trashed,
    templateId: c.templateId ?? null,
  }
}

// ---- File names --------------------------------------------------------------------------------

export function safeTitle(title: string): string {
  const kept = (title ?? '').replace(/[^A-Za-z0-9 ]/g, '').replace(/^ +| +$/g, '')
  return kept || 'Untitled'
}

export function exportFileName(title: string, extension: string, tag?: string | null): string {
  return `${safeTitle(title)}${tag ? `-${tag}` : ''}.${extension}`
}

const PDF_TAGS: Record<PdfTarget, string> = { 'kdp-paperback': 'KDP', ingramspark: 'IS', 'digital-pdf': 'Digital' }

export function pdfNameTag(trimId?: string | null, target?: PdfTarget | null): string {
  const tag = target ? PDF_TAGS[target] : 'Print'
  return trimId ? `${tag}-${trimId}` : tag
}

export const epubNameTag = (variant: EpubVariant): string => (variant === 'kdp' ? 'KDP' : 'D2D')

// ---- The EPUB identifier ---------------------------------------------------------------------

const hasIsbn = (value: unknown): boolean => typeof value === 'string' && value.trim().length > 0

export interface IdentifierState {
  metadata: BookMetadata
  epubIdentifier?: string
  setEpubIdentifier(identifier?: string | null): void
}

// A book with an ISBN is identified by it; without one it keeps one UUID for all its EPUBs.
// The project has one from the start; a state without one gets one here.
export function ensureEpubIdentifier(state: IdentifierState, newUuid?: () => string): string | null {
  const f = state.metadata.formats
  if (hasIsbn(f?.ebook?.isbn) || hasIsbn(f?.paperback?.isbn) || hasIsbn(f?.hardcover?.isbn)) return null
  if (isEpubIdentifier(state.epubIdentifier)) return state.epubIdentifier
  const made = newEpubIdentifier(newUuid)
  state.setEpubIdentifier(made)
  return made
}

// ---- Command arguments -----------------------------------------------------------------------

export function epubExportArgs(
  path: string,
  variant: EpubVariant,
  live: readonly ChapterRecord[],
  metadata: BookMetadata,
  theme: BookTheme,
  identifier: string | null,
) {
  const meta = identifier ? { ...metadata, persistedEpubId: identifier } : metadata
  return {
    path,
    chapters: JSON.stringify(exportedChapters(live).map(toEpubChapter)),
    metadata: JSON.stringify(meta),
    theme: JSON.stringify(buildEpubTheme(theme)),
    coverBase64: metadata.cover?.base64 ?? null,
    coverMime: metadata.cover?.mimeType ?? null,
    variant,
  }
}

export interface PdfExportOptions {
  trimSize: string
  chapterStart: 'recto'
  interiorColor: string
  exportTarget: PdfTarget
  includeFrontMatter: boolean
}

export function pdfExportArgs(
  path: string,
  options: PdfExportOptions,
  live: readonly ChapterRecord[],
  metadata: BookMetadata,
  theme: BookTheme,
) {
  return {
    path,
    chapters: JSON.stringify(exportedChapters(live)),
    metadata: JSON.stringify(metadata),
    theme: JSON.stringify(buildPdfTheme(theme)),
    trimSize: options.trimSize,
    chapterStart: options.chapterStart,
    interiorColor: options.interiorColor,
    exportTarget: options.exportTarget,
    includeFrontMatter: options.includeFrontMatter,
  }
}

export function warningsOf(reply: unknown): string[] {
  const warnings = (reply as { warnings?: unknown } | null)?.warnings
  return Array.isArray(warnings) ? warnings.map((w) => String(w)) : []
}

// ---- Goodreads ---------------------------------------------------------------------------------

const GENRE_TAGS: Readonly<Record<string, readonly string[]>> = {
  'literary-fiction': ['Fiction', 'Literary Fiction', 'Contemporary'],
  'thriller-mystery': ['Thriller', 'Mystery', 'Suspense'],
  romance: ['Romance', 'Contemporary Romance', 'Love'],
  'sci-fi-fantasy': ['Science Fiction', 'Fantasy', 'Speculative Fiction'],
  memoir: ['Memoir', 'Nonfiction', 'Biography'],
  'self-help-business': ['Self Help', 'Nonfiction', 'Business'],
  'academic-nonfiction': ['Nonfiction', 'Academic', 'Reference'],
  poetry: ['Poetry', 'Literature'],
  childrens: ["Children's", 'Picture Books', 'Middle Grade'],
}

export function genreTags(genreId: string | null | undefined): string[] {
  if (genreId && Object.prototype.hasOwnProperty.call(GENRE_TAGS, genreId)) return [...GENRE_TAGS[genreId]]
  return ['Fiction']
}

const filled = (v: unknown): v is string => typeof v === 'string' && v.length > 0

export function goodreadsText(metadata: BookMetadata, genreId: string | null | undefined, pages: number): string {
  const isbn = filled(metadata.formats?.paperback?.isbn)
    ? metadata.formats.paperback.isbn
    : filled(metadata.formats?.ebook?.isbn)
      ? metadata.formats.ebook.isbn
      : 'Not assigned'
  const description = metadata.description ? htmlToPlainText(metadata.description) : ''
  const keywords = (metadata.keywords ?? []).filter((k) => typeof k === 'string')
  const own = Array.isArray(metadata.goodreadsTags) ? metadata.goodreadsTags : []
  const tags = own.length > 0 ? own : genreTags(genreId)
  const lines = [
    `Title: ${metadata.title ?? ''}`,
    `Subtitle: ${metadata.subtitle ?? ''}`,
    `Author: ${metadata.author ?? ''}`,
    `ISBN: ${isbn}`,
    `Publisher: ${metadata.publisher || 'Self-published'}`,
    `Publication Date: ${metadata.publicationDate || 'Not set'}`,
    `Language: ${metadata.language || 'English'}`,
    `Genre: ${genreId || 'Not specified'}`,
    `Number of Pages: ${pages}`,
    '',
    'Description:',
    description || 'No description provided.',
    '',
    'Keywords:',
    keywords.length > 0 ? keywords.join(', ') : 'None specified',
    '',
    'Genre Tags:',
    tags.join(', '),
  ]
  return lines.join('\n') + '\n'
}

// ---- Word-export refusal -------------------------------------------------------------------------

export interface InlineImages {
  hasInlineImages: boolean
  count: number
  chapterTitles: string[]
}

export function findInlineImages(chapters: readonly ChapterRecord[]): InlineImages {
  let count = 0
  let number = 0
  const chapterTitles: string[] = []
  for (const c of chapters) {
    if (c.trashed) continue
    if (c.type === 'body') number++
    const found = (c.content ?? '').match(/<(?:img|svg)\b/gi)?.length ?? 0
    if (found > 0) {
      count += found
      // An untitled chapter is named as the sidebar names it.
      const title = c.title.trim()
      chapterTitles.push(title || (c.type === 'body' ? `Chapter ${number}` : 'Untitled'))
    }
  }
  return { hasInlineImages: count > 0, count, chapterTitles }
}

export function inlineImagesMessage(format: string, titles: readonly string[]): string {
  const base = `Inline images detected in chapter content. ${format} export does not support inline images. Use EPUB or PDF for image-bearing books, or remove the images for ${format} export.`
  return titles.length > 0 ? `${base} Chapters affected: ${titles.join(', ')}.` : base
}
