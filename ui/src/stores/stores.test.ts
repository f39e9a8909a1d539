import { beforeEach, describe, expect, it } from 'vitest'
import {
  activeChapterOf,
  chapterNumberOf,
  liveChaptersOf,
  resetProjectStore,
  totalWordsOf,
  useProjectStore,
} from './projectStore'
import { useThemeStore } from './themeStore'
import { resetUiStore, useUiStore } from './uiStore'
import { chapter } from '../testing/fixtures'
import { shownChapterTitle } from '../model/chapters'
import type { ChapterRecord, GuideSection } from '../model/types'
import { sectionsOfGenre } from '../guide/guideData'

const store = () => useProjectStore.getState()
const ids = () => store().chapters.map((c) => c.id)

function install(chapters: ChapterRecord[], activeChapterId = chapters[0]?.id ?? '') {
  useProjectStore.setState({ chapters, activeChapterId, saveStatus: 'saved', hasUnsavedChanges: false })
}

const front = (id: string, over: Partial<ChapterRecord> = {}) => chapter(id, { type: 'front', ...over })
const back = (id: string, over: Partial<ChapterRecord> = {}) => chapter(id, { type: 'back', ...over })

beforeEach(() => {
  resetProjectStore()
  resetUiStore()
  useThemeStore.setState({ activeThemeId: 'classic' })
})

describe('project store: start state', () => {
  it('holds the sample book, unsaved flag off, no file', () => {
    expect(ids()).toEqual(['fm-title', 'fm-copy', 'ch-1', 'ch-2', 'ch-3'])
    expect(store().activeChapterId).toBe('ch-1')
    expect(store().saveStatus).toBe('idle')
    expect(store().filePath).toBeNull()
    expect(store().hasUnsavedChanges).toBe(false)
  })
})

describe('project store: the change rule', () => {
  it.each<[string, () => void]>([
    ['updateChapterTitle on a missing id', () => store().updateChapterTitle('nope', 'x')],
    ['updateChapterContent', () => store().updateChapterContent('ch-1', '<p>a b</p>')],
    ['emptyTrash with an empty trash', () => store().emptyTrash()],
    ['updateMetadata', () => store().updateMetadata({ title: 'T' })],
    ['setTheme with the active id', () => useThemeStore.getState().setTheme('classic')],
  ])('%s marks the project unsaved', (_n, act) => {
    useProjectStore.setState({ saveStatus: 'saving', hasUnsavedChanges: false })
    const before = store().revision
    act()
    expect(store().saveStatus).toBe('editing')
    expect(store().hasUnsavedChanges).toBe(true)
    expect(store().revision).toBe(before + 1)
  })

  it.each<[string, () => void]>([
    ['trash a missing id', () => store().trashChapter('nope')],
    ['restore a live chapter', () => store().restoreChapter('ch-1')],
    ['reorder onto itself', () => store().reorderChapters('ch-1', 'ch-1')],
    ['reorder a missing id', () => store().reorderChapters('nope', 'ch-1')],
    ['setTheme with an unknown id', () => useThemeStore.getState().setTheme('gothic')],
    ['setActiveChapter', () => store().setActiveChapter('ch-2')],
    // The identifier an EPUB export keeps is no change of the book.
    ['setEpubIdentifier', () => store().setEpubIdentifier('urn:uuid:1')],
  ])('%s leaves the save state alone', (_n, act) => {
    useProjectStore.setState({ saveStatus: 'saved', hasUnsavedChanges: false })
    const chapters = store().chapters
    act()
    expect(store().saveStatus).toBe('saved')
    expect(store().hasUnsavedChanges).toBe(false)
    expect(store().chapters).toBe(chapters)
  })

  it('updates content, word count and modification time, reusing other records', () => {
    const before = store().chapters
    store().updateChapterContent('ch-2', '<p>three little words</p>')
    const after = store().chapters
    const c = after.find((x) => x.id === 'ch-2')!
    expect(c.wordCount).toBe(3)
    expect(c.modified).not.toBe(before.find((x) => x.id === 'ch-2')!.modified)
    expect(after.find((x) => x.id === 'ch-1')).toBe(before.find((x) => x.id === 'ch-1'))
  })

  it('merges chapter settings', () => {
    store().updateChapterSettings('ch-1', { dropCap: false })
    expect(activeChapterOf(store())!.settings).toMatchObject({ dropCap: false, showChapterNumber: true })
  })
})

