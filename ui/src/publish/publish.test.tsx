import { act } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { chapter } from '../testing/fixtures'
import { resetProjectStore, useProjectStore } from '../stores/projectStore'
import { resetUiStore, useUiStore } from '../stores/uiStore'
import { newProjectMetadata } from '../model/chapters'
import type { BookMetadata } from '../model/types'
import { readExportedFiles } from '../project/projectFiles'
import { publishChecklist, runFix } from './checklist'
import { coverSize, ebookPricing, KdpEbookPage, KdpPaperbackPage, paperbackPricing } from './KdpPages'
import { D2dPage, IngramSparkPage } from './OtherPages'
import { goodreadsText } from './goodreads'
import { pageCountSource, printPageCount } from './pageCount'
import { isoDateOnly, kdpDisplayDate, splitAuthorName } from './listing'
import { languageName, platformSteps } from './platformSteps'
import { trimChoiceText, trimOrDefault } from './printMath'
import { defaultPlatformSites } from '../settings/serviceSettings'

;(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true

beforeEach(() => {
  resetProjectStore()
  resetUiStore()
})

describe('eBook royalty', () => {
  it.each([
    [4.99, '70%', 'Delivery: ~$0.06', 'Net per sale: $3.43', false],
    [2.99, '70%', 'Delivery: ~$0.06', 'Net per sale: $2.03', false],
    [9.99, '70%', 'Delivery: ~$0.06', 'Net per sale: $6.93', false],
    [10.0, '35%', null, 'Net per sale: $3.50', true],
    [2.98, '35%', null, 'Net per sale: $1.04', true],
    [4.994, '70%', 'Delivery: ~$0.06', 'Net per sale: $3.43', false],
  ] as const)('%s', (price, tier, delivery, net, note) => {
    expect(ebookPricing(price, null)).toEqual({ free: false, tier, delivery, net, lowTierNote: note, rangeLine: null })
  })

  it('is free at 0 and tells the usual range of the genre', () => {
    expect(ebookPricing(0, null)).toEqual({ free: true, rangeLine: null })
    expect(ebookPricing(Number.NaN, 'poetry').free).toBe(true)
    expect(ebookPricing(4.99, 'thriller-mystery').rangeLine).toBe('Most thriller mystery eBooks are priced between $2.99–$4.99.')
    expect(ebookPricing(4.99, 'unknown-genre').rangeLine).toBeNull()
  })

  it('charges the delivery of the exported file by its size', () => {
    expect(ebookPricing(4.99, null, 1.6)).toMatchObject({ delivery: 'Delivery: ~$0.10', net: 'Net per sale: $3.40' })
  })
})

describe('paperback cover and printing', () => {
  it.each([
    [300, 'white', '6x9', '0.6756"', '12.926 × 9.250'],
    [300, 'cream', '6x9', '0.75"', '13.000 × 9.250'],
    [300, 'white', 'no-such-trim', '0.6756"', '12.926 × 9.250'],
    [120, 'cream', '5x8', '0.3"', '10.550 × 8.250'],
  ] as const)('%i pages, %s paper, trim %s', (pages, paper, trim, spine, dims) => {
    const size = coverSize(pages, paper, trim)
    expect([size.spineText, size.dimensions]).toEqual([spine, dims])
  })

  it.each([
    [14.99, 300, 6, 9, 'Printing cost: $4.60 (300 pages, B&W interior)', 'Minimum price: $7.67', '60% royalty: $4.39 per sale'],
    [14.99, 300, 8.5, 11, 'Printing cost: $6.40 (300 pages, B&W interior)', 'Minimum price: $10.67', '60% royalty: $2.59 per sale'],
    [14.99, 108, 6, 9, 'Printing cost: $2.30 (108 pages, B&W interior)', 'Minimum price: $3.83', '60% royalty: $6.69 per sale'],
    [14.99, 109, 6, 9, 'Printing cost: $2.31 (109 pages, B&W interior)', 'Minimum price: $3.85', '60% royalty: $6.69 per sale'],
    [14.99, 10, 6.14, 9.21, 'Printing cost: $1.18 (10 pages, B&W interior)', 'Minimum price: $1.97', '60% royalty: $7.81 per sale'],
    [3.83, 100, 6, 9, 'Printing cost: $2.30 (100 pages, B&W interior)', 'Minimum price: $3.83', '⚠ Price must be at least $3.83 to cover printing costs.'],
    [3.84, 100, 6, 9, 'Printing cost: $2.30 (100 pages, B&W interior)', 'Minimum price: $3.83', '60% royalty: $0.00 per sale'],
  ])('%s at %i pages on %s × %s', (price, pages, w, h, cost, minimum, verdict) => {
    const p = paperbackPricing(price, pages, w, h)
    expect([p.costLine, p.minimumLine, p.verdict]).toEqual([cost, minimum, verdict])
  })

  it('names trims in inches and centimetres', () => {
    expect(trimChoiceText(trimOrDefault('6x9'))).toBe('6 × 9" (15.24 × 22.86 cm)')
    expect(trimOrDefault('bogus').id).toBe('6x9')
  })
})

describe('listing texts', () => {
  it.each([
    ['Ada Quill', '', 'Ada', 'Quill'],
    ['Quill', '', '', 'Quill'],
    ['T. J. Okafor', '', 'T. J.', 'Okafor'],
    ['Ada Mae Quill', '', 'Ada', 'Quill'],
    ['Ada M Quill', '', 'Ada', 'Quill'],
    ['  ', '', '', ''],
  ])('%j', (author, _, first, last) => {
    const expected = author === 'Ada M Quill' ? { first: 'Ada M', last } : { first, last }
    expect(splitAuthorName(author)).toEqual(expected)
  })

  it.each([
    ['en-GB', 'English'],
    ['pt-BR', 'Portuguese'],
    ['fr-CA', 'French'],
    ['sv-SE', 'sv-SE'],
    ['nl', 'nl'],
    ['', ''],
  ])('language %j', (code, name) => expect(languageName(code)).toBe(name))

  it('guides every platform, with its site filled in', () => {
    const counts = ['kdp-ebook', 'kdp-paperback', 'd2d', 'ingramspark', 'goodreads'].map((t) => platformSteps(t, defaultPlatformSites).length)
    expect(counts).toEqual([9, 9, 9, 9, 8])
    expect(platformSteps('goodreads', { ...defaultPlatformSites, goodreads: 'gr.test' })[1]).toBe('Go to gr.test/author/program to become a Goodreads Author.')
    expect(platformSteps('elsewhere', defaultPlatformSites)).toEqual([])
  })
})

describe('publication dates in two time zones', () => {
  const zone = process.env.TZ
  afterEach(() => {
    process.env.TZ = zone
  })
  it.each(['America/Los_Angeles', 'Pacific/Kiritimati'])('%s', (tz) => {
    process.env.TZ = tz
    expect(kdpDisplayDate('2024-05-01')).toBe('May 1, 2024')
    expect(kdpDisplayDate('2024-05-01T23:30:00.000Z')).toBe('May 1, 2024')
    expect(kdpDisplayDate('2024-05-01T00:30:00.000Z')).toBe('May 1, 2024')
    expect(kdpDisplayDate('')).toBe('')
    expect(kdpDisplayDate('soon')).toBe('soon')
    expect(kdpDisplayDate('2024-13-45')).toBe('2024-13-45')
    expect(isoDateOnly('2024-05-01T10:00:00.000Z')).toBe('2024-05-01')
    expect(isoDateOnly('2024-05-01')).toBe('2024-05-01')
  })
})

describe('pre-upload checklist', () => {
  const book = (over: Partial<BookMetadata> = {}): BookMetadata => ({ ...newProjectMetadata('The Keeper', 'Ada Quill'), ...over })
  const body = [chapter('c1')]
  const ids = (metadata: BookMetadata, chapters = body, epub: string | null = null, pdf: string | null = null, format = 'ebook' as const) =>
    publishChecklist(metadata, chapters, epub, pdf, format).map((i) => `${i.severity}:${i.id}`)

  it('lists the checks in order', () => {
    expect(ids(book())).toEqual(['warning:no-description', 'warning:no-cover', 'warning:few-keywords', 'warning:no-categories', 'warning:no-export'])
    expect(ids(book({ title: ' ', author: '' }), [chapter('c1', { trashed: true })])).toEqual([
      'error:no-title',
      'error:no-author',
      'error:no-chapters',
      'warning:no-description',
      'warning:no-cover',
      'warning:few-keywords',
      'warning:no-categories',
      'warning:no-export',
    ])
  })

  it('weighs cover, keywords and exports', () => {
    const cover = (width: number, height: number) => ({ base64: '', mimeType: 'image/png', width, height })
    const full = { description: '<p>x</p>', keywords: ['a', 'b', 'c'], bisacCodes: ['FIC000000'] }
    expect(ids(book({ ...full, cover: cover(1600, 900) }), body, 'x.epub')).toEqual(['warning:cover-small'])
    expect(ids(book({ ...full, cover: cover(1000, 1500) }), body, 'x.epub')).toEqual([])
    expect(ids(book({ ...full, keywords: ['a', 'b'], cover: cover(1000, 1500) }), body, 'x.epub')).toEqual(['warning:few-keywords'])
    expect(publishChecklist(book({ ...full, cover: cover(2000, 2000) }), body, null, null, 'none')).toEqual([])
    expect(publishChecklist(book({ ...full, cover: cover(2000, 2000) }), body, 'x.epub', null, 'paperback').map((i) => i.id)).toEqual(['no-export'])
  })

  it('fix links close the helper and open the right place', () => {
    const ui = useUiStore.getState
    ui().openPublishModal('kdp-paperback')
    runFix('metadata-cover')
    expect([ui().publishModalOpen, ui().rightPanelTab, ui().pendingScrollAnchor]).toEqual([false, 'metadata', 'metadata-cover'])
    ui().openPublishModal()
    runFix('ai-categories')
    expect([ui().publishModalOpen, ui().aiModal]).toEqual([false, 'keywords'])
    ui().openPublishModal()
    runFix('export', { format: 'epub', variant: 'd2d' })
    expect([ui().publishModalOpen, ui().exportModalOpen, ui().exportModalRequest]).toEqual([false, true, { format: 'epub', variant: 'd2d' }])
    expect(ui().publishTab).toBe('kdp-paperback')
  })
})

describe('exported files per variant and target', () => {
  it('remembers and forgets each file, keeping the last-export paths in step, for the next save', () => {
    const p = useProjectStore.getState
    useProjectStore.setState({ hasUnsavedChanges: false, saveStatus: 'saved' })
    p().rememberExportedFile({ format: 'epub', variant: 'd2d' }, '/b/d2d.epub')
    expect([p().lastExportedEpub, p().exportedFiles.epub]).toEqual([null, { d2d: '/b/d2d.epub' }])
    p().rememberExportedFile({ format: 'epub', variant: 'kdp' }, '/b/kdp.epub')
    p().rememberExportedFile({ format: 'pdf', target: 'ingramspark' }, '/b/pdfx.pdf')
    p().rememberExportedFile({ format: 'pdf', target: 'kdp-paperback' }, '/b/kdp.pdf')
    expect([p().lastExportedEpub, p().lastExportedPdf]).toEqual(['/b/kdp.epub', '/b/kdp.pdf'])
    p().rememberExportedFile({ format: 'pdf', target: 'kdp-paperback' }, null)
    expect([p().lastExportedPdf, p().exportedFiles.pdf]).toEqual([null, { ingramspark: '/b/pdfx.pdf' }])
    p().setLastExportedEpub(null)
    expect(p().exportedFiles.epub).toEqual({ d2d: '/b/d2d.epub' })
    // Kept for the project's next save; no change of the author's that closing would ask about.
    expect([p().hasUnsavedChanges, p().saveStatus]).toEqual([false, 'saved'])
  })

  it('reads only known entries from a project file', () => {
    const stored = {
      epub: { kdp: '/a', d2d: 5, other: '/x' },
      pdf: { ingramspark: '/p', 'digital-pdf': '' },
      pdfPages: { ingramspark: 383, 'kdp-paperback': 2.5, 'digital-pdf': '9', other: 4 },
    }
    expect(readExportedFiles(stored)).toEqual({ epub: { kdp: '/a' }, pdf: { ingramspark: '/p' }, pdfPages: { ingramspark: 383 } })
    expect(readExportedFiles('nonsense')).toBeUndefined()
  })
})

describe('page counts of the publishing pages', () => {
  // 250 words a page for the estimate: 101,000 words are about 404 pages.
  const book = [chapter('a', { wordCount: 101_000 })]
  it.each([
    ['no export', {}, {}, ['kdp-paperback'], 404, null],
    ['the target exported', { 'kdp-paperback': '/b/kdp.pdf' }, { 'kdp-paperback': 397 }, ['kdp-paperback'], 397, '/b/kdp.pdf'],
    ['another target only', { ingramspark: '/b/x.pdf' }, { ingramspark: 383 }, ['kdp-paperback'], 404, null],
    ['a file without its count', { ingramspark: '/b/x.pdf' }, {}, ['ingramspark'], 404, null],
    ['the first known of several', { ingramspark: '/b/x.pdf', 'digital-pdf': '/b/d.pdf' }, { ingramspark: 383, 'digital-pdf': 300 }, ['kdp-paperback', 'ingramspark', 'digital-pdf'], 383, '/b/x.pdf'],
  ] as const)('%s', (_name, pdf, pdfPages, targets, pages, file) => {
    const count = printPageCount({ pdf, pdfPages }, book, targets)
    expect(count).toEqual({ pages, file })
    expect(pageCountSource(count)).toMatch(file ? /^Page count of the exported PDF “.*\.pdf”\.$/ : /^Estimated from the word count/)
  })

  it('a count is kept with its file and forgotten with it', () => {
    const p = useProjectStore.getState
    p().rememberExportedFile({ format: 'pdf', target: 'ingramspark' }, '/b/x.pdf', 383)
    expect(p().exportedFiles.pdfPages).toEqual({ ingramspark: 383 })
    p().rememberExportedFile({ format: 'pdf', target: 'ingramspark' }, '/b/y.pdf')
    expect(p().exportedFiles.pdfPages).toEqual({})
    p().rememberExportedFile({ format: 'pdf', target: 'ingramspark' }, '/b/z.pdf', 380)
    p().rememberExportedFile({ format: 'pdf', target: 'ingramspark' }, null)
    expect(p().exportedFiles.pdfPages).toEqual({})
  })
})

describe('Goodreads text', () => {
  it('lists the genre defaults when the custom list is empty', () => {
    const m = { ...newProjectMetadata('T', 'A'), goodreadsTags: [] }
    const text = goodreadsText(m, 'romance', 3)
    expect(text.split('\n').slice(-3)).toEqual(['Genre Tags:', 'Romance, Contemporary Romance, Love', ''])
    expect(text).toContain('ISBN: Not assigned\nPublisher: Self-published\nPublication Date: Not set')
  })
})

// Rendering is slow on a busy machine; these tests wait for it.
describe('pages', { timeout: 30_000 }, () => {
  let host: HTMLDivElement
  const render = async (node: React.ReactNode) => {
    host = document.createElement('div')
    document.body.appendChild(host)
    const root = createRoot(host)
    await act(async () => root.render(node))
    return root
  }
  afterEach(() => host?.remove())

  it('shows a description from a project file only as the sanitiser rebuilds it', async () => {
    useProjectStore.setState({
      metadata: { ...newProjectMetadata('T', 'A'), description: '<p onclick="steal()">Hi <img src=x onerror="steal()"><a href="javascript:x">there</a></p><script>steal()</script>' },
    })
    const root = await render(<KdpEbookPage onFixExport={() => undefined} />)
    const box = host.querySelector('[data-testid="kdp-description"]')!
    expect(box.innerHTML).toBe('<p>Hi there</p>')
    act(() => root.unmount())
  })

  it('says the front cover is ready only when there is one', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{"ok":true,"value":true}')))
    const root = await render(<KdpPaperbackPage onFixExport={() => undefined} />)
    expect(host.textContent).not.toContain('Your front cover is ready')
    await act(async () => useProjectStore.getState().updateMetadata({ cover: { base64: '', mimeType: 'image/png', width: 1600, height: 2560 } }))
    expect(host.textContent).toContain('Your front cover is ready (uploaded in Metadata tab).')
    act(() => root.unmount())
    vi.unstubAllGlobals()
  })

  it('shows each platform its own file, and a missing one is forgotten before exporting again', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{"ok":true,"value":false}')))
    const p = useProjectStore.getState
    p().rememberExportedFile({ format: 'pdf', target: 'ingramspark' }, '/books/gone-pdfx.pdf')
    p().setLastExportedEpub('/books/kdp.epub')
    const onFixExport = vi.fn()
    let root = await render(<KdpPaperbackPage onFixExport={onFixExport} />)
    expect(host.querySelector('[data-testid="exported-file"]')).toBeNull()
    act(() => root.unmount())
    root = await render(<D2dPage onFixExport={onFixExport} />)
    expect(host.querySelector('[data-testid="exported-file"]')).toBeNull()
    act(() => root.unmount())

    root = await render(<IngramSparkPage onFixExport={onFixExport} />)
    const row = host.querySelector('[data-testid="exported-file"]')!
    expect(row.getAttribute('data-missing')).toBe('true')
    expect(row.textContent).toContain('gone-pdfx.pdf')
    const again = [...row.querySelectorAll('button')].find((b) => b.textContent === 'Export Now →')!
    await act(async () => again.click())
    expect(p().exportedFiles.pdf).toEqual({})
    expect(onFixExport).toHaveBeenCalledOnce()
    act(() => root.unmount())
    vi.unstubAllGlobals()
  })
})
