import { afterEach, describe, expect, it, vi } from 'vitest'
import { resetProjectStore, useProjectStore } from '../stores/projectStore'
import type { DetectedChapter } from './detect'
import { startImportRun } from './importRun'
import {
  doneLine,
  importProgressLabel,
  makeRows,
  mergeUp,
  moveRow,
  renameRow,
  reviewSummary,
  setAllTypes,
  setRowType,
  titleFromFileName,
} from './review'

const piece = (title: string, type: DetectedChapter['type'] = 'body', words = 10): DetectedChapter => ({
  title, type, html: `<p>${title}</p>`, words, confidence: 0.98, source: 'heading',
})
const titles = (rows: { title: string }[]) => rows.map((r) => r.title)

describe('import review operations', () => {
  it('names the project from the file', () => {
    expect(titleFromFileName('my_novel--final draft.docx')).toBe('my novel final draft')
    expect(titleFromFileName('_.docx')).toBe('Untitled Manuscript')
    expect(titleFromFileName('book')).toBe('book')
  })

  it('labels the progress stages', () => {
    expect(importProgressLabel(0)).toBe('Reading document structure…')
    expect(importProgressLabel(14)).toBe('Reading document structure…')
    expect(importProgressLabel(90)).toBe('Analyzing formatting…')
    expect(importProgressLabel(100)).toBe('Import complete')
  })

  it('retypes, renames, merges and reorders rows', () => {
    const rows = makeRows([piece('A'), piece('B'), piece('C'), piece('D'), piece('E')], 1700)
    expect(rows[2].uid).toBe('rev-1700-2')
    expect(setAllTypes(rows, 'front').every((r) => r.type === 'front')).toBe(true)
    expect(renameRow(rows, rows[0].uid, '  ')[0].title).toBe('A')
    expect(renameRow(rows, rows[0].uid, ' New ')[0].title).toBe('New')

    const merged = mergeUp(rows, rows[1].uid)
    expect(titles(merged)).toEqual(['A', 'C', 'D', 'E'])
    expect(merged[0]).toMatchObject({ html: '<p>A</p><p>B</p>', words: 20, uid: rows[0].uid, confidence: 0.98 })
    expect(mergeUp(rows, rows[0].uid)).toEqual(rows)

    // The first body row turned front merges into the front row before it.
    const mixed = makeRows([piece('F', 'front'), piece('B1'), piece('B2')], 1)
    const retyped = setRowType(mixed, mixed[1].uid, 'front')
    expect(titles(mergeUp(retyped, mixed[1].uid))).toEqual(['F', 'B2'])

    expect(titles(moveRow(rows, rows[4].uid, rows[1].uid))).toEqual(['A', 'E', 'B', 'C', 'D'])
    expect(titles(moveRow(rows, rows[0].uid, rows[3].uid))).toEqual(['B', 'C', 'D', 'A', 'E'])
    expect(titles(moveRow(mixed, mixed[1].uid, mixed[0].uid))).toEqual(['F', 'B1', 'B2'])
  })

  it('summarises the rows', () => {
    const rows = makeRows([piece('F', 'front', 1000), piece('B'), piece('K', 'back', 5)])
    expect(reviewSummary(rows)).toBe(`3 sections detected · 1 front matter · 1 chapter · 1 back matter · ${(1015).toLocaleString()} words total`)
    expect(doneLine(1)).toBe('1 chapter imported · Setting up book structure…')
    expect(doneLine(3)).toBe('3 chapters imported · Setting up book structure…')
  })
})

describe('import run', () => {
  afterEach(() => {
    vi.useRealTimers()
    resetProjectStore()
  })

  const file = new Blob(['x'])

  it('climbs in steps of 2 every 40 ms, waits at 90 for the conversion, then hands the result over', async () => {
    vi.useFakeTimers()
    let release: (converted: { html: string; title: string; author: string }) => void = () => undefined
    const seen: number[] = []
    const finished = vi.fn()
    startImportRun(file, { progress: (v) => seen.push(v), finished, failed: vi.fn() }, {
      convert: () => new Promise((resolve) => (release = resolve)),
      detect: () => ({ chapters: [piece('One')], title: '', subtitle: 'A Novel', author: '' }),
    })
    await vi.advanceTimersByTimeAsync(40 * 60)
    expect(seen.at(-1)).toBe(90)
    expect(finished).not.toHaveBeenCalled()
    release({ html: '<h1>One</h1>', title: 'The Book', author: 'A. Writer' })
    await vi.advanceTimersByTimeAsync(40 * 4)
    expect(seen.at(-1)).toBe(98)
    await vi.advanceTimersByTimeAsync(40)
    expect(seen.at(-1)).toBe(100)
    expect(finished).toHaveBeenCalledWith([piece('One')], { title: 'The Book', subtitle: 'A Novel', author: 'A. Writer' })
    expect(seen.slice(0, 4)).toEqual([0, 2, 4, 6])
  })

  it('stops at a failure and leaves the open project as it was', async () => {
    vi.useFakeTimers()
    const before = useProjectStore.getState().chapters
    const failed = vi.fn()
    const finished = vi.fn()
    startImportRun(file, { progress: () => undefined, finished, failed }, {
      convert: () => Promise.reject(new Error('corrupt')),
      detect: () => ({ chapters: [], title: '', subtitle: '', author: '' }),
    })
    await vi.advanceTimersByTimeAsync(40 * 100)
    expect(failed).toHaveBeenCalledTimes(1)
    expect(finished).not.toHaveBeenCalled()
    expect(useProjectStore.getState().chapters).toBe(before)
    expect(useProjectStore.getState().hasUnsavedChanges).toBe(false)
  })

  it('drops the result of an abandoned run and stops its conversion', async () => {
    vi.useFakeTimers()
    const finished = vi.fn()
    let signal: AbortSignal | null = null
    const stop = startImportRun(file, { progress: () => undefined, finished, failed: vi.fn() }, {
      convert: async (_f, s) => {
        signal = s
        return { html: '<p>x</p>', title: '', author: '' }
      },
      detect: () => ({ chapters: [piece('x')], title: '', subtitle: '', author: '' }),
    })
    await vi.advanceTimersByTimeAsync(200)
    expect(signal!.aborted).toBe(false)
    stop()
    expect(signal!.aborted).toBe(true)
    await vi.advanceTimersByTimeAsync(40 * 100)
    expect(finished).not.toHaveBeenCalled()
  })
})
