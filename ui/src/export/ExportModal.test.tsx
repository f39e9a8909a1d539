import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '../testing/render'

const bridge = vi.hoisted(() => ({ invoke: vi.fn(), save: vi.fn() }))
vi.mock('../bridge', () => ({ invoke: bridge.invoke, dialogs: { save: bridge.save } }))
// The glyph check asks the back end for the print fonts' coverage; its own tests cover it.
vi.mock('./glyphs', () => ({ loadPrintCoverage: () => Promise.resolve(null), glyphIssues: () => [] }))

import { resetProjectStore, useProjectStore } from '../stores/projectStore'
import { resetUiStore, useUiStore } from '../stores/uiStore'
import { chapter } from '../testing/fixtures'
import { ExportModal } from './ExportModal'
import { saveCurrentProject } from '../project/projectFiles'

let unmount: () => void

const dialog = () => document.querySelector('[role="dialog"]') as HTMLElement | null
const step = () => dialog()?.dataset.step
const button = (text: string | RegExp) =>
  Array.from(document.querySelectorAll('button')).find((b) => (typeof text === 'string' ? b.textContent === text : text.test(b.textContent ?? ''))) as
    | HTMLButtonElement
    | undefined
const click = async (el: Element | undefined | null) => {
  expect(el).toBeTruthy()
  await act(async () => (el as HTMLElement).click())
}
const card = (id: string) => document.querySelector(`[data-testid="format-${id}"]`)
const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)))

async function open() {
  await act(async () => useUiStore.getState().openExportModal())
}

// Opens the dialog and goes through a format's card, its Export button and the pre-flight list.
async function exportThroughChecks(id: string, exportLabel: string, continueLabel: string) {
  await open()
  await click(card(id))
  await click(button(exportLabel))
  await click(button(continueLabel))
  await settle()
}

beforeEach(() => {
  resetProjectStore()
  resetUiStore()
  bridge.invoke.mockReset()
  bridge.save.mockReset()
  useProjectStore.setState({
    chapters: [chapter('c1', { title: 'One', content: '<p>Text.</p>', wordCount: 1 })],
  })
  useProjectStore.getState().updateMetadata({ title: 'My Book', author: 'Me' })
  unmount = mount(<ExportModal />)
})

afterEach(() => unmount())

