import { afterEach, describe, expect, it, vi } from 'vitest'
import { escapeHtmlText, htmlToPlainText, plainTextToHtml, sanitizeDescriptionHtml } from './description'
import { coverAdvice, readCoverFile, sniffCoverType } from './cover'
import { editionValue, isbnDigits, isbnWarning, keywordList, orNull } from './metadataFields'
import { firstFontFamily } from './widgets'
import { NotesCommitter, pastePlainText } from './notesCommit'
import { subtitleValue } from './ChapterSettingsTab'

describe('description conversions', () => {
  it.each([
    ['<p>One</p><p>Two</p>', 'One\n\nTwo'],
    ['<p>a<br>b</p>', 'a\nb'],
    ['<p></p><p></p><p></p><p>x</p><p></p>', 'x'],
    ['<p><b>Bold</b> &amp; <i>it</i></p>', 'Bold & it'],
    ['', ''],
  ])('plain text of %j', (html, text) => expect(htmlToPlainText(html)).toBe(text))

  it('plain text of absent input is empty', () => expect(htmlToPlainText(undefined)).toBe(''))

  it.each([
    ['One\n\n\n\nTwo\n\nThree', '<p>One</p><p>Two</p><p>Three</p>'],
    ['a\nb', '<p>a<br>b</p>'],
    ['1 < 2 & "q"', '<p>1 &lt; 2 &amp; "q"</p>'],
    ['  \n \n  ', ''],
  ])('html of %j', (text, html) => expect(plainTextToHtml(text)).toBe(html))

  it.each([
    ['<p class="x" style="y">A <a href="u">link</a></p>', '<p>A link</p>'],
    ['<p>Tom &amp; Jerry</p>', '<p>Tom &amp; Jerry</p>'],
    // Code and style rules leave nothing; blocks keep their boundaries as paragraphs.
    ['<div><h2>T</h2><script>alert(1)</script></div>', '<p>T</p>'],
    ['<p>Intro</p><script>alert(1)</script><h2>When the tide turns</h2><style>p{}</style>tail', '<p>Intro</p><p>When the tide turns</p><p>tail</p>'],
    ['<ul><li>One</li><li><b>Two</b></li></ul><div>a<p>b</p></div><hr>', '<p>One</p><p><b>Two</b></p><p>a</p><p>b</p>'],
    ['<strong onclick="x()">S</strong><br/><!-- c --><em>E</em>', '<strong>S</strong><br><em>E</em>'],
    ['<img src=x onerror="alert(1)">ok', 'ok'],
  ])('sanitized %j', (html, out) => expect(sanitizeDescriptionHtml(html)).toBe(out))

  it('escapes only markup characters', () => expect(escapeHtmlText(`<a & 'b' "c">`)).toBe(`&lt;a &amp; 'b' "c"&gt;`))
})

describe('metadata field mappings', () => {
  it.each([
    ['978-1-23456-789-0', '9781234567890', null],
    ['12345678901234567', '1234567890123', null],
    ['12-34', '1234', 'ISBN must be 10 or 13 digits (4 entered).'],
    ['abc', '', null],
  ])('isbn %j', (typed, stored, warning) => {
    expect(isbnDigits(typed)).toBe(stored)
    expect(isbnWarning(isbnDigits(typed))).toBe(warning)
  })

  it('keeps a loaded hyphenated isbn and counts its hyphens', () =>
    expect(isbnWarning('978-1-2')).toBe('ISBN must be 10 or 13 digits (7 entered).'))

  it.each([
    ['a,, b ,c,', ['a', 'b', 'c']],
    ['epic fantasy,slow burn', ['epic fantasy', 'slow burn']],
    [' , ', []],
  ])('keywords %j', (text, list) => expect(keywordList(text)).toEqual(list))

  it('maps empty fields', () => {
    expect(orNull('')).toBeNull()
    expect(orNull(' ')).toBe(' ')
    expect(editionValue('')).toBe('1')
    expect(editionValue('2')).toBe('2')
    expect(subtitleValue('   ')).toBeNull()
    expect(subtitleValue('Part one ')).toBe('Part one ')
  })

  it.each([
    ["'EB Garamond', serif", 'EB Garamond'],
    ['"Source Serif Pro", serif', 'Source Serif Pro'],
    ['  Lato  ', 'Lato'],
  ])('first family of %j', (list, name) => expect(firstFontFamily(list)).toBe(name))
})

describe('cover', () => {
  const png = [137, 80, 78, 71, 13, 10, 26, 10, 0, 0]
  const jpeg = [255, 216, 255, 224, 0]
  const webp = [0x52, 0x49, 0x46, 0x46, 1, 2, 3, 4, 0x57, 0x45, 0x42, 0x50]

  it.each([
    [1399, 2100, '⚠ Recommended: at least 1400px on shortest side'],
    [1400, 2100, null],
    [624, 1000, '⚠ Too small for publishing'],
    [3000, 625, '⚠ Recommended: at least 1400px on shortest side'],
  ])('advice for %i × %i', (w, h, text) => expect(coverAdvice(w, h)?.text ?? null).toBe(text))

  it.each([
    [png, 'image/png'],
    [jpeg, 'image/jpeg'],
    [webp, null],
    [[1, 2], null],
  ])('sniffs %j', (bytes, type) => expect(sniffCoverType(new Uint8Array(bytes))).toBe(type))

  const measure = async () => ({ width: 1600, height: 2400 })
  it.each([
    ['cover.jpg', png, 'image/png'],
    ['COVER.JPG', jpeg, 'image/jpeg'],
    ['cover.png', webp, null],
    ['cover.webp', webp, null],
  ])('reads %s by its bytes', async (name, bytes, mimeType) => {
    const read = await readCoverFile(new File([new Uint8Array(bytes)], name), measure)
    if (mimeType) {
      expect(read.ok && read.cover.mimeType).toBe(mimeType)
      expect(read.ok && [read.cover.width, read.cover.height, atob(read.cover.base64).length]).toEqual([1600, 2400, bytes.length])
    } else expect(read).toEqual({ ok: false, refused: true })
  })

  it('drops an undecodable picture without refusing it', async () => {
    const read = await readCoverFile(new File([new Uint8Array(png)], 'x.png'), () => Promise.reject(new Error('bad')))
    expect(read).toEqual({ ok: false, refused: false })
  })
})

describe('notes commit', () => {
  afterEach(() => vi.useRealTimers())

  it('stores after 500 ms of quiet, for the chapter typed in', () => {
    vi.useFakeTimers()
    const stored: [string, string][] = []
    const c = new NotesCommitter((id, t) => stored.push([id, t]))
    c.schedule('a', 'x')
    vi.advanceTimersByTime(400)
    c.schedule('a', 'xy')
    vi.advanceTimersByTime(499)
    expect(stored).toEqual([])
    vi.advanceTimersByTime(1)
    expect(stored).toEqual([['a', 'xy']])
    c.schedule('b', 'z')
    c.flush()
    c.flush()
    vi.advanceTimersByTime(1000)
    expect(stored).toEqual([['a', 'xy'], ['b', 'z']])
  })

  it('pastes over the selection and puts the caret after the text', () =>
    expect(pastePlainText('hello world', 6, 11, 'there')).toEqual({ text: 'hello there', caret: 11 }))
})
