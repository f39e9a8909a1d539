// The page count the publishing pages show: the real count of the PDF last exported for the
// platform when there is one, otherwise the estimate from the word count, and which it is.
import type { ChapterRecord, ExportedFiles, PdfTarget } from '../model/types'
import { estimatePages } from '../model/words'

export interface PrintPageCount {
  pages: number
  // The exported file the count was read from; none for the estimate.
  file: string | null
}

// The first of `targets` whose exported PDF's count is known gives the count.
export function printPageCount(
  exported: Pick<ExportedFiles, 'pdf' | 'pdfPages'>,
  chapters: readonly ChapterRecord[],
  targets: readonly PdfTarget[],
): PrintPageCount {
  for (const target of targets) {
    const file = exported.pdf[target]
    const pages = exported.pdfPages?.[target]
    if (file && typeof pages === 'number' && pages > 0) return { pages, file }
  }
  return { pages: estimatePages(chapters), file: null }
}

const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path

export function pageCountSource(count: PrintPageCount): string {
  return count.file
    ? `Page count of the exported PDF “${fileName(count.file)}”.`
    : 'Estimated from the word count; export the PDF for the exact page count.'
}

// The targets each page reads: its own PDF, and for Goodreads whichever print PDF exists.
export const PAGE_COUNT_TARGETS = {
  kdpPaperback: ['kdp-paperback'],
  ingramSpark: ['ingramspark'],
  goodreads: ['kdp-paperback', 'ingramspark', 'digital-pdf'],
} as const satisfies Record<string, readonly PdfTarget[]>
