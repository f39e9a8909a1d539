// The Goodreads listing text and the text-file helpers of the publishing pages and the review.
import { dialogs, invoke } from '../bridge'
import type { BookMetadata, ChapterRecord } from '../model/types'
import { estimatePages } from '../model/words'
import { htmlToPlainText } from '../panels/description'

const tagsOfGenre: Readonly<Record<string, readonly string[]>> = {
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

export function genreTags(genre: string | null | undefined): string[] {
  return genre && Object.hasOwn(tagsOfGenre, genre) ? [...tagsOfGenre[genre]] : ['Fiction']
}

const orElse = (value: string | null | undefined, fallback: string): string => (value ? value : fallback)

export function goodreadsText(metadata: BookMetadata, genre: string | null | undefined, pages: number): string {
  const f = metadata.formats
  const isbn = f?.paperback?.isbn || f?.ebook?.isbn || 'Not assigned'
  const tags = metadata.goodreadsTags && metadata.goodreadsTags.length > 0 ? metadata.goodreadsTags : genreTags(genre)
  const keywords = metadata.keywords ?? []
  return [
    `Title: ${metadata.title}`,
    `Subtitle: ${metadata.subtitle ?? ''}`,
    `Author: ${metadata.author}`,
    `ISBN: ${isbn}`,
    `Publisher: ${orElse(metadata.publisher, 'Self-published')}`,
    `Publication Date: ${orElse(metadata.publicationDate, 'Not set')}`,
    `Language: ${orElse(metadata.language, 'English')}`,
    `Genre: ${orElse(genre, 'Not specified')}`,
    `Number of Pages: ${pages}`,
    '',
    'Description:',
    htmlToPlainText(metadata.description) || 'No description provided.',
    '',
    'Keywords:',
    keywords.length > 0 ? keywords.join(', ') : 'None specified',
    '',
    'Genre Tags:',
    tags.length > 0 ? tags.join(', ') : 'None specified',
    '',
  ].join('\n')
}

// The save dialog for a text file named after the book; the chosen path, or null when cancelled.
export async function askTextFilePath(title: string, extension: string, suffix = 'goodreads'): Promise<string | null> {
  const clean = title.replace(/[^A-Za-z0-9 ]/g, '').trim() || 'Untitled'
  return dialogs.save({ filters: [{ name: 'Text file', extensions: [extension] }], defaultPath: `${clean}-${suffix}.${extension}` })
}

export function saveTextFile(path: string, contents: string): Promise<void> {
  return invoke<void>('save_text_file', { path, contents })
}

export function exportGoodreadsFile(
  path: string,
  metadata: BookMetadata,
  genre: string | null | undefined,
  chapters: readonly ChapterRecord[],
): Promise<void> {
  return saveTextFile(path, goodreadsText(metadata, genre, estimatePages(chapters)))
}

// A toast text for a failed export: the command's own failure, or one of ours with its message.
export function exportFailureText(error: unknown): string {
  if (error instanceof Error && error.message) return `Export failed: ${error.message}`
  return 'Export failed.'
}