describe('export dialog', () => {
  it('refuses a Word export of a book with pictures before any save dialog', async () => {
    useProjectStore.setState({ chapters: [chapter('c1', { title: 'Pictured', content: '<p><img src="x"></p>' })] })
    await open()
    await click(card('docx'))
    await click(button('Export Word Document'))
    expect(step()).toBe('error')
    expect(document.body.textContent).toContain('Chapters affected: Pictured.')
    expect(bridge.save).not.toHaveBeenCalled()
  })

  it('returns to the cards when the save dialog is cancelled after the checks', async () => {
    bridge.save.mockResolvedValue(null)
    await open()
    await click(card('kdp'))
    await click(button('Export Kindle eBook'))
    expect(step()).toBe('preflight')
    expect(document.body.textContent).toContain('WARNING — No cover image. KDP requires one.')
    await click(button('Continue Anyway'))
    await settle()
    expect(step()).toBe('formats')
    expect(bridge.save).toHaveBeenCalledWith({ filters: [{ name: 'ePub', extensions: ['epub'] }], defaultPath: 'My Book-KDP.epub' })
    // Only the Kindle panel's question for the size of its fonts; no export.
    expect(bridge.invoke.mock.calls.map((c) => c[0]).filter((n) => n !== 'epub_font_bytes')).toEqual([])
  })

  it('cannot be closed while the command runs, then shows the file and its toast', async () => {
    let finish: (v: unknown) => void = () => undefined
    bridge.save.mockResolvedValue('/books/My Book-KDP.epub')
    bridge.invoke.mockImplementation(() => new Promise((resolve) => (finish = resolve)))
    await exportThroughChecks('kdp', 'Export Kindle eBook', 'Continue Anyway')
    expect(step()).toBe('progress')
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })))
    await click(document.querySelector('[data-testid="export-dialog"]'))
    expect(step()).toBe('progress')
    expect(bridge.invoke.mock.calls.map((c) => c[0])).toContain('export_epub')
    await act(async () => finish(null))
    await settle()
    expect(step()).toBe('success')
    expect(useProjectStore.getState().lastExportedEpub).toBe('/books/My Book-KDP.epub')
    await click(button('Close'))
    expect(useUiStore.getState().exportModalOpen).toBe(false)
    expect(useUiStore.getState().toast?.message).toBe('✓ Exported My Book-KDP.epub')
  })

  it('shows a failed PDF export with the back end message and keeps the remembered path', async () => {
    bridge.save.mockResolvedValue('/books/x.pdf')
    bridge.invoke.mockRejectedValue('PDF export is not available yet in this build')
    await exportThroughChecks('digital-pdf', 'Export Digital PDF', 'Continue')
    expect(step()).toBe('error')
    expect(document.querySelector('[data-testid="export-error-text"]')?.textContent).toBe('PDF export is not available yet in this build')
    expect(useProjectStore.getState().lastExportedPdf).toBeNull()
    const args = bridge.invoke.mock.calls[0][1]
    expect(args).toMatchObject({ trimSize: '6x9', chapterStart: 'recto', interiorColor: 'bwWhite', exportTarget: 'digital-pdf', includeFrontMatter: true })
    await click(button('Try Again'))
    expect(step()).toBe('formats')
    expect(card('digital-pdf')?.getAttribute('aria-pressed')).toBe('true')
  })

  it.each([
    ['unsaved typing', true],
    ['a saved project', false],
  ])('saves nothing of %s: the PDF and its page count go into the file with the next save', async (_case, unsaved) => {
    useProjectStore.setState({ filePath: '/books/My Book.bookproject', hasUnsavedChanges: unsaved })
    bridge.save.mockResolvedValue('/books/My Book-IS-6x9.pdf')
    bridge.invoke.mockImplementation((name: string) => Promise.resolve(name === 'export_pdf' ? { pages: 212, warnings: [] } : null))
    await exportThroughChecks('ingramspark', 'Export IngramSpark', 'Continue')
    expect(step()).toBe('success')
    // Frames after the done message, when a save of the export's own would have gone.
    for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 20)))
    expect(bridge.invoke.mock.calls.map((c) => c[0])).not.toContain('save_project')
    expect(useProjectStore.getState().hasUnsavedChanges).toBe(unsaved)

    await act(async () => void (await saveCurrentProject()))
    const saved = bridge.invoke.mock.calls.find((c) => c[0] === 'save_project')?.[1] as { path: string; data: string }
    expect(saved.path).toBe('/books/My Book.bookproject')
    expect(JSON.parse(saved.data).exportedFiles).toMatchObject({ pdf: { ingramspark: '/books/My Book-IS-6x9.pdf' }, pdfPages: { ingramspark: 212 } })
  })

  // The words of a book of verse or recipes promise far fewer pages than it typesets to: the
  // estimate only warns, and the back end's count of the typeset book decides.
  it.each([
    ['typesets to enough pages', { pages: 35, warnings: [] }, 'success'],
    ['typesets to too few', 'KDP Profile A in B&W white requires at least 24 pages; this book has 7 pages.', 'error'],
  ])('a KDP paperback whose words make few pages goes to the back end, and is exported when it %s', async (_case, answer, ends) => {
    bridge.save.mockResolvedValue('/books/poems.pdf')
    bridge.invoke.mockImplementation((name: string) =>
      name !== 'export_pdf' ? Promise.resolve(null) : typeof answer === 'string' ? Promise.reject(answer) : Promise.resolve(answer),
    )
    await open()
    await click(card('kdp-paperback'))
    await click(button('Export KDP Paperback'))
    expect(document.body.textContent).toContain(
      'KDP Profile A in B&W white requires at least 24 pages; the word count suggests about 1. The page count of the typeset book decides when the PDF is made.',
    )
    await click(button('Continue Anyway'))
    await settle()
    expect(step()).toBe(ends)
    const files = useProjectStore.getState().exportedFiles
    if (ends === 'success') expect(files).toMatchObject({ pdf: { 'kdp-paperback': '/books/poems.pdf' }, pdfPages: { 'kdp-paperback': 35 } })
    else expect(document.querySelector('[data-testid="export-error-text"]')?.textContent).toBe(answer)
  })

  it('counts PDF warnings and opens them on request', async () => {
    bridge.save.mockResolvedValue('/books/x.pdf')
    bridge.invoke.mockResolvedValue({ warnings: ['a', 'b', 'c'] })
    await exportThroughChecks('ingramspark', 'Export IngramSpark', 'Continue')
    expect(step()).toBe('success')
    const toggle = button(/warnings/) as HTMLButtonElement
    expect(toggle.textContent).toBe('▸ 3 warnings — click to view')
    expect(document.querySelector('[aria-label="3 export warnings"]')).toBeTruthy()
    await click(toggle)
    expect(toggle.textContent).toBe('▾ 3 warnings — click to collapse')
    expect(useProjectStore.getState().lastExportedPdf).toBe('/books/x.pdf')
  })

  it('gives the gutter for the exported paperback\'s own page count once there is one', async () => {
    const summary = () => document.querySelector('[data-testid="paperback-summary"]')?.textContent ?? ''
    await open()
    await click(card('kdp-paperback'))
    expect(summary()).toContain('Gutter: 0.375″ at about 1 pages (estimated from the word count)')
    await act(async () => useProjectStore.getState().rememberExportedFile({ format: 'pdf', target: 'kdp-paperback' }, '/books/x.pdf', 167))
    expect(summary()).toContain('Gutter: 0.500″ at 167 pages')
  })

  it('falls back to B&W white on A4 while the project keeps its colour', async () => {
    const formats = useProjectStore.getState().metadata.formats
    useProjectStore.getState().updateMetadata({
      formats: { ...formats, paperback: { ...formats.paperback, trimSize: '8.27x11.69', interiorColor: 'stdColor' } },
    })
    await open()
    await click(card('kdp-paperback'))
    const std = document.querySelector('input[value="stdColor"]') as HTMLInputElement
    expect(std.disabled).toBe(true)
    expect((document.querySelector('input[value="bwWhite"]') as HTMLInputElement).checked).toBe(true)
    expect(useProjectStore.getState().metadata.formats.paperback.interiorColor).toBe('stdColor')
    expect(document.querySelector('[data-testid="paperback-summary"]')?.textContent).toContain('KDP Profile D (A4) · Max 780 pages')
    await click(document.querySelector('input[value="bwCream"]'))
    expect(useProjectStore.getState().metadata.formats.paperback.interiorColor).toBe('bwCream')
  })
})
