// The Goodreads listing text and the text-file helpers of the publishing pages and the review.
import { dialogs, invoke } from '../bridge'
import type { BookMetadata } from '../model/types'
import { goodreadsText } from '../export/payloads'

// The listing text is the export side's.
export { genreTags, goodreadsText } from '../export/payloads'

// The save dialog for a text file named after the book; the chosen path, or null when cancelled.
export async function askTextFilePath(title: string, extension: string, suffix = 'goodreads'): Promise<string | null> {
  const clean = title.replace(/[^A-Za-z0-9 ]/g, '').trim() || 'Untitled'
  return dialogs.save({ filters: [{ name: 'Text file', extensions: [extension] }], defaultPath: `${clean}-${suffix}.${extension}` })
}

export function saveTextFile(path: string, contents: string): Promise<void> {
  return invoke<void>('save_text_file', { path, contents })
}

// `pages` is the page count the Goodreads page shows (printPageCount).
export function exportGoodreadsFile(path: string, metadata: BookMetadata, genre: string | null | undefined, pages: number): Promise<void> {
  return saveTextFile(path, goodreadsText(metadata, genre, pages))
}

// A toast text for a failed export: the command's own failure, or one of ours with its message.
export function exportFailureText(error: unknown): string {
  if (error instanceof Error && error.message) return `Export failed: ${error.message}`
  return 'Export failed.'
}
