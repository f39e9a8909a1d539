// The cards of the export dialog, in display order. The first five form the main list.
export type ExportFormatId = 'kdp' | 'd2d' | 'kdp-paperback' | 'ingramspark' | 'digital-pdf' | 'goodreads' | 'docx'
export type EpubVariant = 'kdp' | 'd2d'
export type PdfTarget = 'kdp-paperback' | 'ingramspark' | 'digital-pdf'

export interface ExportFormat {
  id: ExportFormatId
  title: string
  badge?: string
  subtitle: string
  variant?: EpubVariant
}

export const exportFormats: readonly ExportFormat[] = [
  { id: 'kdp', title: 'Kindle eBook', badge: 'ePub 3.0 · Reflowable', subtitle: 'Amazon KDP direct publishing', variant: 'kdp' },
  {
    id: 'd2d',
    title: 'Draft2Digital / Kobo / Apple Books',
    badge: 'ePub 3.0 · Clean',
    subtitle: 'External stylesheet, standard metadata',
    variant: 'd2d',
  },
  { id: 'kdp-paperback', title: 'KDP Paperback', badge: 'PDF', subtitle: 'Print-ready PDF with gutter' },
  { id: 'ingramspark', title: 'IngramSpark', badge: 'PDF/X-1a', subtitle: 'PDF/X-1a:2003 — text-only books' },
  { id: 'digital-pdf', title: 'Digital PDF', badge: 'PDF', subtitle: 'Lead magnets, samples, review copies' },
  { id: 'goodreads', title: 'Goodreads Metadata', badge: 'Text file', subtitle: 'Book info for Goodreads listing' },
  { id: 'docx', title: 'Word Document', subtitle: 'Complete manuscript as .docx' },
]

export const MAIN_FORMAT_COUNT = 5

export function formatById(id: string | null | undefined): ExportFormat | undefined {
  return exportFormats.find((f) => f.id === id)
}

export const isPdfTarget = (id: string): id is PdfTarget => id === 'kdp-paperback' || id === 'ingramspark' || id === 'digital-pdf'
export const isEpubFormat = (f: ExportFormat): boolean => f.variant !== undefined

// The labels shown in turn while a command runs; they do not follow the real work.
const EPUB_STAGES = ['Preparing chapters…', 'Building stylesheet…', 'Packaging ePub…', 'Finalizing…']
const PDF_STAGES = ['Preparing chapters…', 'Computing layout…', 'Typesetting pages…', 'Embedding fonts…', 'Finalizing PDF…']

export function stageLabels(id: ExportFormatId): { labels: string[]; intervalMs: number } {
  if (id === 'kdp' || id === 'd2d') return { labels: EPUB_STAGES, intervalMs: 700 }
  if (id === 'ingramspark') return { labels: [...PDF_STAGES, 'Converting to PDF/X-1a:2003 (this may take a minute)…'], intervalMs: 900 }
  return { labels: PDF_STAGES, intervalMs: 900 }
}

// The name of a written file: what follows the path's last separator.
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1)
}

export const warningsToggleText = (n: number, open: boolean): { count: string; action: string } => ({
  count: `${n} warning${n === 1 ? '' : 's'}`,
  action: `— click to ${open ? 'collapse' : 'view'}`,
})

// The size estimate of the Kindle details panel, in KB: the EPUB is a ZIP archive, whose pages
// (about six bytes a word as markup, each with its inline stylesheet) shrink to some two fifths,
// while the cover, the chapters' pictures and the embedded fonts are stored as they are.
export const KINDLE_TEXT_BYTES_PER_WORD = 6 * 0.42
export const KINDLE_PAGE_BYTES = 1800
export const KINDLE_PACKAGE_BYTES = 12000

export function kindleSizeKb(totalWords: number, coverBase64: string | null | undefined, fontBytes = 0, chapters = 0, pictureBytes = 0): number {
  const text = totalWords * KINDLE_TEXT_BYTES_PER_WORD + chapters * KINDLE_PAGE_BYTES
  return Math.round((text + (coverBase64?.length ?? 0) * 0.75 + pictureBytes + fontBytes + KINDLE_PACKAGE_BYTES) / 1024)
}

// The bytes that a Base64 text decodes to.
export function base64ByteLength(text: string): number {
  if (!text) return 0
  let length = text.length
  if (text.endsWith('==')) length -= 2
  else if (text.endsWith('=')) length -= 1
  return Math.floor((length * 3) / 4)
}

// The bytes of the pictures that the chapters hold as data URIs of the kinds an EPUB carries as
// files: each picture once, however often it is placed, as the package stores it.
const EPUB_PICTURE = /<img\b[^>]*?src\s*=\s*["']data:image\/(?:png|jpe?g|gif|webp);base64,([^"']*)["']/gi

export function epubPictureBytes(contents: readonly string[]): number {
  const seen = new Set<string>()
  let bytes = 0
  for (const html of contents) {
    if (!html.includes('data:')) continue
    for (const m of html.matchAll(EPUB_PICTURE)) {
      const payload = m[1].trim()
      if (seen.has(payload)) continue
      seen.add(payload)
      bytes += base64ByteLength(payload)
    }
  }
  return bytes
}
