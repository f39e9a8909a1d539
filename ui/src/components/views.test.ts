import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { Editor } from '@tiptap/core'
import { applyThemeVariables, titleForScreen } from './appShell'
import { saveStatusLabel, handleEditorKey, moveActiveChapter } from './EditorScreen'
import { calendarParts, copyrightLines } from './TemplatePage'
import { nextStatus, outlineNotesLine, shortWordCount } from './chapterStatus'
import { recentDetailLine } from './WelcomeScreen'
import { bytesToBase64, imageRefusal, insertImageFile, MAX_IMAGE_BYTES } from '../editor/imageInsert'
import { chapterExtensions } from '../editor/extensions'
import { chapterHtml } from '../editor/serialize'
import { focusIsFree } from '../editor/useChapterEditor'
import { THEMES } from '../model/themes'
import { resetProjectStore, useProjectStore } from '../stores/projectStore'
import { resetUiStore, useUiStore } from '../stores/uiStore'
import { chapter } from '../testing/fixtures'
import { newProjectFormats } from '../model/chapters'

beforeEach(() => {
  resetProjectStore()
  resetUiStore()
})

describe('window titles and save status', () => {
  it.each([
    ['welcome', 'The Book', 'Folivra'],
    ['import', '', 'Folivra — Import'],
    ['assembly', '', 'Folivra — Book Structure'],
    ['editor', 'The Book', 'Folivra — The Book'],
    ['editor', '', 'Folivra — Untitled Book'],
  ] as const)('%s with %j', (screen, title, expected) => {
    expect(titleForScreen(screen, title)).toBe(expected)
  })

  it.each([
    ['saving', '/p', false, 'Saving…'],
    ['error', null, true, 'Save failed'],
    ['editing', '/p', true, 'Editing…'],
    ['saved', '/p', false, 'Saved'],
    ['editing', null, true, 'Not saved to disk'],
  ])('status %s, path %j, unsaved %s', (saveStatus, filePath, hasUnsavedChanges, text) => {
    expect(saveStatusLabel({ saveStatus, filePath, hasUnsavedChanges }).text).toBe(text)
  })
})

describe('theme variables', () => {
  it('keeps the drop-cap properties when the new theme has none', () => {
    const root = document.createElement('div')
    const byId = (id: string) => THEMES.find((t) => t.id === id)!
    applyThemeVariables(byId('romantic'), root)
    expect(root.style.getPropertyValue('--book-dropcap-size')).toBe('72px')
    applyThemeVariables(byId('thriller'), root)
    expect(root.style.getPropertyValue('--book-body-size')).toBe('16px')
    expect(root.style.getPropertyValue('--book-body-line-height')).toBe('1.6')
    expect(root.style.getPropertyValue('--book-dropcap-family')).toBe("'Cormorant SC', serif")
    applyThemeVariables(byId('literary'), root)
    expect(root.style.getPropertyValue('--book-dropcap-size')).toBe('62px')
  })
})

describe('copyright page', () => {
  const meta = (over: Record<string, unknown> = {}) => ({
    author: 'Ann Lee',
    publisher: '',
    publicationDate: '2026-03-15',
    formats: newProjectFormats(),
    ...over,
  })

  it('gives year and edition from the stored date itself', () => {
    const lines = copyrightLines(meta({ publicationDate: '2026-03-01' }))
    expect(lines[0]).toBe('Copyright © 2026 Ann Lee')
    expect(lines.at(-1)).toBe('First Edition: March 2026')
  })

  it('prints this year without a date, as the exports do, and leaves out the edition line', () => {
    const now = new Date(2031, 5, 1)
    expect(copyrightLines(meta({ publicationDate: '' }), now)[0]).toBe('Copyright © 2031 Ann Lee')
    const lines = copyrightLines(meta({ publicationDate: '', author: '' }), now)
    expect(lines[0]).toBe('Copyright © 2031')
    expect(lines.some((l) => l.startsWith('First Edition'))).toBe(false)
  })

  it('lists only the ISBNs that are set, paperback first', () => {
    const formats = newProjectFormats()
    formats.ebook.isbn = 'E'
    formats.hardcover.isbn = 'H'
    const lines = copyrightLines(meta({ formats, publisher: 'P' }))
    expect(lines.filter((l) => /^(ISBN|Published)/.test(l))).toEqual(['Published by P', 'ISBN E (ebook)', 'ISBN H (hardcover)'])
  })

  it.each(['2026-13-01', '15/03/2026', 'soon', '2026-3-5'])('%j is no date', (date) => {
    expect(calendarParts(date)).toBeNull()
  })
})

