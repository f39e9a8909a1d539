import type { ChapterRecord } from '../model/types'
import { sectionKey, sectionNamesOfGenre, sectionsOfGenre } from './guideData'
import type { GuideSection } from './guideData'

type ChapterFields = Pick<ChapterRecord, 'id' | 'title' | 'trashed' | 'wordCount' | 'notes' | 'content'>

// Template chapters this guide made and the author never touched, whose titles are stale.
export function findReplaceableTemplates<C extends ChapterFields>(chapters: readonly C[], staleNames: ReadonlySet<string>): C[] {
  if (staleNames.size === 0) return []
  return chapters.filter((c) => {
    const content = (c.content ?? '').trim()
    return (
      !c.trashed &&
      c.id.startsWith('guide-') &&
      c.wordCount === 0 &&
      (c.notes ?? '').trim() === '' &&
      (content === '' || content === '<p></p>') &&
      staleNames.has(sectionKey(c.title))
    )
  })
}

// The section names of the previous genre that the chosen one does not list.
export function staleSectionNames(previousGenre: string | null | undefined, chosenGenre: string): Set<string> {
  const keep = sectionNamesOfGenre(chosenGenre)
  return new Set([...sectionNamesOfGenre(previousGenre)].filter((n) => !keep.has(n)))
}

// Whether a live chapter already carries the section's name.
export function addedNames(chapters: readonly Pick<ChapterRecord, 'title' | 'trashed'>[]): Set<string> {
  return new Set(chapters.filter((c) => !c.trashed).map((c) => sectionKey(c.title)))
}

// The check boxes on entering the structure step: required and recommended sections on.
export function initialSelection(genreId: string, added: ReadonlySet<string>): Record<string, boolean> {
  const selection: Record<string, boolean> = {}
  for (const s of sectionsOfGenre(genreId)) if (!added.has(sectionKey(s.name))) selection[s.id] = s.status !== 'optional'
  return selection
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

export function chosenSpecs(genreId: string, selection: Readonly<Record<string, boolean>>, added: ReadonlySet<string>): GuideSection[] {
  return sectionsOfGenre(genreId).filter((s) => selection[s.id] === true && !added.has(sectionKey(s.name)))
}

type Placed = Pick<ChapterRecord, 'title' | 'type' | 'trashed'>

// Puts the guide's new sections among the book's chapters in the order the genre gives them: a
// front section goes before the first front chapter that the genre lists later, or that it does
// not list at all (a foreword or prologue follows the title and copyright pages), else after the
// last front chapter; a back section goes before the first back chapter that the genre lists
// later, else after the last back chapter (a back chapter the genre does not list, such as an
// epilogue, stays before it).
export function placeGuideSections<C extends Placed>(chapters: readonly C[], made: readonly C[], genreId: string): C[] {
  const order = sectionsOfGenre(genreId).map((s) => sectionKey(s.name))
  const rank = (c: Placed): number => order.indexOf(sectionKey(c.title))
  const list = [...chapters]
  for (const c of made) {
    const own = rank(c)
    const live = list.map((x, i) => ({ x, i })).filter(({ x }) => !x.trashed)
    const same = live.filter(({ x }) => x.type === c.type)
    const later =
      c.type === 'front'
        ? same.find(({ x }) => rank(x) < 0 || rank(x) > own)
        : same.find(({ x }) => rank(x) > own)
    let at: number
    if (later) at = later.i
    else if (same.length > 0) at = same[same.length - 1].i + 1
    else if (c.type === 'front') at = live.find(({ x }) => x.type !== 'front')?.i ?? 0
    else at = list.length
    list.splice(at, 0, c)
  }
  return list
}
