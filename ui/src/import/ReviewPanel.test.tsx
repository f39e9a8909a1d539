import { act, useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '../testing/render'
import type { DetectedChapter } from './detect'
import { ReviewPanel } from './ReviewPanel'
import { makeRows } from './review'
import type { ReviewRow } from './review'

const piece = (title: string, type: DetectedChapter['type'], confidence = 0.98): DetectedChapter => ({
  title, type, html: `<p>${title}</p>`, words: 3, confidence, source: 'heading',
})
const detected = makeRows([piece('Preface', 'front'), piece('One', 'body'), piece('Two', 'body', 0.85), piece('Notes', 'back')], 1)

let unmount: () => void
const onCreate = vi.fn()

function Harness({ initial = detected }: { initial?: ReviewRow[] }) {
  const [rows, setRows] = useState(initial)
  return (
    <ReviewPanel
      rows={rows}
      setRows={setRows}
      resetRows={() => setRows(detected.map((r) => ({ ...r })))}
      title="T"
      setTitle={() => undefined}
      author=""
      setAuthor={() => undefined}
      onCancel={() => undefined}
      onCreate={onCreate}
    />
  )
}

const groups = () =>
  Array.from(document.querySelectorAll('section[data-testid^="import-group-"]')).map((g) => [
    g.getAttribute('data-testid')?.replace('import-group-', ''),
    Array.from(g.querySelectorAll('[data-testid="import-row-title"]')).map((t) => t.textContent),
  ])
const button = (text: string, scope: ParentNode = document) =>
  Array.from(scope.querySelectorAll('button')).find((b) => b.textContent?.trim() === text) as HTMLButtonElement
const rowOf = (title: string) =>
  Array.from(document.querySelectorAll('[data-testid="import-row"]')).find((r) => r.textContent?.includes(title)) as HTMLElement
const click = (el: HTMLElement) => act(() => el.click())

beforeEach(() => {
  unmount = mount(<Harness />)
})

afterEach(() => unmount())

describe('import review table', () => {
  it('groups rows by type with badges and merge buttons', () => {
    expect(groups()).toEqual([['front', ['Preface']], ['body', ['One', 'Two']], ['back', ['Notes']]])
    // Body rows show the number they will print.
    expect(Array.from(document.querySelectorAll('[data-testid="import-row-number"]')).map((n) => n.textContent)).toEqual(['Chapter 1', 'Chapter 2'])
    expect(rowOf('One').textContent).toContain('High')
    expect(rowOf('Two').textContent).toContain('Review')
    expect(button('Merge up', rowOf('One')).disabled).toBe(true)
    expect(button('Merge up', rowOf('One')).title).toBe('Cannot merge — this is the first row in its section')
    expect(button('Merge up', rowOf('Two')).disabled).toBe(false)
    expect(document.querySelector('[data-testid="import-summary"]')?.textContent).toBe(
      '4 sections detected · 1 front matter · 2 chapters · 1 back matter · 12 words total',
    )
  })

  it('merges, retypes, bulk-types and resets', () => {
    click(button('Merge up', rowOf('Two')))
    expect(groups()).toEqual([['front', ['Preface']], ['body', ['One']], ['back', ['Notes']]])
    expect(rowOf('One').textContent).toContain('6')

    const select = rowOf('One').querySelector('select') as HTMLSelectElement
    act(() => {
      select.value = 'front'
      select.dispatchEvent(new Event('change', { bubbles: true }))
    })
    expect(groups()).toEqual([['front', ['Preface', 'One']], ['back', ['Notes']]])

    click(button('All Back'))
    expect(groups()).toEqual([['back', ['Preface', 'One', 'Notes']]])
    click(button('Reset all'))
    expect(groups()).toEqual([['front', ['Preface']], ['body', ['One', 'Two']], ['back', ['Notes']]])
  })

  it('shows the empty-table message and blocks creation without rows', () => {
    for (const title of ['Preface', 'One', 'Two', 'Notes']) click(rowOf(title).querySelector('[aria-label="Remove"]') as HTMLElement)
    expect(document.body.textContent).toContain('No chapters remain. Click "Reset all" to restore the detected list, or cancel and re-import.')
    const create = button('Create Project')
    expect(create.disabled).toBe(true)
    expect(create.title).toBe('At least one chapter is required.')
  })

  it('shows a typed contents list as replaced by the book\'s own contents, or kept as the author\'s own', () => {
    unmount()
    unmount = mount(<Harness initial={makeRows([{ ...piece('Contents', 'front', 0.9), typedContents: true }, ...detected], 2)} />)
    const note = () => rowOf('Contents').querySelector('[data-testid="import-row-note"]') as HTMLElement
    expect(note().textContent).toBe("(typed list, replaced by the book's own)")
    click(note())
    expect(note().textContent).toBe('(kept as written: your own contents)')
    click(note())
    expect(note().textContent).toBe("(typed list, replaced by the book's own)")
    // Other sections carry no such note.
    expect(rowOf('Preface').querySelector('[data-testid="import-row-note"]')).toBeNull()
  })

  it('renames with the field, leaving a blank title as it was', () => {
    click(button('Rename', rowOf('One')))
    const field = document.querySelector('input[aria-label="Section title"]') as HTMLInputElement
    expect(document.activeElement).toBe(field)
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set
      setter?.call(field, '   ')
      field.dispatchEvent(new Event('input', { bubbles: true }))
    })
    act(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })))
    expect(groups()[1]).toEqual(['body', ['One', 'Two']])
  })
})

describe('a long review', () => {
  it('makes only the rows in view, and those further down once scrolled to', () => {
    unmount()
    const many = makeRows(Array.from({ length: 1500 }, (_, i) => piece(`Part ${i + 1}`, 'body')), 1)
    unmount = mount(
      <ReviewPanel rows={many} setRows={() => undefined} resetRows={() => undefined} title="T" setTitle={() => undefined}
        author="" setAuthor={() => undefined} onCancel={() => undefined} onCreate={() => undefined} />,
    )
    const made = () => Array.from(document.querySelectorAll('[data-testid="import-row-title"]')).map((t) => t.textContent)
    expect(made().length).toBeLessThan(40)
    expect(made()[0]).toBe('Part 1')
    const table = document.querySelector('[data-testid="import-table"]') as HTMLElement
    // The heading (32 px) and 1000 rows of 44 px lie above.
    act(() => {
      table.scrollTop = 32 + 1000 * 44
      table.dispatchEvent(new Event('scroll'))
    })
    expect(made()).toContain('Part 1001')
    expect(made()).not.toContain('Part 1')
    // Numbers still count every body row before, made or not.
    const row = rowOf('Part 1001')
    expect(row.querySelector('[data-testid="import-row-number"]')?.textContent).toBe('Chapter 1001')
  }, 30_000)
})
