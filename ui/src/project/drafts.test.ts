import { beforeEach, describe, expect, it, vi } from 'vitest'

const bridge = vi.hoisted(() => ({ invoke: vi.fn() }))
vi.mock('../bridge', () => bridge)

import { isNewerThanFile, keepDraftAsThePageGoes, recoverDrafts, startKeepingDrafts, draftPageId, DRAFT_DELAY_MS, DRAFT_MAX_WAIT_MS } from './drafts'
import type { LeftDraft } from './drafts'
import { resetUiStore, useUiStore } from '../stores/uiStore'
import { resetProjectStore, useProjectStore } from '../stores/projectStore'

const doc = (text: string) => JSON.stringify({ chapters: [{ id: 'c1', title: 'One', content: `<p>${text}</p>` }] })
const names = () => bridge.invoke.mock.calls.map((c) => c[0])
const told = () => useUiStore.getState().toast?.message ?? ''

const draft = (over: Partial<LeftDraft> = {}): LeftDraft => ({
  page: 'gone-1',
  path: '/b/Salt.bookproject',
  title: 'The Salt Road',
  savedAt: Date.UTC(2026, 11, 18, 4, 0, 2),
  baseStamp: 's1',
  earlierRun: true,
  fileStamp: 's1',
  fileModified: Date.UTC(2026, 11, 18, 3, 59, 0),
  ...over,
})

beforeEach(() => {
  bridge.invoke.mockReset()
  resetUiStore()
  resetProjectStore()
})

describe('which left typing is newer than its file', () => {
  it.each([
    ['made on the version on disk, after it', draft(), true],
    ['a project never saved', draft({ path: null, fileStamp: null, fileModified: null }), true],
    ['its file gone', draft({ fileStamp: null, fileModified: null }), true],
    ['made on a version another save replaced', draft({ fileStamp: 's2' }), false],
    ['older than the file, whatever its stamp says', draft({ fileModified: Date.UTC(2026, 11, 18, 4, 1, 0) }), false],
  ])('%s', (_name, d, newer) => {
    expect(isNewerThanFile(d)).toBe(newer)
  })
})

describe('typing left by pages that are gone', () => {
  const answer = (drafts: LeftDraft[], onDisk: string) =>
    bridge.invoke.mockImplementation(async (name: string) => {
      if (name === 'list_drafts') return drafts
      if (name === 'read_draft') return doc('TYPED')
      if (name === 'load_project') return onDisk
      if (name === 'keep_unsaved_copy') return '/b/Salt (unsaved changes 2026-12-18 04.00).bookproject'
      return null
    })

  it('offers typing newer than its file, with its time, and writes nothing', async () => {
    answer([draft()], doc('saved'))
    await recoverDrafts()
    expect(useUiStore.getState().draftOffers.map((d) => d.page)).toEqual(['gone-1'])
    expect(names()).toEqual(['list_drafts'])
  })

  it('keeps typing made on an older version as a copy, saying when it was made and where it went', async () => {
    answer([draft({ fileStamp: 's2', fileModified: Date.UTC(2026, 11, 18, 4, 5, 0) })], doc('other tab'))
    await recoverDrafts()
    expect(useUiStore.getState().draftOffers).toEqual([])
    expect(bridge.invoke).toHaveBeenCalledWith('keep_unsaved_copy', { path: '/b/Salt.bookproject', data: doc('TYPED') })
    expect(bridge.invoke).toHaveBeenCalledWith('discard_draft', { page: 'gone-1' })
    expect(told()).toMatch(/^Typing in “The Salt Road” from .+ was never saved/)
    expect(told()).toContain('earlier version of the file')
    expect(told()).toContain('“Salt (unsaved changes 2026-12-18 04.00).bookproject”')
    expect(told()).not.toMatch(/last changes/i)
  })

  it('lets go, silently, of typing the file already holds', async () => {
    answer([draft({ fileStamp: 's2' })], doc('TYPED'))
    await recoverDrafts()
    expect(names()).not.toContain('keep_unsaved_copy')
    expect(bridge.invoke).toHaveBeenCalledWith('discard_draft', { page: 'gone-1' })
    expect(told()).toBe('')
  })

  it('leaves alone the drafts of tabs open now', async () => {
    answer([draft({ earlierRun: false, page: 'live-tab' }), draft({ earlierRun: false, page: draftPageId() })], doc('saved'))
    await recoverDrafts()
    expect(useUiStore.getState().draftOffers).toEqual([])
    expect(names()).toEqual(['list_drafts'])
  })
})

describe('keeping the typing', () => {
  const withTimers = async (body: () => Promise<void>) => {
    vi.useFakeTimers()
    bridge.invoke.mockResolvedValue(null)
    const stop = startKeepingDrafts()
    try {
      useProjectStore.setState({ filePath: '/b/Salt.bookproject', fileStamp: 's1' })
      await body()
    } finally {
      stop()
      vi.useRealTimers()
    }
  }

  it('sends the unsaved project a moment after a change, and lets it go as soon as it is saved', () =>
    withTimers(async () => {
      useProjectStore.getState().updateMetadata({ title: 'The Salt Road' })
      expect(names()).toEqual([])
      await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      const [name, args] = bridge.invoke.mock.calls[0]
      expect(name).toBe('keep_draft')
      expect(args).toMatchObject({ page: draftPageId(), path: '/b/Salt.bookproject', title: 'The Salt Road', baseStamp: 's1' })
      expect(JSON.parse(args.data).metadata.title).toBe('The Salt Road')

      useProjectStore.getState().markSaved('/b/Salt.bookproject', useProjectStore.getState().revision, 's2')
      await vi.advanceTimersByTimeAsync(0)
      expect(bridge.invoke).toHaveBeenLastCalledWith('discard_draft', { page: draftPageId() })
    }))

  it('keeps typing that never pauses at least every few seconds', () =>
    withTimers(async () => {
      for (let t = 0; t < DRAFT_MAX_WAIT_MS + DRAFT_DELAY_MS; t += DRAFT_DELAY_MS / 5) {
        useProjectStore.getState().updateMetadata({ title: `The Salt Road ${t}` })
        await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS / 5)
      }
      expect(names()).toContain('keep_draft')
    }))

  it('a page that goes after a save leaves no draft behind, one that goes unsaved leaves its typing', () =>
    withTimers(async () => {
      useProjectStore.getState().updateMetadata({ title: 'The Salt Road' })
      await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      useProjectStore.getState().updateMetadata({ title: 'The Salt Road, again' })
      keepDraftAsThePageGoes()
      expect(bridge.invoke).toHaveBeenLastCalledWith('keep_draft', expect.objectContaining({ title: 'The Salt Road, again' }), {
        outliveThePage: true,
      })
      useProjectStore.getState().markSaved('/b/Salt.bookproject', useProjectStore.getState().revision, 's2')
      keepDraftAsThePageGoes()
      await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      expect(bridge.invoke).toHaveBeenLastCalledWith('discard_draft', { page: draftPageId() })
    }))
})
