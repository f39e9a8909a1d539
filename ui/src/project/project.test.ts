import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const bridge = vi.hoisted(() => ({
  invoke: vi.fn(),
  dialogs: { save: vi.fn(), open: vi.fn(), ask: vi.fn() },
}))
vi.mock('../bridge', () => bridge)

import { readSealed, storeSealed } from '../settings/sealedStorage'

import {
  compareVersions,
  defaultProjectFileName,
  isSaveInProgress,
  joinDefaultPath,
  loadProjectFile,
  normalizeFormats,
  openDraft,
  openProjectDialog,
  saveCurrentProject,
  CHANGED_ELSEWHERE,
} from './projectFiles'
import { readRecentProjects, relativeAgeLabel, rememberRecentProject, removeRecentProject, RECENT_PROJECTS_KEY, writeRecentProjects } from './recentProjects'
import { ensureEpubIdentifier } from '../export/payloads'
import { formatByteSize, restoreProjectBackup, snapshotAgeLabel } from './history'
import { resetProjectStore, useProjectStore } from '../stores/projectStore'
import { useThemeStore } from '../stores/themeStore'
import { resetUiStore, useUiStore } from '../stores/uiStore'

const project = () => useProjectStore.getState()
const toastText = () => useUiStore.getState().toast?.message

// Commands answered by name; each handler may return a value or a promise.
function backend(handlers: Record<string, (args: Record<string, unknown>) => unknown>) {
  bridge.invoke.mockImplementation(async (name: string, args: Record<string, unknown> = {}) => {
    const h = handlers[name]
    if (!h) throw `Command ${name} not found`
    return h(args)
  })
}

beforeEach(() => {
  resetProjectStore()
  resetUiStore()
  useThemeStore.setState({ activeThemeId: 'classic' })
  localStorage.clear()
  bridge.invoke.mockReset()
  bridge.dialogs.save.mockReset()
  bridge.dialogs.open.mockReset()
})

afterEach(() => {
  vi.useRealTimers()
})

describe('first save: proposed file', () => {
  it.each([
    ['!!!', 'Untitled.bookproject'],
    ['  Café Society: Vol 2 ', 'Caf Society Vol 2.bookproject'],
    ['The Salt Road', 'The Salt Road.bookproject'],
  ])('title %j proposes %j', (title, name) => {
    expect(defaultProjectFileName(title)).toBe(name)
  })

  it.each([
    ['C:\\Users\\me\\Documents\\Folivra', 'C:\\Users\\me\\Documents\\Folivra\\A.bookproject'],
    ['/home/me/Documents/Folivra', '/home/me/Documents/Folivra/A.bookproject'],
    [null, 'A.bookproject'],
  ])('folder %j', (folder, path) => {
    expect(joinDefaultPath(folder, 'A.bookproject')).toBe(path)
  })

  it('asks in the default folder and saves there', async () => {
    project().newEmptyProject()
    let saved: Record<string, unknown> = {}
    backend({
      default_project_dir: () => '/docs',
      save_project: (args) => {
        saved = args
        return null
      },
    })
    bridge.dialogs.save.mockResolvedValue('/docs/Untitled Book.bookproject')
    expect(await saveCurrentProject({ showError: true, force: true })).toBe(true)
    expect(bridge.dialogs.save).toHaveBeenCalledWith({
      filters: [{ name: 'Folivra Project', extensions: ['bookproject'] }],
      defaultPath: '/docs/Untitled Book.bookproject',
    })
    expect(saved.path).toBe('/docs/Untitled Book.bookproject')
    expect(saved.force).toBe(true)
    const doc = JSON.parse(saved.data as string)
    expect(Object.keys(doc)).toEqual([
      'metadata',
      'projectSettings',
      'chapterOrder',
      'chapters',
      'activeChapterId',
      'activeThemeId',
      'lastExportedEpub',
      'lastExportedPdf',
      'exportedFiles',
      'epubIdentifier',
    ])
    expect(doc.chapterOrder).toEqual(['ch-1'])
    // The new project's lasting EPUB identifier goes into its first file.
    expect(doc.epubIdentifier).toBe(project().epubIdentifier)
    expect(doc.epubIdentifier).toMatch(/^urn:uuid:[0-9a-f-]{36}$/)
    expect(project()).toMatchObject({ filePath: '/docs/Untitled Book.bookproject', hasUnsavedChanges: false, saveStatus: 'saved' })
    expect(readRecentProjects()[0]).toMatchObject({ path: '/docs/Untitled Book.bookproject', title: 'Untitled Book', chapters: 1, theme: 'Classic' })
  })

  it('a cancelled dialog saves nothing and changes nothing', async () => {
    project().newEmptyProject()
    backend({ default_project_dir: () => { throw 'no folder' } })
    bridge.dialogs.save.mockResolvedValue(null)
    expect(await saveCurrentProject()).toBe(false)
    expect(bridge.dialogs.save.mock.calls[0][0].defaultPath).toBe('Untitled Book.bookproject')
    expect(project()).toMatchObject({ filePath: null, saveStatus: 'editing', hasUnsavedChanges: true })
    expect(isSaveInProgress()).toBe(false)
  })
})

