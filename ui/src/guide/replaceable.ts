import type { ChapterRecord } from '../model/types'
import { normalizeTitle, sectionNamesOfGenre, sectionsOfGenre } from './guideData'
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
      staleNames.has(normalizeTitle(c.title))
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
  return new Set(chapters.filter((c) => !c.trashed).map((c) => normalizeTitle(c.title)))
}

// The check boxes on entering the structure step: required and recommended sections on.
export function initialSelection(genreId: string, added: ReadonlySet<string>): Record<string, boolean> {
  const selection: Record<string, boolean> = {}
  for (const s of sectionsOfGenre(genreId)) if (!added.has(normalizeTitle(s.name))) selection[s.id] = s.status !== 'optional'
  return selection
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

export function chosenSpecs(genreId: string, selection: Readonly<Record<string, boolean>>, added: ReadonlySet<string>): GuideSection[] {
  return sectionsOfGenre(genreId).filter((s) => selection[s.id] === true && !added.has(normalizeTitle(s.name)))
}