describe('project store: chapter order', () => {
  it.each([
    ['body onto a front row lands first of body', ['f1', 'f2', 'b1', 'b2', 'b3', 'k1'], 'b3', 'f1', ['f1', 'f2', 'b3', 'b1', 'b2', 'k1']],
    ['body onto a back row lands last of body', ['f1', 'b1', 'b2', 'k1'], 'b1', 'k1', ['f1', 'b2', 'b1', 'k1']],
    ['front onto a body row lands last of front', ['f1', 'f2', 'b1', 'b2'], 'f1', 'b2', ['f2', 'f1', 'b1', 'b2']],
    ['moved down lands after the target', ['b1', 'b2', 'b3'], 'b1', 'b2', ['b2', 'b1', 'b3']],
    ['moved up lands before the target', ['b1', 'b2', 'b3'], 'b3', 'b2', ['b1', 'b3', 'b2']],
  ])('reorder: %s', (_n, order, moved, target, expected) => {
    install(order.map((id) => (id[0] === 'f' ? front(id) : id[0] === 'k' ? back(id) : chapter(id))))
    store().reorderChapters(moved, target)
    expect(ids()).toEqual(expected)
    expect(store().hasUnsavedChanges).toBe(true)
  })

  it.each([
    ['body to front goes last of front', 'b2', 'front', ['f1', 'b2', 'b1', 'b3', 'k1']],
    ['body to back goes first of back', 'b2', 'back', ['f1', 'b1', 'b3', 'b2', 'k1']],
  ])('setChapterType: %s', (_n, id, type, expected) => {
    install([front('f1'), chapter('b1'), chapter('b2'), chapter('b3'), back('k1')])
    store().setChapterType(id, type as 'front' | 'back')
    expect(ids()).toEqual(expected)
  })

  it('adds body chapters after the last live body chapter, numbered by live ones, with unique ids', () => {
    install([front('f1'), chapter('b1'), chapter('b2'), chapter('b3'), chapter('bt', { trashed: true }), back('k1')])
    store().addBodyChapter()
    store().addBodyChapter()
    const list = store().chapters
    expect([list[4].title, list[5].title]).toEqual(['', ''])
    expect([chapterNumberOf(store(), list[4].id), chapterNumberOf(store(), list[5].id)]).toEqual([4, 5])
    expect(list[6].id).toBe('k1')
    expect(new Set(list.map((c) => c.id)).size).toBe(list.length)
    expect(store().activeChapterId).toBe(list[5].id)
    expect(list[5]).toMatchObject({ content: '<p></p>', wordCount: 0, status: 'draft', templateId: null })
  })

  it('adds the first body chapter before the back matter', () => {
    install([front('f1'), back('k1'), chapter('bt', { trashed: true })])
    store().addBodyChapter()
    expect(store().chapters.map((c) => c.id)).toEqual(['f1', expect.stringMatching(/^ch-new-/), 'k1', 'bt'])
  })

  // Added, an earlier one trashed, added again: each new chapter is shown by the number it has
  // now, never by the one it had when it was added, and an author's title stays.
  it('gives an added chapter no title of its own, so it is known by its number as that changes', () => {
    install([chapter('b1'), chapter('b2', { title: 'The Harbour' })])
    store().addBodyChapter()
    const first = store().activeChapterId
    store().trashChapter('b1')
    store().addBodyChapter()
    const second = store().activeChapterId
    const shown = (id: string) => shownChapterTitle(store().chapters.find((c) => c.id === id)!, chapterNumberOf(store(), id))
    expect([shown('b2'), shown(first), shown(second)]).toEqual(['The Harbour', 'Chapter 2', 'Chapter 3'])
  })
})