describe('save failures', () => {
  it.each([
    [true, 'disk full', 'Save failed: disk full'],
    [false, 'disk full', undefined],
    [true, { message: 'boom' }, 'Save failed: boom'],
    [true, 42, 'Save failed: Unknown error'],
  ])('showError %s with error %j', async (showError, error, toast) => {
    vi.useFakeTimers()
    useProjectStore.setState({ filePath: '/p.bookproject', hasUnsavedChanges: true, saveStatus: 'editing' })
    backend({ save_project: () => Promise.reject(error) })
    expect(await saveCurrentProject({ showError })).toBe(false)
    expect(project().saveStatus).toBe('error')
    expect(project().hasUnsavedChanges).toBe(true)
    expect(toastText()).toBe(toast)
    vi.advanceTimersByTime(5000)
    expect(project().saveStatus).toBe('editing')
  })

  it('a file dialog that fails is shown, for a first save and for opening', async () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    project().newEmptyProject()
    backend({ default_project_dir: () => '/d' })
    bridge.dialogs.save.mockRejectedValue('No page is open to show the dialog')
    expect(await saveCurrentProject()).toBe(false)
    expect(toastText()).toBe('Save failed: No page is open to show the dialog')
    expect(project().filePath).toBeNull()
    bridge.dialogs.open.mockRejectedValue(new Error('bridge gone'))
    await openProjectDialog()
    expect(toastText()).toBe('Open failed: bridge gone')
    expect(useUiStore.getState().screen).toBe('welcome')
    quiet.mockRestore()
  })

  it('a failed first save does not keep the chosen path', async () => {
    project().newEmptyProject()
    backend({ default_project_dir: () => '/d', save_project: () => Promise.reject('denied') })
    bridge.dialogs.save.mockResolvedValue('/d/x.bookproject')
    expect(await saveCurrentProject()).toBe(false)
    expect(project().filePath).toBeNull()
  })
})

