// The pre-upload checklist of the publishing helper and the fix actions of its links.
import type { BookMetadata, ChapterRecord } from '../model/types'
import type { PublishTab } from '../stores/uiStore'
import { useUiStore } from '../stores/uiStore'
import type { ExportRequest } from '../stores/uiStore'

export type PublishFormat = 'ebook' | 'paperback' | 'none'
export type FixTarget = 'metadata-top' | 'metadata-cover' | 'ai-description' | 'ai-keywords' | 'ai-categories' | 'export'

export interface PublishIssue {
  id: string
  severity: 'error' | 'warning'
  message: string
  fix: FixTarget
}

export const publishTabs: readonly { id: PublishTab; label: string; format: PublishFormat }[] = [
  { id: 'kdp-ebook', label: 'KDP eBook', format: 'ebook' },
  { id: 'kdp-paperback', label: 'KDP Paperback', format: 'paperback' },
  { id: 'd2d', label: 'Draft2Digital', format: 'ebook' },
  { id: 'ingramspark', label: 'IngramSpark', format: 'paperback' },
  { id: 'goodreads', label: 'Goodreads', format: 'none' },
]

export const formatForTab = (tab: PublishTab): PublishFormat => publishTabs.find((t) => t.id === tab)?.format ?? 'none'

// The cover's shorter side below which a cover counts as small for the platforms.
const kSmallCoverSide = 1000

type ChecklistMetadata = Pick<BookMetadata, 'title' | 'author' | 'description' | 'cover' | 'keywords' | 'bisacCodes'>

export function publishChecklist(
  metadata: ChecklistMetadata,
  chapters: readonly Pick<ChapterRecord, 'type' | 'trashed'>[],
  lastExportedEpub: string | null,
  lastExportedPdf: string | null,
  format: PublishFormat,
): PublishIssue[] {
  const issues: PublishIssue[] = []
  const add = (id: string, severity: PublishIssue['severity'], message: string, fix: FixTarget) =>
    issues.push({ id, severity, message, fix })
  if (!(metadata.title ?? '').trim()) add('no-title', 'error', 'No book title set.', 'metadata-top')
  if (!(metadata.author ?? '').trim()) add('no-author', 'error', 'No author name set.', 'metadata-top')
  if (!chapters.some((c) => c.type === 'body' && !c.trashed)) add('no-chapters', 'error', 'Your book has no chapters.', 'metadata-top')
  if (!(metadata.description ?? '').trim()) add('no-description', 'warning', 'No book description.', 'ai-description')
  const cover = metadata.cover
  if (cover) {
    if (Math.min(cover.width, cover.height) < kSmallCoverSide) {
      add('cover-small', 'warning', 'Cover image may be too small (under 1000px).', 'metadata-cover')
    }
  } else {
    add('no-cover', 'warning', 'No cover image uploaded.', 'metadata-cover')
  }
  if ((metadata.keywords ?? []).length < 3) add('few-keywords', 'warning', 'Fewer than 3 keywords set.', 'ai-keywords')
  if ((metadata.bisacCodes ?? []).length === 0) add('no-categories', 'warning', 'No categories selected.', 'ai-categories')
  if ((format === 'ebook' && !lastExportedEpub) || (format === 'paperback' && !lastExportedPdf)) {
    add('no-export', 'warning', 'Export your files before uploading.', 'export')
  }
  return issues
}

// What a tab's export fix asks the export dialog for: the file the tab needs.
export function exportRequestForTab(tab: PublishTab): ExportRequest | undefined {
  switch (tab) {
    case 'kdp-ebook':
      return { format: 'epub', variant: 'kdp' }
    case 'd2d':
      return { format: 'epub', variant: 'd2d' }
    case 'kdp-paperback':
      return { format: 'pdf', target: 'kdp-paperback' }
    case 'ingramspark':
      return { format: 'pdf', target: 'ingramspark' }
    default:
      return undefined
  }
}

// Every fix closes the publishing helper first.
export function runFix(fix: FixTarget, exportRequest?: ExportRequest): void {
  const ui = useUiStore.getState()
  ui.closePublishModal()
  switch (fix) {
    case 'metadata-top':
    case 'metadata-cover':
      ui.setRightPanelTab('metadata')
      ui.setPendingScrollAnchor(fix)
      return
    case 'ai-description':
      ui.openAiModal('description')
      return
    case 'ai-keywords':
    case 'ai-categories':
      ui.openAiModal('keywords')
      return
    case 'export':
      ui.openExportModal(exportRequest)
      return
  }
}
