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
