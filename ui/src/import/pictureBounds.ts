// The bounds on the pictures a Word manuscript places in its text. The converter writes a
// picture into the HTML as a data URL at every place the text shows it, so a package that holds
// one picture of a few megabytes and places it thousands of times would become gigabytes of
// text: the worker, then the page, would run out of memory. The places are counted in the
// package's own markup, before the converter runs.
import { ImportRefusal } from './importRefusal'

const MIB = 1024 * 1024

export const pictureLimits = {
  // Places of one picture: one on every chapter opening of the largest book, and more.
  placesOfOnePicture: 10_000,
  // The data URLs of all the places together, as the review and the project hold them: as
  // much as a saved project may put back into its chapters.
  dataUrlBytes: 256 * MIB,
}
export type PictureLimits = typeof pictureLimits

export const tooManyPlaces = (limits: PictureLimits = pictureLimits): string =>
  `This file could not be imported: it places one picture more than ${limits.placesOfOnePicture.toLocaleString('en-US')} times.`
export const picturesTooLarge = (limits: PictureLimits = pictureLimits): string =>
  `This file could not be imported: its pictures, at every place the text shows them, come to more than ${limits.dataUrlBytes / MIB} MiB.`

// The parts whose text the converter reads, each with its relationships.
export const TEXT_PARTS = ['word/document.xml', 'word/footnotes.xml', 'word/endnotes.xml', 'word/comments.xml'] as const
export const relationshipsOf = (part: string): string => part.replace(/([^/]+)$/, '_rels/$1.rels')

// A picture's place: a DrawingML picture or a VML image, whatever the prefix of its namespace.
const PLACE = /<(?:[\w.-]+:)?(?:blip|imagedata)\b[^>]*>/g
const PLACE_REFERENCE = /\s[\w.-]+:(?:embed|id)\s*=\s*"([^"]*)"/
const RELATIONSHIP = /<(?:[\w.-]+:)?Relationship\b[^>]*>/g
const attribute = (tag: string, name: string): string | null => new RegExp(`\\s${name}\\s*=\\s*"([^"]*)"`).exec(tag)?.[1] ?? null

// The package entry a relationship of `part` targets ("media/a.png" from "word/document.xml").
function resolveTarget(part: string, target: string): string {
  const parts = target.startsWith('/') ? [] : part.split('/').slice(0, -1)
  for (const piece of target.split('/')) {
    if (piece === '..') parts.pop()
    else if (piece && piece !== '.') parts.push(piece)
  }
  return parts.join('/')
}

function relationships(part: string, xml: string | undefined): Map<string, string> {
  const targets = new Map<string, string>()
  for (const m of (xml ?? '').matchAll(RELATIONSHIP)) {
    const id = attribute(m[0], 'Id')
    const target = attribute(m[0], 'Target')
    if (id === null || target === null || /^external$/i.test(attribute(m[0], 'TargetMode') ?? '')) continue
    targets.set(id, resolveTarget(part, target))
  }
  return targets
}

// The length of one picture's data URL: its header (a short content type) and its Base64 text.
const DATA_URL_HEADER = 40
const dataUrlBytes = (bytes: number): number => DATA_URL_HEADER + 4 * Math.ceil(bytes / 3)

// Throws an ImportRefusal when one picture is placed too often, or the places together would
// be more data-URL text than a project holds. `parts` holds the text parts and their
// relationships; `sizes` the unpacked size of every entry.
export function checkPicturePlaces(
  parts: ReadonlyMap<string, string>,
  sizes: ReadonlyMap<string, number>,
  limits: PictureLimits = pictureLimits,
): void {
  const places = new Map<string, number>()
  let total = 0
  for (const part of TEXT_PARTS) {
    const xml = parts.get(part)
    if (xml === undefined) continue
    const targets = relationships(part, parts.get(relationshipsOf(part)))
    for (const m of xml.matchAll(PLACE)) {
      const id = PLACE_REFERENCE.exec(m[0])?.[1]
      const entry = id === undefined ? undefined : targets.get(id)
      const size = entry === undefined ? undefined : sizes.get(entry)
      if (entry === undefined || size === undefined) continue
      const count = (places.get(entry) ?? 0) + 1
      places.set(entry, count)
      if (count > limits.placesOfOnePicture) throw new ImportRefusal(tooManyPlaces(limits))
      total += dataUrlBytes(size)
      if (total > limits.dataUrlBytes) throw new ImportRefusal(picturesTooLarge(limits))
    }
  }
}
