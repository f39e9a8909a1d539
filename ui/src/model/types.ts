// Records of the open book, as held in memory and as written into the project document.

export type ChapterType = 'front' | 'body' | 'back'
export type ChapterStatus = 'draft' | 'revised' | 'final'
export type StartPage = 'recto' | 'verso' | 'any'
export type TemplateId = 'title-page' | 'copyright' | 'half-title' | 'toc'
export type InteriorColor = 'bwWhite' | 'bwCream' | 'stdColor' | 'premiumColor'

export interface ChapterSettings {
  startPage: StartPage | string
  showChapterNumber: boolean
  dropCap: boolean
  includeInToc: boolean
  customSubtitle: string | null
}

export interface ChapterRecord {
  id: string
  title: string
  type: ChapterType
  settings: ChapterSettings
  content: string
  images: unknown[]
  wordCount: number
  modified: string
  trashed: boolean
  trashedAt: string | null
  templateId: TemplateId | string | null
  notes: string
  status: ChapterStatus
}

export interface FormatDetails {
  isbn: string | null
  description: null | unknown
  price: null | unknown
  trimSize?: string
  interiorColor?: InteriorColor
  colorInterior?: boolean
  [key: string]: unknown
}

export interface BookFormats {
  ebook: FormatDetails
  paperback: FormatDetails
  hardcover: FormatDetails
  [key: string]: unknown
}

export interface CoverImage {
  base64: string
  mimeType: string
  width: number
  height: number
}

export interface BookMetadata {
  title: string
  subtitle: string | null
  author: string
  publisher: string
  language: string
  publicationDate: string
  series: string | null
  edition: string
  description: string
  backCoverBlurb: string | null
  keywords: string[]
  bisacCodes: string[]
  formats: BookFormats
  cover: CoverImage | null
  aiReview: unknown | null
  goodreadsTags?: string[] | null
  [key: string]: unknown
}

export interface ProjectSettings {
  genre: string | null
  [key: string]: unknown
}

export type EpubVariant = 'kdp' | 'd2d'
export type PdfTarget = 'kdp-paperback' | 'ingramspark' | 'digital-pdf'

// The last exported file of each EPUB variant and PDF target: each platform needs its own.
export interface ExportedFiles {
  epub: Partial<Record<EpubVariant, string>>
  pdf: Partial<Record<PdfTarget, string>>
  // The page count of each target's exported PDF, as the export reported it.
  pdfPages?: Partial<Record<PdfTarget, number>>
}

export type ExportedFileKey = { format: 'epub'; variant: EpubVariant } | { format: 'pdf'; target: PdfTarget }

export interface ProjectDocument {
  metadata: BookMetadata
  projectSettings: ProjectSettings
  chapterOrder: string[]
  chapters: ChapterRecord[]
  activeChapterId: string
  activeThemeId: string
  lastExportedEpub: string | null
  lastExportedPdf: string | null
  exportedFiles?: ExportedFiles
  epubIdentifier?: string
  appVersion?: string
}

export interface BookTheme {
  id: string
  name: string
  description: string
  body: { family: string; size: number; lineHeight: number }
  heading: { family: string; size: number; align: 'center' | 'left'; weight: number }
  chapterNumber: { show: boolean; family: string }
  paragraph: { indent: string; spacing: string }
  dropCap: { enabled: boolean; family?: string; size?: number; lines?: number; color?: string }
  ornament: string
  sceneBreak: string
  runningHeader: boolean
}

// A section that the book-structure guide hands to the project store.
export interface GuideSection {
  id: string
  name: string
  type: 'front' | 'back'
  templateId: TemplateId | null
}