describe('a file saved meanwhile by another window', () => {
  it('is replaced only with the stamp this window holds, or when the author says so', async () => {
    const sent: Record<string, unknown>[] = []
    let onDisk = 'stamp-1'
    backend({
      load_project: () => ({ document: JSON.stringify({ appVersion: '1.0.0', chapters: [{ id: 'c1' }] }), stamp: onDisk }),
      save_project: (args) => {
        sent.push(args)
        if (args.expectedStamp && args.expectedStamp !== onDisk) return Promise.reject(CHANGED_ELSEWHERE)
        onDisk = `stamp-${sent.length + 1}`
        return { stamp: onDisk }
      },
    })
    expect(await loadProjectFile('/b.bookproject')).toBe(true)
    expect(await saveCurrentProject()).toBe(true)
    expect(sent[0].expectedStamp).toBe('stamp-1')
    expect(project().fileStamp).toBe(onDisk)

    onDisk = 'saved-by-another-window'
    project().markChanged()
    expect(await saveCurrentProject({ showError: true })).toBe(false)
    expect(useUiStore.getState().saveConflict).toEqual({ path: '/b.bookproject' })
    expect(toastText()).toBeUndefined()
    expect(project().hasUnsavedChanges).toBe(true)

    expect(await saveCurrentProject({ overwrite: true })).toBe(true)
    expect(sent.at(-1)!.expectedStamp).toBe('')
    expect(project()).toMatchObject({ hasUnsavedChanges: false, fileStamp: onDisk })

    // A copy goes to the file the author picks, and goes on from there.
    bridge.dialogs.save.mockResolvedValue('/copy.bookproject')
    backend({ default_project_dir: () => '/d', save_project: (args) => (sent.push(args), { stamp: 'copy-1' }) })
    expect(await saveCurrentProject({ asCopy: true })).toBe(true)
    expect(sent.at(-1)).toMatchObject({ path: '/copy.bookproject', expectedStamp: '' })
    expect(project()).toMatchObject({ filePath: '/copy.bookproject', fileStamp: 'copy-1' })
  })
})

describe('one save at a time', () => {
  it('turns a second caller away while a save runs', async () => {
    useProjectStore.setState({ filePath: '/p.bookproject', hasUnsavedChanges: true })
    let finish!: () => void
    backend({ save_project: () => new Promise<void>((r) => (finish = r)) })
    const first = saveCurrentProject()
    await vi.waitFor(() => expect(project().saveStatus).toBe('saving'))
    expect(isSaveInProgress()).toBe(true)
    expect(await saveCurrentProject({ showError: true, force: true })).toBe(false)
    expect(toastText()).toBeUndefined()
    finish()
    expect(await first).toBe(true)
    // One save (the recent list it updates is kept by the back end a moment later).
    expect(bridge.invoke.mock.calls.map((c) => c[0]).filter((n) => n !== 'set_ui_state')).toEqual(['save_project'])
    expect(isSaveInProgress()).toBe(false)
  })

  it('a change made while the save is in flight stays unsaved', async () => {
    useProjectStore.setState({ filePath: '/p.bookproject', hasUnsavedChanges: true })
    let finish!: () => void
    let written = ''
    backend({
      save_project: (args) => {
        written = args.data as string
        return new Promise<void>((r) => (finish = r))
      },
    })
    const saving = saveCurrentProject()
    await vi.waitFor(() => expect(written).not.toBe(''))
    project().updateChapterContent('ch-1', '<p>typed while saving</p>')
    finish()
    expect(await saving).toBe(true)
    expect(written).not.toContain('typed while saving')
    expect(project()).toMatchObject({ hasUnsavedChanges: true, saveStatus: 'editing', filePath: '/p.bookproject' })
  })
})

const stored = (over: Record<string, unknown> = {}) => ({
  metadata: {
    title: 'Stored',
    author: 'Ann',
    formats: { ebook: { isbn: '' }, paperback: { isbn: '', trimSize: '6x9', interiorColor: 'bwCream' }, hardcover: { isbn: '' } },
  },
  projectSettings: { genre: 'memoir' },
  chapterOrder: ['a', 'b'],
  chapters: [
    { id: 'a', title: 'Front', type: 'front', content: '', wordCount: 0 },
    { id: 'b', title: 'One', type: 'body', content: '<p>x y</p>', wordCount: 2 },
  ],
  activeChapterId: 'a',
  activeThemeId: 'modern',
  lastExportedEpub: null,
  lastExportedPdf: '/out.pdf',
  appVersion: '1.0.0',
  ...over,
})

