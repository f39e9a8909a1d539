// The export commands and the native save dialogs, as the export dialog and the publishing pages
// call them. Each export reads the stores once, when it starts.
import { dialogs, invoke } from '../bridge'
import { activeThemeOf } from '../model/themes'
import { estimatePages } from '../model/words'
import { liveChaptersOf, useProjectStore } from '../stores/projectStore'
import { useThemeStore } from '../stores/themeStore'
import type { EpubVariant, PdfTarget } from './formats'
import {
  ensureEpubIdentifier,
  epubExportArgs,
  epubNameTag,
  exportFileName,
  goodreadsText,
  pdfExportArgs,
  pdfNameTag,
  safeTitle,
  warningsOf,
} from './payloads'
import type { PdfExportOptions } from './payloads'

function askPath(name: string, extension: string, defaultPath: string): Promise<string | null> {
  return dialogs.save({ filters: [{ name, extensions: [extension] }], defaultPath })
}

export const askEpubPath = (title: string, variant: EpubVariant) =>
  askPath('ePub', 'epub', exportFileName(title, 'epub', epubNameTag(variant)))

export const askPdfPath = (title: string, trimId: string | null, target: PdfTarget | null) =>
  askPath('PDF', 'pdf', exportFileName(title, 'pdf', pdfNameTag(trimId, target)))

export const askDocxPath = (title: string) => askPath('Word Document', 'docx', exportFileName(title, 'docx'))

export const askTextPath = (title: string, extension: string, suffix = 'goodreads') =>
  askPath('Text file', extension, `${safeTitle(title)}-${suffix}.${extension}`)

const currentTheme = () => activeThemeOf(useThemeStore.getState())

export async function exportEpubFile(path: string, variant: EpubVariant): Promise<void> {
  const state = useProjectStore.getState()
  const live = liveChaptersOf(state)
  const identifier = ensureEpubIdentifier(state)
  // The identifier is stored by now; read the metadata as it stands after that.
  const { metadata } = useProjectStore.getState()
  await invoke('export_epub', epubExportArgs(path, variant, live, metadata, currentTheme(), identifier))
  // Remembered per variant, so each publishing row offers the file made for it.
  useProjectStore.getState().rememberExportedFile({ format: 'epub', variant }, path)
}

export async function exportPdfFile(path: string, options: PdfExportOptions): Promise<string[]> {
  const state = useProjectStore.getState()
  const reply = await invoke('export_pdf', pdfExportArgs(path, options, liveChaptersOf(state), state.metadata, currentTheme()))
  const pages = (reply as { pages?: unknown } | null)?.pages
  useProjectStore.getState().rememberExportedFile({ format: 'pdf', target: options.exportTarget }, path, typeof pages === 'number' ? pages : null)
  return warningsOf(reply)
}

export async function exportGoodreadsFile(path: string): Promise<void> {
  const state = useProjectStore.getState()
  const contents = goodreadsText(state.metadata, state.projectSettings.genre, estimatePages(state.chapters))
  await invoke('save_text_file', { path, contents })
}

export async function revealInFolder(path: string): Promise<void> {
  try {
    await invoke('show_in_folder', { path })
  } catch (error) {
    console.error('show_in_folder failed', error)
  }
}

// The text a failed export shows: the back end's message as it came.
export function failureText(error: unknown): string {
  if (typeof error === 'string') return error || 'Unknown error'
  if (error instanceof Error && error.message) return error.message
  const message = (error as { message?: unknown } | null)?.message
  return typeof message === 'string' && message ? message : 'Unknown error'
}