describe('chapter views', () => {
  it.each([
    [999, '999'],
    [1000, '1.0k'],
    [12345, '12.3k'],
  ])('shortWordCount(%d)', (n, text) => {
    expect(shortWordCount(n)).toBe(text)
  })

  it.each([
    ['draft', 'revised'],
    ['revised', 'final'],
    ['final', 'draft'],
    ['done', 'draft'],
  ])('status after %s is %s', (status, next) => {
    expect(nextStatus(status)).toBe(next)
  })

  it('cuts outline notes after 80 characters', () => {
    expect(outlineNotesLine('x'.repeat(80))).toBe('x'.repeat(80))
    expect(outlineNotesLine('x'.repeat(81))).toBe(`${'x'.repeat(80)}…`)
  })

  it.each([
    [{ chapters: 1, words: 0, theme: 'Classic' }, '1 chapter · 0.0k words · Classic theme'],
    [{ chapters: 12, words: 45678, theme: 'Modern' }, '12 chapters · 45.7k words · Modern theme'],
  ])('recent card detail %j', (entry, line) => {
    expect(recentDetailLine(entry)).toBe(line)
  })
})

describe('editor screen keys', () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
  const press = (init: KeyboardEventInit) => handleEditorKey(key(init), null, () => undefined)
  const mode = () => useUiStore.getState().previewMode

  it.each([
    ['kindle', { key: 'P', ctrlKey: true, shiftKey: true }, true, 'print'],
    ['print', { key: 'p', ctrlKey: true, shiftKey: true }, true, 'none'],
    ['none', { key: 'W', metaKey: true, shiftKey: true }, true, 'write'],
    ['none', { key: 'N', ctrlKey: true, shiftKey: true }, false, 'none'],
    ['print', { key: 'Escape' }, true, 'none'],
    ['none', { key: 'Escape' }, false, 'none'],
  ] as const)('from %s: %j', (from, init, matched, to) => {
    useUiStore.setState({ previewMode: from })
    expect(press(init)).toBe(matched)
    expect(mode()).toBe(to)
  })

  it('Escape over an open dialog leaves the preview', () => {
    useUiStore.setState({ previewMode: 'kindle', exportModalOpen: true })
    expect(press({ key: 'Escape' })).toBe(false)
    expect(mode()).toBe('kindle')
  })

  it('moves through live chapters without wrapping, skipping the trash', () => {
    useProjectStore.setState({ chapters: [chapter('a'), chapter('b'), chapter('t', { trashed: true })], activeChapterId: 'a' })
    moveActiveChapter(1)
    expect(useProjectStore.getState().activeChapterId).toBe('b')
    moveActiveChapter(1)
    expect(useProjectStore.getState().activeChapterId).toBe('b')
    moveActiveChapter(-1)
    moveActiveChapter(-1)
    expect(useProjectStore.getState().activeChapterId).toBe('a')
  })
})

describe('editor focus after a chapter switch', () => {
  const make = (html: string) => {
    const holder = document.createElement('div')
    holder.innerHTML = html
    document.body.append(holder)
    return holder.firstElementChild!
  }
  it.each([
    ['<input aria-label="Chapter title">', false],
    ['<input type="search">', false],
    ['<textarea></textarea>', false],
    ['<select><option>a</option></select>', false],
    ['<div contenteditable="true"></div>', false],
    ['<input type="checkbox">', true],
    ['<button>Chapter 2</button>', true],
    ['<div tabindex="-1" role="listitem">Chapter 2</div>', true],
  ])('focus on %s leaves room for the editor: %s', (html, free) => {
    expect(focusIsFree(make(html))).toBe(free)
  })
  it('nothing focused leaves room', () => {
    expect(focusIsFree(document.body)).toBe(true)
    expect(focusIsFree(null)).toBe(true)
  })
})