describe('a project file with a damaged chapter', () => {
  const damaged = 'The chapter after “Front” (number 2 of 2 in the book) is damaged in this file and could not be read: CRC error'
  const loads: Record<string, unknown>[] = []
  const saves: Record<string, unknown>[] = []
  beforeEach(() => {
    loads.length = 0
    saves.length = 0
    bridge.dialogs.ask.mockReset()
    backend({
      load_project: (args) => {
        loads.push(args)
        if (!args.skipDamaged) throw damaged
        const doc = stored({
          damagedEntries: [{ entry: 'chapters/b.json', chapter: 'b', name: 'the chapter after “Front” (number 2 of 2 in the book)', cause: 'CRC error' }],
        })
        return { document: JSON.stringify({ ...doc, chapters: doc.chapters.slice(0, 1) }), stamp: 'st' }
      },
      save_project: (args) => {
        saves.push(args)
        return { stamp: 'new' }
      },
    })
  })

  it('is not opened as it is: declined, nothing changes', async () => {
    bridge.dialogs.ask.mockResolvedValue(false)
    expect(await loadProjectFile('/b/Salt.bookproject')).toBe(false)
    expect(bridge.dialogs.ask.mock.calls[0][0]).toContain(damaged)
    expect(loads).toEqual([{ path: '/b/Salt.bookproject', withStamp: true }])
    expect(project().filePath).toBeNull()
    expect(useUiStore.getState().screen).toBe('welcome')
  })

  it('opens the rest as an unsaved copy that never saves over the file', async () => {
    bridge.dialogs.ask.mockResolvedValue(true)
    expect(await loadProjectFile('/b/Salt.bookproject')).toBe(true)
    expect(loads[1]).toEqual({ path: '/b/Salt.bookproject', withStamp: true, skipDamaged: true })
    expect(project()).toMatchObject({ filePath: null, fileStamp: null, damagedOriginal: '/b/Salt.bookproject', hasUnsavedChanges: true })
    expect(project().chapters.map((c) => c.id)).toEqual(['a'])
    // Named as the author knows the book, never by the chapter's internal id.
    expect(toastText()).toContain('without the chapter after “Front” (number 2 of 2 in the book)')
    expect(toastText()).not.toContain('“b”')
    expect(readRecentProjects()).toEqual([])

    // The first save proposes a new name beside it, and refuses the original's.
    bridge.dialogs.save.mockResolvedValueOnce('/b/Salt.bookproject')
    expect(await saveCurrentProject({ showError: true })).toBe(false)
    expect(bridge.dialogs.save.mock.calls[0][0].defaultPath).toBe('/b/Salt (recovered).bookproject')
    expect(toastText()).toMatch(/^Save failed: that file is the damaged original/)
    expect(saves).toEqual([])
    bridge.dialogs.save.mockResolvedValueOnce('/b/Salt (recovered).bookproject')
    expect(await saveCurrentProject({ showError: true })).toBe(true)
    expect(saves.map((a) => a.path)).toEqual(['/b/Salt (recovered).bookproject'])
  })
})

// Kept typing that cannot give the whole book back opens like a damaged file's copy: never with
// the file's path, so that no save puts the short book over it.
describe('kept typing that lacks part of the book', () => {
  it('opens as an unsaved copy named by what it lacks, whose first save asks for a new name', async () => {
    const saves: Record<string, unknown>[] = []
    backend({ save_project: (args) => (saves.push(args), { stamp: 'new' }) })
    const lacking = [{ entry: 'chapters/b.json', chapter: 'b', name: 'the chapter after “Front” (number 2 of 2 in the book)', cause: 'it was not kept with the typing' }]
    const kept = { ...stored({ damagedEntries: lacking }), chapters: stored().chapters.slice(0, 1) }
    expect(await openDraft('/b/Salt.bookproject', JSON.stringify(kept))).toBe(true)
    expect(bridge.invoke).not.toHaveBeenCalledWith('load_project', expect.anything())
    expect(project()).toMatchObject({ filePath: null, fileStamp: null, damagedOriginal: '/b/Salt.bookproject', hasUnsavedChanges: true })
    expect(toastText()).toContain('without the chapter after “Front” (number 2 of 2 in the book)')
    bridge.dialogs.save.mockResolvedValueOnce('/b/Salt (recovered).bookproject')
    expect(await saveCurrentProject({ showError: true })).toBe(true)
    expect(bridge.dialogs.save.mock.calls[0][0].defaultPath).toBe('/b/Salt (recovered).bookproject')
    expect(saves.map((a) => a.path)).toEqual(['/b/Salt (recovered).bookproject'])
  })
})

