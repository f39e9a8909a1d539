import type { ChapterRecord } from '../model/types'

// A live body chapter with the given changes.
export function chapter(id: string, over: Partial<ChapterRecord> = {}): ChapterRecord {
  return {
    id,
    title: id,
    type: 'body',
    settings: { startPage: 'recto', showChapterNumber: true, dropCap: true, includeInToc: true, customSubtitle: null },
    content: '<p></p>',
    images: [],
    wordCount: 0,
    modified: '2026-01-01T00:00:00.000Z',
    trashed: false,
    trashedAt: null,
    templateId: null,
    notes: '',
    status: 'draft',
    ...over,
  }
}
