// The option panel of the chosen export card.
import { useEffect, useMemo, useState } from 'react'
import type { CSSProperties, ReactNode } from 'react'
import { invoke } from '../bridge'
import { activeThemeOf } from '../model/themes'
import { useThemeStore } from '../stores/themeStore'
import { buildEpubTheme } from './payloads'
import { ToggleSwitch } from '../panels/widgets'
import type { InteriorColor } from '../model/types'
import { PAGE_COUNT_TARGETS, printPageCount } from '../publish/pageCount'
import { liveChaptersOf, totalWordsOf, useProjectStore } from '../stores/projectStore'
import { fonts, uiPalette } from '../styles/palette'
import type { ExportFormat } from './formats'
import { epubPictureBytes, kindleSizeKb } from './formats'
import { insideMarginFor, interiorColorOptions, nearCapThreshold, profileBandOrNull, profileForTrim, profileNames, findTrimSize, trimSizes } from './kdp'
import type { PageBand, ProfileLetter, TrimSize } from './kdp'

const WARNING = '#c4953a'
export const STD_COLOR_A4 = 'Std color is not available for A4. Choose Premium color or a B&W option.'
const STD_COLOR_PROFILE_C = 'ℹ Std color allows higher page counts on this trim (600 vs 590 for B&W).'

export function profileLetterOf(trimId: string): ProfileLetter {
  try {
    return profileForTrim(trimId)
  } catch {
    return 'A'
  }
}

const clampForMargin = (pages: number) => Math.min(828, Math.max(24, pages))

// The count is the exported paperback's own, or the estimate from the words, which says so.
export function gutterLine(pages: number, estimated = false): string {
  const count = estimated ? `about ${pages.toLocaleString()} pages (estimated from the word count)` : `${pages.toLocaleString()} pages`
  return `Gutter: ${insideMarginFor(clampForMargin(pages)).toFixed(3)}″ at ${count}`
}

export const isNearCap = (band: PageBand | null, pages: number): boolean =>
  band !== null && nearCapThreshold(band.max) <= pages && pages < band.max

const panel: CSSProperties = {
  marginTop: 14,
  padding: '12px 14px',
  border: `1px solid ${uiPalette.borderLight}`,
  borderRadius: 8,
  background: uiPalette.parchmentLight,
  fontSize: 14,
  display: 'flex',
  flexDirection: 'column',
  gap: 8,
}
const label: CSSProperties = { fontFamily: fonts.caps, letterSpacing: '0.1em', fontSize: 13, color: uiPalette.inkLight }

export interface ExportOptionsProps {
  format: ExportFormat
  trimSize: string
  setTrimSize(id: string): void
  colour: InteriorColor
  setColour(c: InteriorColor): void
  frontMatter: boolean
  setFrontMatter(on: boolean): void
}

export function ExportOptions(props: ExportOptionsProps) {
  switch (props.format.id) {
    case 'kdp':
      return <KindleDetails />
    case 'd2d':
      return (
        <div style={panel} data-testid="options-d2d">
          <span>CSS: External stylesheet</span>
          <span>Metadata: Standard Dublin Core</span>
          <span>Accessibility: VoiceOver tags included</span>
        </div>
      )
    case 'kdp-paperback':
      return <PaperbackOptions {...props} />
    case 'digital-pdf':
      return (
        <div style={panel} data-testid="options-digital">
          <span>
            Optimised for screen reading and lead-magnet distribution. No print conventions: symmetric margins, single-page cover, no blank
            verso pages, continuous pagination.
          </span>
          <TrimChoice trimSize={props.trimSize} setTrimSize={props.setTrimSize} />
          <FrontMatterSwitch on={props.frontMatter} set={props.setFrontMatter} onText="Include front matter (copyright, TOC)" offText="Body chapters only" />
        </div>
      )
    default:
      return null
  }
}

// The bytes of the fonts the Kindle EPUB embeds for the active theme, as the back end counts them.
function useEmbeddedFontBytes(): number {
  const theme = useThemeStore(activeThemeOf)
  const t = buildEpubTheme(theme)
  const families = [t.bodyFamily, t.headingFamily, t.chapterNumberFamily, t.dropCapFamily].join('\n')
  const [bytes, setBytes] = useState(0)
  useEffect(() => {
    let live = true
    Promise.resolve()
      .then(() => invoke<number>('epub_font_bytes', { families }))
      .then((n) => live && setBytes(typeof n === 'number' && n > 0 ? n : 0))
      .catch(() => undefined)
    return () => {
      live = false
    }
  }, [families])
  return bytes
}

