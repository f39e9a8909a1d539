import { act } from 'react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mount } from '../testing/render'
import { chapter } from '../testing/fixtures'
import { WritingSurface } from './WritingSurface'
import { resetProjectStore, useProjectStore } from '../stores/projectStore'

// The opening above the text: the label line (if any), then what the heading shows.
const opening = () => {
  const heading = document.querySelector('[data-testid="chapter-heading"]')!
  const lines = Array.from(heading.parentElement!.children)
  return lines.slice(0, lines.indexOf(heading) + 1).map((e) => e.textContent).join(' / ')
}
let unmount: () => void

beforeEach(() => {
  resetProjectStore()
  const numbered = { startPage: 'recto' as const, showChapterNumber: true, dropCap: false, includeInToc: true, customSubtitle: null }
  const unnumbered = { ...numbered, showChapterNumber: false }
  useProjectStore.setState({
    chapters: [
      chapter('a', { title: 'The Harbour', settings: numbered }),
      chapter('b', { title: '', settings: numbered }),
      chapter('c', { title: 'Chapter 3', settings: numbered }),
      chapter('d', { title: '', settings: unnumbered }),
    ],
    activeChapterId: 'a',
  })
  unmount = mount(<WritingSurface editor={null} />)
})
afterEach(() => unmount())

describe('the chapter opening in the editor', () => {
  it.each([
    ['a titled chapter shows its label over its title', 'a', 'Chapter 1 / The Harbour'],
    ['an untitled chapter shows its number once', 'b', 'Chapter 2'],
    ['a title that repeats the label shows once', 'c', 'Chapter 3'],
    ['an untitled chapter without a label is headed by its number', 'd', 'Chapter 4'],
  ])('%s', (_case, id, text) => {
    act(() => useProjectStore.setState({ activeChapterId: id }))
    expect(opening()).toBe(text)
    expect(document.querySelector('[data-testid="chapter-heading"]')?.textContent).toMatch(/\S/)
  })
})