describe('project store: trash', () => {
  it.each([
    ['picks the live chapter before it', ['f1', 'b1', 'b2'], 'b2', 'b1'],
    ['else the live chapter after it', ['b1', 'b2'], 'b1', 'b2'],
    ['the only live chapter stays active', ['b1'], 'b1', 'b1'],
  ])('trashing the active chapter %s', (_n, order, trashed, active) => {
    install(order.map((id) => (id[0] === 'f' ? front(id) : chapter(id))), trashed)
    store().trashChapter(trashed)
    expect(store().activeChapterId).toBe(active)
    const t = store().chapters.at(-1)!
    expect(t.id).toBe(trashed)
    expect(t.trashed).toBe(true)
    expect(t.trashedAt).not.toBeNull()
  })

  it('emptying the trash can leave the active id naming no chapter', () => {
    install([chapter('b1')], 'b1')
    store().trashChapter('b1')
    store().emptyTrash()
    expect(store().chapters).toEqual([])
    expect(activeChapterOf(store())).toBeUndefined()
  })

  it.each([
    ['after the last live chapter of its type', [front('f1'), chapter('b1'), back('k1'), chapter('t', { trashed: true })], ['f1', 'b1', 't', 'k1']],
    ['front without live front goes to the start', [chapter('b1'), front('t', { trashed: true })], ['t', 'b1']],
    ['body without live body goes before the back matter', [front('f1'), back('k1'), chapter('t', { trashed: true })], ['f1', 't', 'k1']],
    ['back without live back goes to the end', [chapter('b1'), back('t', { trashed: true }), chapter('u', { trashed: true })], ['b1', 't', 'u']],
  ])('restores %s', (_n, list, expected) => {
    install(list, 'b1')
    store().restoreChapter('t')
    expect(ids()).toEqual(expected)
    expect(store().chapters.find((c) => c.id === 't')).toMatchObject({ trashed: false, trashedAt: null })
  })
})

describe('project store: selectors', () => {
  it('counts as the views do', () => {
    const list = [front('f1', { wordCount: 5 }), chapter('b2', { wordCount: 7 }), chapter('b3'), chapter('b1', { trashed: true, wordCount: 100 })]
    install(list)
    expect(chapterNumberOf(store(), 'b2')).toBe(1)
    expect(chapterNumberOf(store(), 'b3')).toBe(2)
    expect(chapterNumberOf(store(), 'f1')).toBeNull()
    expect(chapterNumberOf(store(), 'b1')).toBeNull()
    expect(totalWordsOf(store())).toBe(12)
    expect(liveChaptersOf(store()).map((c) => c.id)).toEqual(['f1', 'b2', 'b3'])
  })
})

describe('project store: guide sections', () => {
  const sections: GuideSection[] = [
    { id: 'title', name: 'Title Page', type: 'front', templateId: 'title-page' },
    { id: 'toc', name: 'Table of Contents', type: 'front', templateId: 'toc' },
    { id: 'about', name: 'About the Author', type: 'back', templateId: null },
  ]

  it('adds only the missing sections in their places', () => {
    install([front('f1', { title: 'title page' }), chapter('b1'), chapter('t', { title: 'About the author', trashed: true })], 'b1')
    const added = store().createSectionsFromGuide('memoir', sections)
    expect(added).toBe(2)
    const list = store().chapters
    expect(list.map((c) => c.title)).toEqual(['title page', 'Table of Contents', 'b1', 'About the Author', 'About the author'])
    const toc = list[1]
    expect(toc.id).toMatch(/^guide-toc-\d+-\d{1,3}$/)
    expect(toc).toMatchObject({ content: '', templateId: 'toc' })
    expect(toc.settings).toMatchObject({ includeInToc: false, showChapterNumber: false, dropCap: false, startPage: 'recto' })
    expect(list[3]).toMatchObject({ content: '<p></p>', templateId: null })
    expect(list[3].settings.includeInToc).toBe(true)
    expect(store().projectSettings.genre).toBe('memoir')
    expect(store().activeChapterId).toBe('b1')
  })

  it('puts the title and copyright pages before imported front matter, and takes spelling variants for one section', () => {
    install([front('d', { title: 'Dedication' }), chapter('b1'), back('e', { title: 'Epilogue' }), back('a', { title: 'Acknowledgements' })], 'b1')
    const wanted = sectionsOfGenre('literary-fiction').filter((s) => s.status !== 'optional')
    expect(store().createSectionsFromGuide('literary-fiction', wanted)).toBe(4)
    expect(store().chapters.map((c) => c.title)).toEqual([
      'Title Page',
      'Copyright Page',
      'Dedication',
      'Table of Contents',
      'b1',
      'Epilogue',
      'Acknowledgements',
      'About the Author',
    ])
  })

  it('records only the genre when nothing is missing', () => {
    install([front('a', { title: 'Title Page' }), front('b', { title: 'table of contents' }), back('c', { title: 'About the Author' })])
    expect(store().createSectionsFromGuide('poetry', sections)).toBe(0)
    expect(store().projectSettings.genre).toBe('poetry')
    expect(store().hasUnsavedChanges).toBe(false)
  })

  it('replacing templates always marks unsaved and moves a removed active chapter', () => {
    install([front('guide-x', { title: 'Title Page' }), chapter('b1'), chapter('b2')], 'guide-x')
    const added = store().replaceGuideTemplates('romance', sections.slice(0, 1), ['guide-x'])
    expect(added).toBe(1)
    expect(store().activeChapterId).toBe('b1')
    install([front('a', { title: 'Title Page' }), chapter('b1')], 'b1')
    expect(store().replaceGuideTemplates('romance', sections.slice(0, 1), [])).toBe(0)
    expect(store().hasUnsavedChanges).toBe(true)
  })
})

