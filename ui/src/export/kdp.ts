// The KDP paperback tables and rules as the interface applies them. The tables are the very files
// the back end embeds, so both sides check a book against the same numbers.
import trimSizesTable from '../../../data/trim-sizes.json'
import kdpProfilesTable from '../../../data/kdp-page-count-profiles.json'
import type { InteriorColor } from '../model/types'

export type ProfileLetter = 'A' | 'B' | 'C' | 'D'

export interface TrimSize {
  id: string
  label: string
  widthIn: number
  heightIn: number
  pageCountProfile: string
}

export interface PageBand {
  min: number
  max: number
}

export interface MarginBand {
  minPages: number
  maxPages: number
  insideMarginIn: number
}

export interface KdpPageCountProfiles {
  marginStepFunction: MarginBand[]
  profiles: Record<string, Partial<Record<InteriorColor, PageBand | null>>>
}

export interface CheckIssue {
  kind: 'error' | 'warning'
  text: string
}

export const trimSizes: readonly TrimSize[] = trimSizesTable.map((t) => ({
  id: t.id,
  label: t.label,
  widthIn: t.widthIn,
  heightIn: t.heightIn,
  pageCountProfile: t.pageCountProfile,
}))

export const kdpPageCountProfiles: KdpPageCountProfiles = kdpProfilesTable as KdpPageCountProfiles

export const interiorColorOptions: readonly { value: InteriorColor; label: string }[] = [
  { value: 'bwWhite', label: 'B&W white' },
  { value: 'bwCream', label: 'B&W cream' },
  { value: 'stdColor', label: 'Std color' },
  { value: 'premiumColor', label: 'Premium color' },
]

export const profileNames: Record<ProfileLetter, string> = {
  A: 'Standard',
  B: 'Mid-large',
  C: 'Square/letter',
  D: 'A4',
}

const LETTERS: readonly string[] = ['A', 'B', 'C', 'D']

export const A4_STD_COLOR_ERROR =
  'KDP A4 trim does not support Std color. Choose Premium color, B&W white, or B&W cream — or switch to a non-A4 trim.'
const PROFILE_D_NO_STD_COLOR =
  'KDP Paperback Profile D (A4) does not support Std color. Choose Premium color, B&W white, or B&W cream — or switch to a non-A4 trim.'

export function colorModeLabel(colour: InteriorColor): string {
  return interiorColorOptions.find((o) => o.value === colour)?.label ?? colour
}

export function findTrimSize(id: string): TrimSize | undefined {
  return trimSizes.find((t) => t.id === id)
}

export function profileForTrim(trimId: string, trims: readonly TrimSize[] = trimSizes): ProfileLetter {
  const row = trims.find((t) => t.id === trimId)
  if (!row) throw new Error(`Unknown trim size: ${trimId}`)
  if (!LETTERS.includes(row.pageCountProfile)) {
    throw new Error(
      `Folivra configuration error: trim '${trimId}' has unknown pageCountProfile '${row.pageCountProfile}' (expected one of A, B, C, D)`,
    )
  }
  return row.pageCountProfile as ProfileLetter
}

export function profileBand(
  letter: string,
  colour: InteriorColor,
  table: KdpPageCountProfiles = kdpPageCountProfiles,
): PageBand {
  const profile = Object.prototype.hasOwnProperty.call(table.profiles, letter) ? table.profiles[letter] : undefined
  if (!profile) throw new Error(`Folivra configuration error: unknown KDP profile '${letter}'`)
  const band = profile[colour]
  if (!band) {
    if (colour === 'stdColor') throw new Error(PROFILE_D_NO_STD_COLOR)
    throw new Error(`Folivra configuration error: unknown KDP profile '${letter}'`)
  }
  return band
}

// The band, or none where `profileBand` fails.
export function profileBandOrNull(letter: string, colour: InteriorColor): PageBand | null {
  try {
    return profileBand(letter, colour)
  } catch {
    return null
  }
}

export function a4StdColorIssue(letter: string, colour: InteriorColor): CheckIssue | null {
  return letter === 'D' && colour === 'stdColor' ? { kind: 'error', text: A4_STD_COLOR_ERROR } : null
}

export function pageRangeIssue(letter: string, colour: InteriorColor, pages: number): CheckIssue | null {
  const band = profileBandOrNull(letter, colour)
  if (!band) return null
  const label = colorModeLabel(colour)
  if (pages > band.max) {
    return {
      kind: 'error',
      text: `KDP Profile ${letter} in ${label} supports ${band.min}–${band.max} pages; this book has ${pages} pages. Reduce content, change color choice, or pick a higher-cap trim.`,
    }
  }
  if (pages < band.min) {
    return {
      kind: 'error',
      text: `KDP Profile ${letter} in ${label} requires at least ${band.min} pages; this book has ${pages} pages.`,
    }
  }
  return null
}

// The same range judged on the dialog's estimate from the words. Above the maximum it refuses as
// the back end does, which refuses on the words too; below the minimum it only warns: a book of
// verse, recipes or pictures has many more pages than its words, and the back end judges it by
// the count of the typeset book.
export function estimatedRangeIssue(letter: string, colour: InteriorColor, pages: number): CheckIssue | null {
  const band = profileBandOrNull(letter, colour)
  if (!band || pages >= band.min) return pageRangeIssue(letter, colour, pages)
  return {
    kind: 'warning',
    text: `KDP Profile ${letter} in ${colorModeLabel(colour)} requires at least ${band.min} pages; the word count suggests about ${pages}. The page count of the typeset book decides when the PDF is made.`,
  }
}

export function nearCapThreshold(max: number): number {
  return Math.ceil((max * 9) / 10)
}

export function nearCapIssue(letter: string, colour: InteriorColor, pages: number): CheckIssue | null {
  const band = profileBandOrNull(letter, colour)
  if (!band) return null
  if (pages < band.max && pages >= nearCapThreshold(band.max)) {
    return {
      kind: 'warning',
      text: `Close to KDP's cap for this trim and color (${band.max} pages max). Verify final page count after export.`,
    }
  }
  return null
}

export function insideMarginFor(pages: number, table: KdpPageCountProfiles = kdpPageCountProfiles): number {
  const band = table.marginStepFunction.find((b) => b.minPages <= pages && pages <= b.maxPages)
  if (!band) {
    throw new Error(
      `KDP Paperback: page count ${pages} is outside the supported range (24–828). Adjust the manuscript or trim/color choice.`,
    )
  }
  return band.insideMarginIn
}

export function validateKdpTables(
  trims: readonly TrimSize[] = trimSizes,
  table: KdpPageCountProfiles = kdpPageCountProfiles,
): void {
  for (const letter of LETTERS) {
    if (!table.profiles || !Object.prototype.hasOwnProperty.call(table.profiles, letter)) {
      throw new Error(`Folivra configuration error: data/kdp-page-count-profiles.json is missing profile '${letter}'`)
    }
  }
  if (!table.marginStepFunction || table.marginStepFunction.length === 0) {
    throw new Error('Folivra configuration error: marginStepFunction is empty')
  }
  for (const t of trims) profileForTrim(t.id, trims)
}

// Broken tables stop the interface at load, not in the middle of an export.
validateKdpTables()
