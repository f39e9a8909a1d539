import { describe, expect, it } from 'vitest'
import { countWords, estimatePages, estimatePagesFromContent, normalizeTitle } from './words'
import { THEMES, activeThemeOf } from './themes'
import { majorityShowsNumber, newBodyChapterId, newGuideChapterId, sortChapters, withUniqueIds } from './chapters'
import { SAMPLE_CHAPTERS, sampleMetadata } from './sample'
import type { ChapterRecord } from './types'
import { chapter } from '../testing/fixtures'


describe('countWords', () => {
  it.each([
    ['empty', '', 0],
    ['missing', undefined, 0],
    ['one empty paragraph', '<p></p>', 0],
    ['two paragraphs', '<p>one</p><p>two</p>', 2],
    ['bold middle letter splits a word', '<p>w<strong>o</strong>rd</p>', 3],
    ['no-break space reference joins', '<p>a&nbsp;b</p>', 1],
    ['no-break space character splits', '<p>a\u00a0b</p>', 2],
    ['lone > separates', 'a>b', 2],
    ['unclosed < drops the rest', 'one two <three four', 2],
    ['ideographic space splits', 'a\u3000b', 2],
    ['zero-width space does not split', 'a\u200bb', 1],
  ])('%s', (_n, html, words) => {
    expect(countWords(html as string)).toBe(words)
  })
})

describe('estimatePages', () => {
  it.each([
    ['empty list', [], 1],
    ['no words', [chapter('a')], 1],
    ['250 words', [chapter('a', { wordCount: 250 })], 1],
    ['251 words', [chapter('a', { wordCount: 200 }), chapter('b', { wordCount: 51, type: 'front' })], 2],
    ['trashed do not count', [chapter('a', { wordCount: 250 }), chapter('b', { wordCount: 500, trashed: true })], 1],
    ['back matter counts', [chapter('a', { wordCount: 250 }), chapter('b', { wordCount: 1, type: 'back' })], 2],
  ])('%s', (_n, list, pages) => {
    expect(estimatePages(list as ChapterRecord[])).toBe(pages)
  })

  it('recounts from content when asked', () => {
    const words = '<p>' + 'w '.repeat(251) + '</p>'
    expect(estimatePagesFromContent([chapter('a', { content: words, wordCount: 0 })])).toBe(2)
    expect(estimatePages([chapter('a', { content: words, wordCount: 0 })])).toBe(1)
  })
})

describe('normalizeTitle', () => {
  it.each([
    ['  Table   of Contents! ', 'table of contents'],
    ['Épilogue', 'pilogue'],
    ['Part_2\tNotes', 'part_2 notes'],
    ['!!!', ''],
  ])('%j', (title, normal) => {
    expect(normalizeTitle(title)).toBe(normal)
  })
})

describe('themes', () => {
  it('has the six themes in order, with drop caps only where the table says', () => {
    expect(THEMES.map((t) => t.id)).toEqual(['classic', 'modern', 'literary', 'minimal', 'romantic', 'thriller'])
    expect(THEMES.filter((t) => t.dropCap.enabled).map((t) => t.id)).toEqual(['classic', 'literary', 'romantic'])
    expect(THEMES.find((t) => t.id === 'literary')!.sceneBreak).toBe('\u274a  \u274a  \u274a')
  })

  it.each([
    ['modern', 'modern'],
    ['nope', 'classic'],
    ['', 'classic'],
  ])('activeThemeOf(%j) is %s', (id, expected) => {
    expect(activeThemeOf({ activeThemeId: id }).id).toBe(expected)
  })
})

describe('chapter rules', () => {
  it('sorts live front, body, back, then trashed, stably', () => {
    const list = [
      chapter('b1'),
      chapter('t1', { type: 'front', trashed: true }),
      chapter('k1', { type: 'back' }),
      chapter('f1', { type: 'front' }),
      chapter('b2'),
      chapter('t2', { trashed: true }),
      chapter('f2', { type: 'front' }),
    ]
    expect(sortChapters(list).map((c) => c.id)).toEqual(['f1', 'f2', 'b1', 'b2', 'k1', 't1', 't2'])
  })

  it.each([
    ['no live body chapters', [], true],
    ['even split', [chapter('a'), chapter('b', { settings: { ...chapter('b').settings, showChapterNumber: false } })], true],
    ['hiding majority', [chapter('a', { settings: { ...chapter('a').settings, showChapterNumber: false } })], false],
    ['trashed hiders ignored', [chapter('a'), chapter('b', { trashed: true, settings: { ...chapter('b').settings, showChapterNumber: false } })], true],
  ])('majority rule: %s', (_n, list, shows) => {
    expect(majorityShowsNumber(list as ChapterRecord[])).toBe(shows)
  })

  it('never produces a taken id', () => {
    expect(newBodyChapterId(new Set(['ch-new-5', 'ch-new-6']), 5)).toBe('ch-new-7')
    const taken = new Set(['guide-toc-9-0'])
    let calls = 0
    const id = newGuideChapterId('toc', taken, 9, () => (calls++ < 3 ? 0 : 0.5))
    expect(id).toBe('guide-toc-9-500')
    expect(withUniqueIds([chapter('a'), chapter('a'), chapter('a-2'), chapter('b')]).map((c) => c.id)).toEqual([
      'a',
      'a-3',
      'a-2',
      'b',
    ])
  })
})

describe('sample book', () => {
  it('has the shape the editor starts with', () => {
    expect(SAMPLE_CHAPTERS.map((c) => [c.id, c.type, c.templateId])).toEqual([
      ['fm-title', 'front', 'title-page'],
      ['fm-copy', 'front', 'copyright'],
      ['ch-1', 'body', null],
      ['ch-2', 'body', null],
      ['ch-3', 'body', null],
    ])
    for (const c of SAMPLE_CHAPTERS.slice(2)) {
      expect(c.wordCount).toBe(countWords(c.content))
      expect(c.wordCount).toBeGreaterThan(200)
      expect(c.content.match(/scene-break/g)).toHaveLength(1)
    }
    expect(new Set(SAMPLE_CHAPTERS.map((c) => c.modified)).size).toBe(1)
    expect(sampleMetadata()).not.toBe(sampleMetadata())
    expect(sampleMetadata().formats.hardcover.isbn).toBeNull()
  })
})
