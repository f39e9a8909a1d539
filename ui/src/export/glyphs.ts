// The glyph pre-flight of the print exports: characters of the book that no print font can draw
// would come out as empty boxes in the PDF. The print fonts are compiled into the application,
// so the back end answers which characters they cover (the union of every face, since the
// typesetter falls back across all of them), once per run, as alternating counts of absent and
// present code points (a few hundred numbers).
import { invoke } from '../bridge'
import { SCENE_BREAK_GLYPH } from '../editor/extensions'
import type { BookMetadata, BookTheme, ChapterRecord } from '../model/types'
import type { CheckIssue } from './kdp'

export class GlyphCoverage {
  // Code points where the coverage changes, absent to present and back, ascending.
  private readonly edges: number[] = []

  constructor(runs: readonly number[]) {
    let at = 0
    for (const n of runs) {
      at += n
      this.edges.push(at)
    }
  }

  has(codePoint: number): boolean {
    // The number of edges at or below the code point: odd inside a present run.
    let lo = 0
    let hi = this.edges.length
    while (lo < hi) {
      const mid = (lo + hi) >> 1
      if (this.edges[mid] <= codePoint) lo = mid + 1
      else hi = mid
    }
    return lo % 2 === 1
  }
}

let coverage: Promise<GlyphCoverage | null> | null = null

// Without an answer (an older back end, a failure) the check is left out: it only warns.
export function loadPrintCoverage(): Promise<GlyphCoverage | null> {
  if (!coverage) {
    coverage = Promise.resolve()
      .then(() => invoke<number[]>('print_font_coverage'))
      .then(
      (runs) => (Array.isArray(runs) ? new GlyphCoverage(runs) : null),
      () => {
        coverage = null
        return null
      },
    )
  }
  return coverage
}

// Characters that draw nothing by themselves: spacing, controls, format characters, variation
// selectors and the other default-ignorable ones.
const DRAWS_NOTHING = /[\p{White_Space}\p{Cc}\p{Cf}\p{Default_Ignorable_Code_Point}]/u

const REFERENCES: Readonly<Record<string, string>> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' }

// The text a chapter prints: its tags gone and its character references decoded. A scene break
// with a glyph of its own prints that glyph; one with the editor's default prints the theme's.
export function printedText(html: string): string {
  const glyphs = Array.from(html.matchAll(/\sdata-glyph="([^"]*)"/g), (m) => m[1]).filter((g) => g !== SCENE_BREAK_GLYPH)
  return [html.replace(/<[^>]*>/g, ' '), ...glyphs].join(' ').replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, ref: string) => {
    if (ref[0] !== '#') return REFERENCES[ref.toLowerCase()] ?? whole
    const code = ref[1] === 'x' || ref[1] === 'X' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10)
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole
  })
}

// The characters of the text that the fonts lack, each once, in the order they first appear.
export function missingCharacters(text: string, fonts: GlyphCoverage): string[] {
  const seen = new Set<string>()
  const missing: string[] = []
  for (const ch of text) {
    if (seen.has(ch)) continue
    seen.add(ch)
    if (!DRAWS_NOTHING.test(ch) && !fonts.has(ch.codePointAt(0) as number)) missing.push(ch)
  }
  return missing
}

const SHOWN = 6

function glyphWarning(where: string, missing: readonly string[]): CheckIssue {
  const shown = missing.slice(0, SHOWN).join(' ')
  const more = missing.length > SHOWN ? ` and ${missing.length - SHOWN} more` : ''
  return {
    kind: 'warning',
    text: `${where} uses characters the print fonts cannot draw (${shown}${more}); they would print as empty boxes.`,
  }
}

// One warning per place that holds characters the print fonts lack: the title page, the theme's
// ornaments, then each live chapter by its name.
export function glyphIssues(
  fonts: GlyphCoverage,
  live: readonly ChapterRecord[],
  metadata: Pick<BookMetadata, 'title' | 'subtitle' | 'author'>,
  theme: Pick<BookTheme, 'ornament' | 'sceneBreak'>,
): CheckIssue[] {
  const places: [string, string][] = [
    ['The title page', [metadata.title, metadata.subtitle ?? '', metadata.author].join(' ')],
    ['The theme’s ornament or scene break', `${theme.ornament ?? ''} ${theme.sceneBreak ?? ''}`],
  ]
  let body = 0
  for (const c of live) {
    if (c.type === 'body') body++
    const name = c.title || (c.type === 'body' ? `Chapter ${body}` : 'Untitled')
    places.push([`The chapter “${name}”`, `${c.title} ${printedText(c.content ?? '')}`])
  }
  return places.flatMap(([where, text]) => {
    const missing = missingCharacters(text, fonts)
    return missing.length > 0 ? [glyphWarning(where, missing)] : []
  })
}