describe('opening a project', () => {
  const open = async (doc: unknown) => {
    backend({ load_project: () => (typeof doc === 'string' ? doc : JSON.stringify(doc)) })
    return loadProjectFile('/p.bookproject')
  }

  it('installs the document, opens the editor and remembers it', async () => {
    expect(await open(stored())).toBe(true)
    expect(project()).toMatchObject({
      filePath: '/p.bookproject',
      activeChapterId: 'b',
      hasUnsavedChanges: false,
      saveStatus: 'saved',
      lastExportedPdf: '/out.pdf',
    })
    expect(useThemeStore.getState().activeThemeId).toBe('modern')
    expect(useUiStore.getState().screen).toBe('editor')
    expect(readRecentProjects()[0]).toMatchObject({ title: 'Stored', chapters: 2, words: 2, theme: 'Modern' })
  })

  it.each([
    ['0.9', true, undefined],
    [undefined, true, undefined],
    ['', true, undefined],
    ['1.0.0', false, undefined],
    ['1.0', false, undefined],
    ['1.0.1', false, 'newer'],
    ['2', false, 'newer'],
  ])('version %j: unsaved %s', async (appVersion, unsaved, toast) => {
    expect(await open(stored({ appVersion }))).toBe(true)
    expect(project().hasUnsavedChanges).toBe(unsaved)
    expect(project().saveStatus).toBe(unsaved ? 'editing' : 'saved')
    expect(toastText()).toBe(toast && 'This project was created with a newer version of Folivra. Some features may not work correctly.')
  })

  it('keeps the current theme for an unknown one; its recent entry says Classic', async () => {
    useThemeStore.setState({ activeThemeId: 'thriller' })
    await open(stored({ activeThemeId: 'gothic' }))
    expect(useThemeStore.getState().activeThemeId).toBe('thriller')
    expect(readRecentProjects()[0].theme).toBe('Classic')
  })

  it('normalises chapters field by field', async () => {
    await open(
      stored({
        chapters: [
          { id: 7, type: 'appendix', status: 'done', settings: { startPage: null, dropCap: true }, extra: 1 },
          { id: 'n', title: null },
          { id: 'b', type: 'body' },
        ],
      }),
    )
    const [seven, n, b] = project().chapters
    expect(seven).toMatchObject({ id: '7', title: 'Untitled', type: 'body', status: 'draft', content: '', notes: '', trashed: false })
    expect(seven.settings).toEqual({ startPage: 'recto', showChapterNumber: false, dropCap: true, includeInToc: false, customSubtitle: null })
    expect('extra' in seven).toBe(false)
    expect(n.settings).toMatchObject({ showChapterNumber: false, includeInToc: false })
    expect(b.settings).toMatchObject({ showChapterNumber: true, includeInToc: true })
  })

  it('puts each picture sent once into every chapter that refers to it', async () => {
    const marker = 'folivra-picture:1234/'
    const png = 'data:image/png;base64,iVBORw0KGgo='
    await open(
      stored({
        chapters: [
          { id: 'a', type: 'body', content: `<img src="${marker}images/p.png"><p>x</p><img src="${marker}images/p.png">` },
          // A path the back end did not send, a member of the prototype, and a marker of another load.
          { id: 'b', type: 'body', content: `<img src="${marker}images/q.png"><img src="${marker}__proto__">folivra-picture:99/images/p.png` },
        ],
        pictures: { marker, urls: { 'images/p.png': png } },
      }),
    )
    const [a, b] = project().chapters
    expect(a.content).toBe(`<img src="${png}"><p>x</p><img src="${png}">`)
    expect(b.content).toBe('<img src="images/q.png"><img src="__proto__">folivra-picture:99/images/p.png')
  })

  it('never installs two chapters under one id', async () => {
    await open(stored({ chapters: [{ id: 'a', type: 'body' }, { id: 'a', type: 'body' }] }))
    expect(project().chapters.map((c) => c.id)).toEqual(['a', 'a-2'])
  })

  it('normalises metadata and fills missing records', async () => {
    await open(
      stored({
        metadata: { title: 'M', edition: '  ', series: 3, goodreadsTags: ['a', 1, 'b'], formats: { paperback: { colorInterior: true } } },
        epubIdentifier: 'isbn:123',
      }),
    )
    const m = project().metadata
    expect(m).toMatchObject({ edition: '1', series: null, goodreadsTags: ['a', 'b'], cover: null, aiReview: null, backCoverBlurb: null })
    expect(m.formats.paperback).toMatchObject({ interiorColor: 'stdColor', colorInterior: true })
    expect(m.formats.ebook).toBeDefined()
    expect(project().epubIdentifier).toMatch(/^urn:uuid:/)
  })

  // The identifier belongs to the project, so an EPUB export only reads it: opening a project,
  // exporting and leaving asks nothing, and every EPUB of the project carries the same one.
  it.each([
    ['keeps the identifier it was saved with', 'urn:uuid:1b4e28ba-2fa1-41d2-883f-0016d3cca427'],
    ['gets one when it was saved without', undefined],
    ['gets one in place of an identifier of another kind', 'isbn:123'],
  ])('a project %s, and an export leaves it saved', async (_what, saved) => {
    await open(stored({ appVersion: '1.0', epubIdentifier: saved }))
    const identifier = project().epubIdentifier
    expect(identifier).toMatch(/^urn:uuid:[0-9a-f-]{36}$/)
    if (saved?.startsWith('urn:uuid:')) expect(identifier).toBe(saved)
    expect(project()).toMatchObject({ hasUnsavedChanges: false, saveStatus: 'saved' })
    for (let i = 0; i < 2; i++) expect(ensureEpubIdentifier(project())).toBe(identifier)
    expect(project()).toMatchObject({ hasUnsavedChanges: false, saveStatus: 'saved', epubIdentifier: identifier })
    // The next save writes it into the file.
    let written: Record<string, unknown> = {}
    backend({ save_project: (args) => ((written = JSON.parse(args.data as string)), null) })
    project().markChanged()
    expect(await saveCurrentProject({ showError: true, force: true })).toBe(true)
    expect(written.epubIdentifier).toBe(identifier)
  })

  // Until it is saved with one, a file without an identifier gives the same one each time it is
  // opened, so the EPUBs of one book carry one identifier from session to session.
  it('a file saved without an identifier gives the same one at every opening', async () => {
    const opened = async (hash: string) => {
      backend({ load_project: () => ({ document: JSON.stringify(stored({ appVersion: '1.0' })), stamp: 's', hash }) })
      expect(await loadProjectFile('/p.bookproject')).toBe(true)
      return project().epubIdentifier
    }
    const one = 'ab'.repeat(32)
    const first = await opened(one)
    expect(first).toMatch(/^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
    expect(await opened(one)).toBe(first)
    expect(await opened('cd'.repeat(32))).not.toBe(first)
    expect(project()).toMatchObject({ hasUnsavedChanges: false, saveStatus: 'saved' })
  })

  it('a new or imported project has an identifier of its own from the start', () => {
    project().newEmptyProject()
    const first = project().epubIdentifier
    project().importProject([], 'T', 'A')
    expect([first, project().epubIdentifier]).toEqual([expect.stringMatching(/^urn:uuid:/), expect.stringMatching(/^urn:uuid:/)])
    expect(project().epubIdentifier).not.toBe(first)
  })

  it.each([
    ['not JSON', '{oops'],
    ['not an object', '[1,2]'],
  ])('%s: refused with a toast, project unchanged', async (_n, text) => {
    const before = project().chapters
    expect(await open(text)).toBe(false)
    expect(toastText()).toBe('Could not open project. The file “p.bookproject” may be corrupted or incompatible.')
    expect(project().chapters).toBe(before)
    expect(useUiStore.getState().screen).toBe('welcome')
    expect(readRecentProjects()).toEqual([])
  })

  it('a command failure is refused the same way', async () => {
    backend({ load_project: () => Promise.reject('Could not read project: missing') })
    expect(await loadProjectFile('/gone.bookproject')).toBe(false)
    expect(toastText()).toMatch(/^Could not open project/)
  })
})

describe('normalizeFormats', () => {
  it.each([
    [{ paperback: { interiorColor: 'premiumColor' } }, 'premiumColor'],
    [{ paperback: { colorInterior: false } }, 'bwWhite'],
    [{ paperback: { interiorColor: 'neon' } }, 'bwWhite'],
    [{ paperback: { interiorColor: 'neon', colorInterior: true } }, 'stdColor'],
    [undefined, 'bwWhite'],
  ])('%j gives %s', (formats, color) => {
    expect(normalizeFormats(formats).paperback.interiorColor).toBe(color)
  })

  it('keeps every other key', () => {
    expect(normalizeFormats({ ebook: { isbn: '1' }, extra: 2 })).toMatchObject({ ebook: { isbn: '1' }, extra: 2 })
  })
})

describe('compareVersions', () => {
  it.each([
    ['1.0.0', '1.0.0', 0],
    ['1.0', '1.0.0', 0],
    ['0.9', '1.0.0', -1],
    ['1.0.1', '1.0.0', 1],
    ['2', '1.0.0', 1],
    ['1.x.3', '1.0.3', 0],
    ['1.10', '1.9', 1],
    ['', '1.0.0', -1],
  ])('%j vs %j', (a, b, r) => {
    expect(compareVersions(a, b)).toBe(r)
  })
})

describe('recent projects', () => {
  const entry = (path: string, modifiedAt: string) => ({
    id: path, title: path, author: '', path, chapters: 1, words: 0, theme: 'Classic', modified: 'Just now', modifiedAt,
  })

  // A browser that quits right after a save or an open still finds the project at the next start.
  it('reach the back end with the save that writes the file, and at once after an open', async () => {
    vi.useFakeTimers()
    try {
      const recentSent = () => bridge.invoke.mock.calls.filter((c) => c[0] === 'set_ui_state' && c[1].key === RECENT_PROJECTS_KEY)
      const sent: Record<string, unknown>[] = []
      backend({ save_project: (args) => (sent.push(args), { stamp: 's1' }), set_ui_state: () => null, load_project: () => JSON.stringify(stored()) })
      useProjectStore.setState({ filePath: '/b/Salt.bookproject', hasUnsavedChanges: true })
      project().updateMetadata({ title: 'Salt' })
      expect(await saveCurrentProject()).toBe(true)
      expect(JSON.parse(sent[0].recentProjects as string)[0]).toMatchObject({ path: '/b/Salt.bookproject', title: 'Salt' })
      expect(readRecentProjects()[0].path).toBe('/b/Salt.bookproject')
      await vi.advanceTimersByTimeAsync(1000)
      expect(recentSent()).toEqual([])

      expect(await loadProjectFile('/b/Other.bookproject')).toBe(true)
      expect(recentSent().map((c) => JSON.parse(c[1].value)[0].path)).toEqual(['/b/Other.bookproject'])
    } finally {
      vi.useRealTimers()
    }
  })

  it('keeps at most ten, newest first, without duplicates', () => {
    for (let i = 0; i < 12; i++) rememberRecentProject(entry(`/p${i}`, `2026-01-01T00:00:${String(i).padStart(2, '0')}.000Z`))
    rememberRecentProject(entry('/p5', '2026-01-02T00:00:00.000Z'))
    const list = readRecentProjects()
    expect(list).toHaveLength(10)
    expect(list[0].path).toBe('/p5')
    expect(list.filter((e) => e.path === '/p5')).toHaveLength(1)
  })

  it('drops bad entries when read and removes them with the next write', () => {
    storeSealed(RECENT_PROJECTS_KEY, JSON.stringify([1, { path: 3 }, entry('/ok', '2026-01-01T00:00:00.000Z'), null]))
    expect(readRecentProjects().map((e) => e.path)).toEqual(['/ok'])
    expect(removeRecentProject('/none').map((e) => e.path)).toEqual(['/ok'])
    expect(JSON.parse(readSealed(RECENT_PROJECTS_KEY)!)).toHaveLength(1)
  })

  it.each([
    ['{bad', []],
    ['{"path":"/x"}', []],
  ])('unreadable storage %j reads as empty', (text, list) => {
    storeSealed(RECENT_PROJECTS_KEY, text)
    expect(readRecentProjects()).toEqual(list)
  })

  it('sorts entries without a time last and labels them from now', () => {
    writeRecentProjects([{ ...entry('/old', ''), modifiedAt: undefined as unknown as string }, entry('/new', '2026-01-01T00:00:00.000Z')])
    const list = readRecentProjects()
    expect(list.map((e) => e.path)).toEqual(['/new', '/old'])
    expect(list[1].modified).toBe('Just now')
  })

  it.each([
    [59, 'Just now'],
    [60, '1 minute ago'],
    [3599, '59 minutes ago'],
    [3600, '1 hour ago'],
    [6 * 86400, '6 days ago'],
    [7 * 86400, '1 week ago'],
    [29 * 86400, '4 weeks ago'],
    [30 * 86400, '1 month ago'],
    [-100, 'Just now'],
  ])('relativeAgeLabel at %d s is %j', (seconds, label) => {
    const now = Date.parse('2026-06-01T00:00:00.000Z')
    expect(relativeAgeLabel(new Date(now - seconds * 1000).toISOString(), now)).toBe(label)
  })

  it('has no label for a missing or unreadable time', () => {
    expect(relativeAgeLabel(undefined)).toBe('')
    expect(relativeAgeLabel('yesterday-ish')).toBe('')
  })
})

describe('version history helpers', () => {
  it.each([
    [0, 'just now'],
    [59, 'just now'],
    [60, '1 min ago'],
    [3600, '1 hour ago'],
    [7200, '2 hours ago'],
    [48 * 3600, '2 days ago'],
    [86400, '1 day ago'],
    [-5, 'just now'],
  ])('snapshotAgeLabel at %d s is %j', (s, label) => {
    expect(snapshotAgeLabel(1_000_000_000_000, 1_000_000_000_000 + s * 1000)).toBe(label)
  })

  it.each([
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 104858, '5.1 MB'],
  ])('formatByteSize(%d) is %j', (bytes, text) => {
    expect(formatByteSize(bytes)).toBe(text)
  })

  it('restores, reopens and counts the result as saved', async () => {
    const calls: string[] = []
    backend({
      restore_backup: (args) => {
        calls.push(`restore ${args.path} ${args.snapshotId}`)
        return JSON.stringify(stored())
      },
      load_project: () => JSON.stringify(stored({ appVersion: '0.1' })),
    })
    expect(await restoreProjectBackup('/p.bookproject', 's1')).toBe(true)
    expect(calls).toEqual(['restore /p.bookproject s1'])
    expect(project()).toMatchObject({ hasUnsavedChanges: false, saveStatus: 'saved', filePath: '/p.bookproject' })
  })

  it('a failed restore leaves the project as it was', async () => {
    const before = project().chapters
    backend({ restore_backup: () => Promise.reject('Could not restore') })
    expect(await restoreProjectBackup('/p.bookproject', 's1')).toBe(false)
    expect(project().chapters).toBe(before)
  })
})