describe('project store: whole-project replacements', () => {
  it('a new empty project has one chapter, no file, and is unsaved', () => {
    store().newEmptyProject()
    const s = store()
    expect(s.chapters.map((c) => [c.id, c.title, c.type])).toEqual([['ch-1', '', 'body']])
    expect(s.metadata.title).toBe('Untitled Book')
    expect('goodreadsTags' in s.metadata).toBe(false)
    expect(s.metadata.formats.paperback).toMatchObject({ trimSize: '6x9', interiorColor: 'bwWhite', isbn: '' })
    expect(s).toMatchObject({ filePath: null, hasUnsavedChanges: true, saveStatus: 'editing', activeChapterId: 'ch-1' })
  })

  it('an import re-sorts, names the book and never keeps duplicate ids', () => {
    store().importProject([back('x'), chapter('imported-1-5'), chapter('imported-1-5')], '', 'Ann')
    expect(store().metadata).toMatchObject({ title: 'Untitled Book', author: 'Ann' })
    expect(ids()).toEqual(['imported-1-5', 'imported-1-5-2', 'x'])
    expect(store().activeChapterId).toBe('imported-1-5')
  })

  it('markSaved clears the unsaved mark only when nothing changed since the save began', () => {
    store().updateMetadata({ title: 'A' })
    const revision = store().revision
    store().markSaved('/p.bookproject', revision)
    expect(store()).toMatchObject({ filePath: '/p.bookproject', hasUnsavedChanges: false, saveStatus: 'saved' })

    store().updateMetadata({ title: 'B' })
    const inFlight = store().revision
    store().updateChapterContent('ch-1', '<p>typed during the save</p>')
    store().markSaved('/p.bookproject', inFlight)
    expect(store()).toMatchObject({ filePath: '/p.bookproject', hasUnsavedChanges: true, saveStatus: 'editing' })
  })
})

describe('theme store', () => {
  it('changes only to a known theme', () => {
    useThemeStore.getState().setTheme('thriller')
    expect(useThemeStore.getState().activeThemeId).toBe('thriller')
    useThemeStore.getState().setTheme('Thriller')
    expect(useThemeStore.getState().activeThemeId).toBe('thriller')
  })
})

describe('UI store', () => {
  const ui = () => useUiStore.getState()

  it('gives every toast a new id, also for the same text', () => {
    ui().showToast('Hello')
    const first = ui().toast!.id
    ui().showToast('Hello')
    expect(ui().toast).toEqual({ id: first + 1, message: 'Hello' })
    ui().dismissToast()
    expect(ui().toast).toBeNull()
  })

  it.each([
    ['editor', 'editor'],
    ['assembly', 'editor'],
  ])('closeBookGuide on %s leaves %s', (screen, after) => {
    useUiStore.setState({ screen: screen as 'editor', bookGuideOpen: true })
    ui().closeBookGuide()
    expect(ui().screen).toBe(after)
    expect(ui().bookGuideOpen).toBe(false)
  })

  it('opens the publishing dialog on its current tab unless one is given', () => {
    ui().setPublishTab('d2d')
    ui().openPublishModal()
    expect(ui().publishTab).toBe('d2d')
    ui().openPublishModal('goodreads')
    expect(ui()).toMatchObject({ publishModalOpen: true, publishTab: 'goodreads' })
  })

  it('holds the unsaved-changes intent', () => {
    ui().requestUnsavedConfirm({ kind: 'navigate', screen: 'welcome' })
    expect(ui().unsavedIntent).toEqual({ kind: 'navigate', screen: 'welcome' })
    ui().dismissUnsavedModal()
    expect(ui().unsavedIntent).toBeNull()
  })
})
