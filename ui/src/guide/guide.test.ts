import { describe, expect, it } from 'vitest'
import { chapter } from '../testing/fixtures'
import { addedNames, chosenSpecs, findReplaceableTemplates, initialSelection, plural, staleSectionNames } from './replaceable'

const template = (id: string, title: string, over = {}) => chapter(`guide-${id}-1700000000000-42`, { title, type: 'front', content: '', ...over })

describe('structure guide: replaceable templates', () => {
  const halfTitle = template('half-title', 'Half Title')
  const epigraph = template('epigraph', 'Epigraph', { content: '<p></p>' })
  const cases: [string, Parameters<typeof findReplaceableTemplates>[0], string | null, string, string[]][] = [
    ['untouched templates of a dropped genre', [halfTitle, epigraph, chapter('b1')], 'literary-fiction', 'romance', ['Half Title', 'Epigraph']],
    ['a typed-into template is kept', [halfTitle, { ...epigraph, content: '<p>“Quote”</p>', wordCount: 1 }], 'literary-fiction', 'romance', ['Half Title']],
    ['a template with notes is kept', [halfTitle, { ...epigraph, notes: ' idea ' }], 'literary-fiction', 'romance', ['Half Title']],
    ['a genre listing every section proposes nothing', [halfTitle, epigraph], 'literary-fiction', 'thriller-mystery', []],
    ['the same genre again proposes nothing', [halfTitle, epigraph], 'literary-fiction', 'literary-fiction', []],
    ['no previous genre proposes nothing', [halfTitle, epigraph], null, 'romance', []],
    ['a hand-made chapter with a stale title is never proposed', [chapter('mine', { title: 'Half Title', type: 'front', content: '' })], 'literary-fiction', 'romance', []],
    ['a trashed template is not proposed', [{ ...halfTitle, trashed: true }], 'literary-fiction', 'romance', []],
  ]
  it.each(cases)('%s', (_name, chapters, previous, chosen, titles) => {
    expect(findReplaceableTemplates(chapters, staleSectionNames(previous, chosen)).map((c) => c.title)).toEqual(titles)
  })
})

describe('structure guide: selection', () => {
  it('defaults on for required and recommended sections, none for those already added', () => {
    const added = addedNames([chapter('t', { title: '  title   PAGE ' }), chapter('x', { title: 'Dedication', trashed: true })])
    const selection = initialSelection('romance', added)
    expect(selection).toEqual({ copyright: true, dedication: true, toc: false, epilogue: true, ack: false, about: true, 'also-by': true })
    expect(chosenSpecs('romance', { ...selection, toc: true }, added).map((s) => s.id)).toEqual([
      'copyright',
      'dedication',
      'toc',
      'epilogue',
      'about',
      'also-by',
    ])
  })

  it.each([
    [0, 'section', '0 sections'],
    [1, 'section', '1 section'],
    [2, 'template', '2 templates'],
  ])('plural of %d %s', (n, word, text) => expect(plural(n, word)).toBe(text))
})
