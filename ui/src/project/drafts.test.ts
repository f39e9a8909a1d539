import { beforeEach, describe, expect, it, vi } from 'vitest'

const bridge = vi.hoisted(() => ({ invoke: vi.fn(), backEndAnswering: vi.fn(() => true) }))
vi.mock('../bridge', () => bridge)

import {
  handOverStoredTyping,
  isNewerThanFile,
  keptCopyMessage,
  offerText,
  keepDraftAsThePageGoes,
  recoverDrafts,
  startKeepingDrafts,
  DRAFT_DELAY_MS,
  DRAFT_MAX_WAIT_MS,
  DRAFT_BASE_CHANGED,
  DRAFT_PICTURE_MISSING,
  UNSEALED_TYPING_REFUSED,
  typingWaitsMessage,
} from './drafts'
import { readSealed, sealText, setPageKeyForTesting, storeSealed } from '../settings/sealedStorage'
import { rememberFileContent } from './fileContent'
import { draftPageId } from './pageId'
import { resetUiStore, useUiStore } from '../stores/uiStore'
import type { LeftDraft } from '../stores/uiStore'
import { resetProjectStore, useProjectStore } from '../stores/projectStore'
import { chapter } from '../testing/fixtures'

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
  bridge.backEndAnswering.mockReturnValue(true)
  localStorage.clear()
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

  it('names, in the offer, what the typing cannot give back', () => {
    const lacks = ['Chapter 3', 'a picture in the chapter “Two”']
    expect(offerText(draft({ lacks }))).toMatch(/It opens as a copy to save under a new name, without Chapter 3, a picture in the chapter “Two”\.$/)
    expect(keptCopyMessage(draft({ lacks }), '/b/Salt (unsaved changes).bookproject')).toContain(
      'in the same folder, without Chapter 3, a picture in the chapter “Two”:\n',
    )
    expect(offerText(draft({ lacks: [] }))).not.toMatch(/without/)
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
      useProjectStore.setState({ filePath: '/b/Salt.bookproject', fileStamp: 's1', fileHash: 'h1' })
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
      // The version the typing was made on, by its stamp and by its content.
      expect(args).toMatchObject({ page: draftPageId(), path: '/b/Salt.bookproject', title: 'The Salt Road', baseStamp: 's1', baseHash: 'h1' })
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

  // A book of photographs: the draft holds the chapter typed in and no picture the file holds;
  // a picture the file lacks goes once, apart, and again only when the store let it go.
  it('sends what changed since the file, naming the pictures the file holds', () =>
    withTimers(async () => {
      const inFile = `data:image/jpeg;base64,${'A'.repeat(40000)}`
      const added = `data:image/png;base64,${'B'.repeat(30000)}`
      const cover = { base64: 'C'.repeat(5000), mimeType: 'image/png', width: 600, height: 900 }
      const chapters = [chapter('c1', { content: `<p>Harbour.</p><img src="${inFile}">` }), chapter('c2', { content: '<p>Storm.</p>' })]
      useProjectStore.setState({ chapters })
      useProjectStore.getState().updateMetadata({ cover })
      useProjectStore.getState().markSaved('/b/Salt.bookproject', useProjectStore.getState().revision, 's1')
      rememberFileContent('/b/Salt.bookproject', useProjectStore.getState().chapters, cover, { 'images/ab12.jpg': inFile })

      const keeps = () => bridge.invoke.mock.calls.filter((c) => c[0] === 'keep_draft').map((c) => c[1])
      const type = async (text: string) => {
        useProjectStore.getState().updateChapterContent('c1', `<p>Harbour. ${text}</p><img src="${inFile}"><img src="${added}">`)
        await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      }
      await type('TYPED')
      const [first] = keeps()
      expect(first).toMatchObject({ changes: true, marker: expect.stringMatching(/^&folivra-draft-picture:/) })
      const data = JSON.parse(first.data)
      expect(data.chapterOrder).toEqual(['c1', 'c2'])
      expect(data.chapters.map((c: { id: string }) => c.id)).toEqual(['c1'])
      expect(data.chapters[0].content).toBe(
        `<p>Harbour. TYPED</p><img src="${first.marker}file/images/ab12.jpg"><img src="${first.marker}page/p1">`,
      )
      expect(data).toMatchObject({ coverFromFile: true })
      expect(data.metadata.cover).toBeUndefined()
      expect(first.data).not.toContain('base64')
      expect(JSON.parse(first.pictures)).toEqual({ p1: added })

      await type('MORE')
      expect(keeps()[1].pictures).toBeUndefined()
      expect(keeps()[1].data).toContain('page/p1')

      // The store lost the picture: it is sent again at once.
      bridge.invoke.mockImplementation(async (name: string, args: { pictures?: string }) => {
        if (name === 'keep_draft' && !args.pictures) throw DRAFT_PICTURE_MISSING
        return null
      })
      await type('AGAIN')
      expect(keeps().slice(2).map((k) => (k.pictures ? Object.values(JSON.parse(k.pictures)) : []))).toEqual([[], [added]])
      expect(useUiStore.getState().typingNotKept).toBeNull()
    }))

  it('sends the whole document when the version of the file it was made on could not be kept', () =>
    withTimers(async () => {
      const chapters = [chapter('c1', { content: '<p>Harbour.</p>' }), chapter('c2', { content: '<p>Storm.</p>' })]
      useProjectStore.setState({ chapters })
      useProjectStore.getState().markSaved('/b/Salt.bookproject', useProjectStore.getState().revision, 's1')
      rememberFileContent('/b/Salt.bookproject', useProjectStore.getState().chapters, undefined, {})
      bridge.invoke.mockImplementation(async (name: string, args: { changes?: boolean }) => {
        if (name === 'keep_draft' && args.changes) throw DRAFT_BASE_CHANGED
        return null
      })
      const keeps = () => bridge.invoke.mock.calls.filter((c) => c[0] === 'keep_draft').map((c) => c[1])
      for (const text of ['TYPED', 'MORE']) {
        useProjectStore.getState().updateChapterContent('c1', `<p>Harbour. ${text}</p>`)
        await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      }
      expect(keeps().map((k) => k.changes === true)).toEqual([true, false, false])
      expect(JSON.parse(keeps()[2].data).chapters.map((c: { id: string }) => c.id)).toEqual(['c1', 'c2'])
      expect(useUiStore.getState().typingNotKept).toBeNull()
    }))

  // The back end is gone: what is typed waits in the page's storage, and the next page of the
  // origin hands it over (as a page that is gone) before it looks for left typing.
  it('keeps typing the back end cannot take in the page, for the next page to hand over', () =>
    withTimers(async () => {
      bridge.backEndAnswering.mockReturnValue(false)
      bridge.invoke.mockRejectedValue('Bridge unreachable: Failed to fetch')
      useProjectStore.getState().updateMetadata({ title: 'The Salt Road, typed while it was gone' })
      await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      const key = `folivra_typing:${draftPageId()}`
      // Sealed: whatever listens on the port later reads neither the text nor the file's path.
      expect(localStorage.getItem(key)).not.toMatch(/Salt|typed while/)
      const stored = JSON.parse(readSealed(key) ?? 'null')
      expect(stored).toMatchObject({ page: draftPageId(), path: '/b/Salt.bookproject', baseStamp: 's1', typedAt: Date.now() })
      expect(JSON.parse(stored.data).metadata.title).toBe('The Salt Road, typed while it was gone')
      expect(useUiStore.getState().typingOnlyInPage).toBe(false)
      expect(useUiStore.getState().typingNotKept).toBeNull()

      // Another page of the origin, later: it hands the typing over and offers it.
      storeSealed('folivra_typing:gone-2', readSealed(key)!.replace(draftPageId(), 'gone-2'))
      localStorage.removeItem(key)
      bridge.backEndAnswering.mockReturnValue(true)
      bridge.invoke.mockReset()
      bridge.invoke.mockImplementation(async (name: string) =>
        name === 'list_drafts' ? [draft({ page: 'gone-2', earlierRun: false })] : null,
      )
      await vi.advanceTimersByTimeAsync(60_000)
      await handOverStoredTyping()
      // Dated by when it was typed, not by when it was handed over.
      expect(bridge.invoke).toHaveBeenCalledWith('keep_draft', expect.objectContaining({ page: 'gone-2', typedAt: stored.typedAt }))
      expect(localStorage.getItem('folivra_typing:gone-2')).toBeNull()
      await recoverDrafts()
      expect(useUiStore.getState().draftOffers.map((d) => d.page)).toEqual(['gone-2'])
    }))

  it('a page that goes keeps its typing in its storage too, and a saved one leaves none', () =>
    withTimers(async () => {
      useProjectStore.getState().updateMetadata({ title: 'The Salt Road' })
      keepDraftAsThePageGoes()
      expect(JSON.parse(readSealed(`folivra_typing:${draftPageId()}`) ?? '{}').title).toBe('The Salt Road')
      useProjectStore.getState().markSaved('/b/Salt.bookproject', useProjectStore.getState().revision, 's2')
      keepDraftAsThePageGoes()
      expect(localStorage.getItem(`folivra_typing:${draftPageId()}`)).toBeNull()
    }))

  it('tells the author while the back end does not keep the typing, until it does again', () =>
    withTimers(async () => {
      const full = 'Could not keep the typing: the drafts store is full (64 pages\' typing is kept there)'
      bridge.invoke.mockRejectedValue(full)
      useProjectStore.getState().updateMetadata({ title: 'The Salt Road' })
      await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      expect(useUiStore.getState().typingNotKept).toBe(full)

      bridge.invoke.mockRejectedValue('Bridge unreachable: Failed to fetch')
      useProjectStore.getState().updateMetadata({ title: 'The Salt Road, 2' })
      await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      expect(useUiStore.getState().typingNotKept).toBe(full)

      bridge.invoke.mockResolvedValue(null)
      useProjectStore.getState().updateMetadata({ title: 'The Salt Road, 3' })
      await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      expect(useUiStore.getState().typingNotKept).toBeNull()
    }))
})