function KindleDetails() {
  const cover = useProjectStore((s) => s.metadata.cover)
  const fontBytes = useEmbeddedFontBytes()
  const chapters = useProjectStore((s) => s.chapters)
  const words = totalWordsOf({ chapters })
  const live = useMemo(() => liveChaptersOf({ chapters }), [chapters])
  const pictureBytes = useMemo(() => epubPictureBytes(live.map((c) => c.content ?? '')), [live])
  const count = live.length
  return (
    <div style={panel} data-testid="options-kdp">
      <span>CSS: Inline (required for KDP)</span>
      {cover ? <span>Cover: {cover.width}×{cover.height}px</span> : <span style={{ color: WARNING }}>⚠ No cover image — KDP requires one</span>}
      <span>
        Estimated size: ~{kindleSizeKb(words, cover?.base64, fontBytes, count, pictureBytes).toLocaleString()} KB · {count} chapters
      </span>
    </div>
  )
}

function Row({ name, children }: { name: string; children: ReactNode }) {
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 12, flexWrap: 'wrap' }}>
      <span style={{ ...label, width: 96 }}>{name}</span>
      {children}
    </div>
  )
}

function TrimChoice({ trimSize, setTrimSize }: { trimSize: string; setTrimSize(id: string): void }) {
  const row = findTrimSize(trimSize) ?? (findTrimSize('6x9') as TrimSize)
  return (
    <Row name="Trim Size">
      <select
        aria-label="Trim Size"
        value={row.id}
        onChange={(e) => setTrimSize(e.target.value)}
        style={{ fontFamily: fonts.ui, fontSize: 14, padding: '3px 6px', borderRadius: 5, border: `1px solid ${uiPalette.border}`, background: uiPalette.parchment }}
      >
        {trimSizes.map((t) => (
          <option key={t.id} value={t.id}>
            {t.label}
          </option>
        ))}
      </select>
      <span style={{ color: uiPalette.inkLight }}>
        {row.widthIn}″ × {row.heightIn}″
      </span>
    </Row>
  )
}

function FrontMatterSwitch({ on, set, onText, offText }: { on: boolean; set(on: boolean): void; onText: string; offText: string }) {
  return (
    <Row name="Front Matter">
      <ToggleSwitch on={on} onToggle={() => set(!on)} ariaLabel="Include front matter" />
      <span>{on ? onText : offText}</span>
    </Row>
  )
}

function PaperbackOptions(props: ExportOptionsProps) {
  const chapters = useProjectStore((s) => s.chapters)
  const exported = useProjectStore((s) => s.exportedFiles)
  const letter = profileLetterOf(props.trimSize)
  const band = profileBandOrNull(letter, props.colour)
  // The exported paperback's own count, once there is one; the estimate before.
  const count = printPageCount(exported, chapters, PAGE_COUNT_TARGETS.kdpPaperback)
  const pages = count.pages

  const choose = (c: InteriorColor) => {
    props.setColour(c)
    const store = useProjectStore.getState()
    const formats = store.metadata.formats
    if (formats.paperback.interiorColor !== c) {
      store.updateMetadata({ formats: { ...formats, paperback: { ...formats.paperback, interiorColor: c } } })
    }
  }

  return (
    <div style={panel} data-testid="options-kdp-paperback">
      <TrimChoice trimSize={props.trimSize} setTrimSize={props.setTrimSize} />
      <Row name="Interior">
        <div role="radiogroup" aria-label="Interior color" style={{ display: 'flex', gap: 10, flexWrap: 'wrap' }}>
          {interiorColorOptions.map((o) => {
            const disabled = letter === 'D' && o.value === 'stdColor'
            return (
              <label key={o.value} title={disabled ? STD_COLOR_A4 : undefined} style={{ display: 'flex', alignItems: 'center', gap: 4, opacity: disabled ? 0.5 : 1 }}>
                <input type="radio" name="interior-color" value={o.value} checked={props.colour === o.value} disabled={disabled} onChange={() => choose(o.value)} />
                {o.label}
              </label>
            )
          })}
        </div>
      </Row>
      {letter === 'C' && (
        <span title={STD_COLOR_PROFILE_C} style={{ color: uiPalette.inkLight, fontSize: 13 }}>
          {STD_COLOR_PROFILE_C}
        </span>
      )}
      {letter === 'D' && <span style={{ color: uiPalette.inkLight, fontSize: 13 }}>{STD_COLOR_A4}</span>}
      <FrontMatterSwitch
        on={props.frontMatter}
        set={props.setFrontMatter}
        onText="Include front matter (title page, copyright, dedication)"
        offText="Chapter-only proof print"
      />
      <div data-testid="paperback-summary" style={{ display: 'flex', flexDirection: 'column', gap: 3, fontSize: 13, color: uiPalette.inkMid }}>
        <span>
          KDP Profile {letter} ({profileNames[letter]}){band ? ` · Max ${band.max} pages` : ''}
        </span>
        <span>{gutterLine(pages, count.file === null)}</span>
        {isNearCap(band, pages) && <span style={{ color: WARNING }}>⚠ Near cap — verify final page count after export.</span>}
        <span>Cover is uploaded to KDP separately — not included in this PDF.</span>
      </div>
    </div>
  )
}
