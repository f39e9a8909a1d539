import type { BookTheme } from './types'

// The six built-in typographic themes, in display order. Fixed: themes cannot be added or changed.
export const THEMES: readonly BookTheme[] = Object.freeze([
  {
    id: 'classic',
    name: 'Classic',
    description: 'Centered titles, traditional drop caps',
    body: { family: "'EB Garamond', serif", size: 17.5, lineHeight: 1.8 },
    heading: { family: "'Cormorant Garamond', serif", size: 32, align: 'center', weight: 400 },
    chapterNumber: { show: true, family: "'EB Garamond', serif" },
    paragraph: { indent: '1.5em', spacing: '0.9em' },
    dropCap: { enabled: true, family: "'Cormorant Garamond', serif", size: 64, lines: 3, color: '#a35e40' },
    ornament: '\u2550\u2550\u2550',
    sceneBreak: '\u2726 \u2726 \u2726',
    runningHeader: true,
  },
  {
    id: 'modern',
    name: 'Modern',
    description: 'Clean headings, minimal ornaments',
    body: { family: "'Source Serif Pro', serif", size: 17, lineHeight: 1.75 },
    heading: { family: "'Montserrat', sans-serif", size: 28, align: 'left', weight: 600 },
    chapterNumber: { show: true, family: "'Montserrat', sans-serif" },
    paragraph: { indent: '1.3em', spacing: '0.85em' },
    dropCap: { enabled: false },
    ornament: '\u2014',
    sceneBreak: '\u2022 \u2022 \u2022',
    runningHeader: true,
  },
  {
    id: 'literary',
    name: 'Literary',
    description: 'Elegant spacing, decorative breaks',
    body: { family: "'Libre Baskerville', serif", size: 16.5, lineHeight: 1.85 },
    heading: { family: "'Playfair Display', serif", size: 30, align: 'center', weight: 400 },
    chapterNumber: { show: true, family: "'Libre Baskerville', serif" },
    paragraph: { indent: '1.6em', spacing: '0.95em' },
    dropCap: { enabled: true, family: "'Playfair Display', serif", size: 62, lines: 3, color: '#a35e40' },
    ornament: '\u2726',
    sceneBreak: '\u274a  \u274a  \u274a',
    runningHeader: true,
  },
  {
    id: 'minimal',
    name: 'Minimal',
    description: 'No ornaments, clean and sparse',
    body: { family: "'Crimson Text', serif", size: 17.5, lineHeight: 1.8 },
    heading: { family: "'Lato', sans-serif", size: 26, align: 'left', weight: 300 },
    chapterNumber: { show: false, family: "'Lato', sans-serif" },
    paragraph: { indent: '0', spacing: '1.1em' },
    dropCap: { enabled: false },
    ornament: '',
    sceneBreak: '',
    runningHeader: false,
  },
  {
    id: 'romantic',
    name: 'Romantic',
    description: 'Generous spacing, floral ornaments',
    body: { family: "'Cormorant Garamond', serif", size: 18, lineHeight: 1.95 },
    heading: { family: "'Cormorant SC', serif", size: 30, align: 'center', weight: 400 },
    chapterNumber: { show: true, family: "'Cormorant SC', serif" },
    paragraph: { indent: '1.8em', spacing: '1em' },
    dropCap: { enabled: true, family: "'Cormorant SC', serif", size: 72, lines: 3, color: '#a35e40' },
    ornament: '\u2767',
    sceneBreak: '\u269c',
    runningHeader: true,
  },
  {
    id: 'thriller',
    name: 'Thriller',
    description: 'Tight, pacy, minimal whitespace',
    body: { family: "'Merriweather', serif", size: 16, lineHeight: 1.6 },
    heading: { family: "'Raleway', sans-serif", size: 26, align: 'left', weight: 600 },
    chapterNumber: { show: true, family: "'Raleway', sans-serif" },
    paragraph: { indent: '1.2em', spacing: '0.7em' },
    dropCap: { enabled: false },
    ornament: '',
    sceneBreak: '\u2014\u2014\u2014',
    runningHeader: false,
  },
] satisfies BookTheme[])

export const DEFAULT_THEME_ID = 'classic'

// What a reader uses where a theme does not give a drop-cap value or scene-break glyphs.
export const DROP_CAP_FALLBACK = { size: 64, lines: 3, color: '#a35e40' } as const
export const SCENE_BREAK_FALLBACK = '\u2726 \u2726 \u2726'

export function themeById(id: string): BookTheme | undefined {
  return THEMES.find((t) => t.id === id)
}

export function isThemeId(id: unknown): id is string {
  return typeof id === 'string' && themeById(id) !== undefined
}

export function activeThemeOf(state: { activeThemeId: string }): BookTheme {
  return themeById(state.activeThemeId) ?? (themeById(DEFAULT_THEME_ID) as BookTheme)
}