// The page's storage is open to any program that listens on the page's port once the run has
// gone: typing there is taken only when it opens with this user's key.
describe('typing found in the page\'s storage', () => {
  const planted = JSON.stringify({ page: 'gone-9', path: '/b/Salt.bookproject', title: 'The Salt Road', baseStamp: 'x', data: doc('PLANTED') })
  it.each([
    ['in the clear', () => planted],
    ['sealed for another name', () => sealText('folivra_typing:gone-8', planted)!],
    ['sealed with another key', () => {
      setPageKeyForTesting(new Uint8Array(32).fill(1))
      const other = sealText('folivra_typing:gone-9', planted)!
      setPageKeyForTesting(undefined)
      return other
    }],
    ['damaged', () => sealText('folivra_typing:gone-9', planted)!.replace(/.{6}$/, 'AAAAAA')],
  ])('is refused with a word, never kept, when it is %s', async (_case, item) => {
    localStorage.setItem('folivra_typing:gone-9', item())
    storeSealed('folivra_typing:gone-2', JSON.stringify({ page: 'gone-2', title: 'Kept', data: doc('REAL') }))
    await handOverStoredTyping()
    expect(bridge.invoke.mock.calls.filter((c) => c[0] === 'keep_draft').map((c) => c[1].page)).toEqual(['gone-2'])
    expect(told()).toBe(UNSEALED_TYPING_REFUSED)
    expect(localStorage.getItem('folivra_typing:gone-9')).toBeNull()
    expect(localStorage.getItem('folivra_typing:gone-2')).toBeNull()
  })

  // Held: the port could not be had. Unanswered: the browser reached, on a connection it kept,
  // a page of another program where the hand-over page should be.
  it('says where typing waits that another program\'s address holds, or that does not answer as asked', async () => {
    const metas = [
      ['folivra-typing-held', 'http://127.0.0.1:47815'],
      ['folivra-typing-handover', 'http://127.0.0.1:47816/typing-handover'],
    ].map(([name, content]) => {
      const meta = document.createElement('meta')
      meta.name = name
      meta.content = content
      return document.head.appendChild(meta)
    })
    vi.useFakeTimers()
    try {
      const done = handOverStoredTyping()
      await vi.advanceTimersByTimeAsync(15_000)
      await done
      expect(told()).toBe(typingWaitsMessage(['http://127.0.0.1:47815', 'http://127.0.0.1:47816']))
      expect(told()).toContain('http://127.0.0.1:47815, http://127.0.0.1:47816: another program uses those addresses now')
    } finally {
      vi.useRealTimers()
      for (const meta of metas) meta.remove()
    }
  })

  it('is neither written nor read by a page without the key, which says the typing is not kept', async () => {
    bridge.backEndAnswering.mockReturnValue(false)
    bridge.invoke.mockRejectedValue('Bridge unreachable: Failed to fetch')
    const sealed = sealText('folivra_typing:gone-2', JSON.stringify({ page: 'gone-2', title: 'Kept', data: doc('REAL') }))!
    localStorage.setItem('folivra_typing:gone-2', sealed)
    setPageKeyForTesting(null)
    vi.useFakeTimers()
    const stop = startKeepingDrafts()
    try {
      useProjectStore.setState({ filePath: '/b/Salt.bookproject', fileStamp: 's1' })
      useProjectStore.getState().updateMetadata({ title: 'The Salt Road' })
      await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS)
      expect(useUiStore.getState().typingOnlyInPage).toBe(true)
      expect(localStorage.getItem(`folivra_typing:${draftPageId()}`)).toBeNull()
      await handOverStoredTyping()
      expect(localStorage.getItem('folivra_typing:gone-2')).toBe(sealed)
    } finally {
      stop()
      vi.useRealTimers()
      setPageKeyForTesting(undefined)
    }
  })
})