const PNG = [137, 80, 78, 71, 13, 10, 26, 10]
const JPEG = [255, 216, 255, 224]
const WEBP = [0x52, 0x49, 0x46, 0x46, 9, 9, 9, 9, 0x57, 0x45, 0x42, 0x50]

// The test DOM's Blob cannot read itself as an ArrayBuffer; browsers can.
if (!Blob.prototype.arrayBuffer) {
  Blob.prototype.arrayBuffer = function (this: Blob) {
    return new Promise<ArrayBuffer>((resolve) => {
      const reader = new FileReader()
      reader.onload = () => resolve(reader.result as ArrayBuffer)
      reader.readAsArrayBuffer(this)
    })
  }
}

describe('image insertion', () => {
  const file = (size: number, type: string) => ({ name: 'pic.png', size, type })
  it.each([
    ['exactly 15 MiB', file(MAX_IMAGE_BYTES, 'image/png'), PNG, null],
    ['one byte more', file(MAX_IMAGE_BYTES + 1, 'image/png'), PNG, 'Image is 15.0 MB. Maximum is 15 MB. Compress and retry.'],
    ['a 20 MB GIF is refused for its size', file(20 * 1024 * 1024, 'image/gif'), null, 'Image is 20.0 MB. Maximum is 15 MB. Compress and retry.'],
    ['a small GIF', file(10, 'image/gif'), null, 'Unsupported image format "image/gif". Use PNG, JPEG, or WebP.'],
    ['no type', file(10, ''), null, 'Unsupported image format "unknown". Use PNG, JPEG, or WebP.'],
    ['a JPEG claimed as PNG', file(10, 'image/png'), JPEG, '"pic.png" does not match its claimed format. File may be renamed or corrupt.'],
    ['a PNG shorter than its signature', file(5, 'image/png'), PNG.slice(0, 5), '"pic.png" does not match its claimed format. File may be renamed or corrupt.'],
    ['WebP with any size bytes', file(12, 'image/webp'), WEBP, null],
    ['JPEG', file(4, 'image/jpeg'), JPEG, null],
  ])('%s', (_n, f, head, reason) => {
    expect(imageRefusal(f, head ? new Uint8Array(head) : null)).toBe(reason)
  })

  it('encodes Base64 across pieces', () => {
    const bytes = new Uint8Array(70000).map((_, i) => (i * 7) % 256)
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'))
  })

  let editor: Editor | null = null
  afterEach(() => {
    editor?.destroy()
    editor = null
  })

  // Each image comes with an empty paragraph for the caret, which the next image then takes.
  it('inserts in request order; a failed file does not stop the next', async () => {
    editor = new Editor({ extensions: chapterExtensions(), content: '<p></p>' })
    const first = new File([new Uint8Array([...PNG, 1])], 'a.png', { type: 'image/png' })
    const bad = new File([new Uint8Array(JPEG)], 'b.png', { type: 'image/png' })
    const third = new File([new Uint8Array([...JPEG, 2])], 'c.jpg', { type: 'image/jpeg' })
    const get = () => editor
    insertImageFile(get, first)
    insertImageFile(get, bad)
    await insertImageFile(get, third)
    const html = chapterHtml(editor)
    expect(html).toBe(
      `<img src="data:image/png;base64,${Buffer.from([...PNG, 1]).toString('base64')}">` +
        `<img src="data:image/jpeg;base64,${Buffer.from([...JPEG, 2]).toString('base64')}"><p></p>`,
    )
    expect(useUiStore.getState().toast?.message).toBe(
      'Could not insert "b.png": "b.png" does not match its claimed format. File may be renamed or corrupt.',
    )
  })
})
