// The KDP eBook and paperback pages of the publishing helper.
import { useEffect, useState } from 'react'
import { invoke } from '../bridge'
import { htmlToPlainText, sanitizeDescriptionHtml } from '../panels/description'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { uiPalette } from '../styles/palette'
import { PAGE_COUNT_TARGETS, printPageCount } from './pageCount'
import { loadServiceSettings, siteUrl } from '../settings/serviceSettings'
import { groupDigits, kdpDisplayDate, splitAuthorName } from './listing'
import { languageName } from './platformSteps'
import {
  dollars,
  ebookPriceRange,
  fullCoverHeight,
  fullCoverWidth,
  kdpEbookRoyalty,
  minimumListPrice,
  paperbackRoyalty,
  plainNumber,
  printingCost,
  spineWidth,
  trimChoiceText,
  trimOptions,
  trimOrDefault,
} from './printMath'
import type { PaperColor, PrintColorMode } from './printMath'
import {
  ChoiceButtons,
  CopyButton,
  CoverFileRow,
  ExportedFileRow,
  MutedNote,
  PrimaryButton,
  PublishFieldRow,
  SectionHeading,
  StepGuide,
  TextLink,
  TintBox,
  openExternalUrl,
  stateColors,
  PageCountSource,
} from './rows'

export const kAmazonDescriptionLimit = 4000

export interface PageProps {
  onFixExport: () => void
}

export function GenerateLink({ kind }: { kind: 'description' | 'keywords' }) {
  return <TextLink onClick={() => useUiStore.getState().openAiModal(kind)}>Generate with Folivri →</TextLink>
}

// The HTML description is shown only as the sanitiser rebuilds it, wherever it came from.
function KdpDescriptionRow({ variant }: { variant: 'ebook' | 'paperback' }) {
  const description = useProjectStore((s) => s.metadata.description) ?? ''
  if (!description.trim()) return <PublishFieldRow kdpLabel="Description" kdpPage="KDP Page 1" missingHint={<GenerateLink kind="description" />} />
  const html = sanitizeDescriptionHtml(description)
  const text = htmlToPlainText(description)
  const over = text.length > kAmazonDescriptionLimit
  const countStyle = over ? { color: stateColors.error, fontWeight: variant === 'ebook' ? 500 : undefined } : { color: uiPalette.muted }
  return (
    <PublishFieldRow
      kdpLabel="Description"
      kdpPage="KDP Page 1"
      actions={
        <>
          <CopyButton value={html} label="Copy HTML" />
          <CopyButton value={text} label="Copy Text" />
        </>
      }
    >
      <div
        data-testid="kdp-description"
        style={{ maxHeight: over ? 120 : 80, overflowY: 'auto', border: `1px solid ${uiPalette.borderLight}`, padding: '4px 8px', borderRadius: 4 }}
        dangerouslySetInnerHTML={{ __html: html }}
      />
      <div style={{ fontSize: 12, marginTop: 4, ...countStyle }}>
        {groupDigits(text.length)} / 4,000 characters
        {over && (variant === 'ebook' ? " — exceeds Amazon's 4,000 character limit. Edit in the Folivri tab." : " — exceeds Amazon's limit.")}
      </div>
    </PublishFieldRow>
  )
}

export function KdpBookDetails({ variant }: { variant: 'ebook' | 'paperback' }) {
  const m = useProjectStore((s) => s.metadata)
  const { first, last } = splitAuthorName(m.author)
  const keywords = m.keywords ?? []
  const codes = m.bisacCodes ?? []
  return (
    <>
      <SectionHeading text={variant === 'ebook' ? 'KDP eBook — Book Details' : 'KDP Paperback — Book Details'} />
      <PublishFieldRow kdpLabel="Language" kdpPage="KDP Page 1" value={languageName(m.language)} />
      <PublishFieldRow kdpLabel="Book Title" kdpPage="KDP Page 1" value={m.title ?? ''} />
      <PublishFieldRow kdpLabel="Subtitle" kdpPage="KDP Page 1 · optional" value={m.subtitle ?? ''} />
      <PublishFieldRow kdpLabel="Series" kdpPage="KDP Page 1 · optional" value={m.series ?? ''} />
      <PublishFieldRow kdpLabel="Edition Number" kdpPage="KDP Page 1" value={m.edition || '1'} />
      <PublishFieldRow kdpLabel="Author — First Name" kdpPage="KDP Page 1" value={first} />
      <PublishFieldRow kdpLabel="Author — Last Name" kdpPage="KDP Page 1" value={last} />
      <MutedNote>
        Verify the name split is correct — KDP asks for first and last name separately. If this is a pen name, your legal name is collected
        separately for tax purposes.
      </MutedNote>
      <KdpDescriptionRow variant={variant} />
      <PublishFieldRow kdpLabel="Publishing Rights" kdpPage="KDP Page 1" value="I own the copyright and hold the necessary publishing rights." />
      {Array.from({ length: 7 }, (_, i) => (
        <PublishFieldRow key={i} kdpLabel={`Keyword ${i + 1}`} kdpPage="KDP Page 1" value={keywords[i] ?? ''} missingHint={<GenerateLink kind="keywords" />} />
      ))}
      <PublishFieldRow kdpLabel="Category 1" kdpPage="KDP Page 1" value={codes[0] ?? ''} />
      <PublishFieldRow kdpLabel="Category 2" kdpPage="KDP Page 1" value={codes[1] ?? ''} />
      <PublishFieldRow kdpLabel="Adult Content" kdpPage="KDP Page 1" value="No" />
    </>
  )
}

// An edited price field: no finite number gives 0, a negative one 0.
export function readPrice(text: string): number {
  const n = Number.parseFloat(text)
  return Number.isFinite(n) && n > 0 ? n : 0
}

const roundCents = (n: number): number => Math.round(n * 100) / 100

// `sizeMb`: the size of the Kindle EPUB the fee is charged on (1 MB before one is exported).
export function ebookPricing(price: number, genre: string | null | undefined, sizeMb = 1) {
  const used = Number.isFinite(price) && price > 0 ? roundCents(price) : 0
  const range = ebookPriceRange(genre)
  const rangeLine = range && genre ? `Most ${genre.replace(/-/g, ' ')} eBooks are priced between ${dollars(range[0])}–${dollars(range[1])}.` : null
  if (used === 0) return { free: true as const, rangeLine }
  const r = kdpEbookRoyalty(used, sizeMb)
  return {
    free: false as const,
    tier: r.tier,
    delivery: r.deliveryCost === null ? null : `Delivery: ~${dollars(r.deliveryCost)}`,
    net: `Net per sale: ${dollars(r.netPerSale)}`,
    lowTierNote: r.tier === '35%',
    rangeLine,
  }
}

function PriceInput({ label, initial, onChange }: { label: string; initial: string; onChange: (n: number) => void }) {
  const [text, setText] = useState(initial)
  return (
    <label style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: 13, color: uiPalette.inkMid }}>
      {label}
      <span>$</span>
      <input
        type="number"
        min={0}
        step={0.01}
        value={text}
        aria-label={label}
        onChange={(e) => {
          setText(e.target.value)
          onChange(readPrice(e.target.value))
        }}
        style={{ width: 90, padding: '4px 6px', border: `1px solid ${uiPalette.border}`, borderRadius: 4, background: uiPalette.parchmentLight }}
      />
    </label>
  )
}

// The size of the exported Kindle EPUB in MB (1,048,576 bytes), or null before there is one.
function useExportedKindleMb(): number | null {
  const path = useProjectStore((s) => s.exportedFiles.epub.kdp ?? null)
  const [mb, setMb] = useState<number | null>(null)
  useEffect(() => {
    let live = true
    setMb(null)
    if (path) {
      Promise.resolve()
        .then(() => invoke<number | null>('file_size', { path }))
        .then((bytes) => live && setMb(typeof bytes === 'number' && bytes > 0 ? bytes / 1_048_576 : null))
        .catch(() => undefined)
    }
    return () => {
      live = false
    }
  }, [path])
  return mb
}

export function EbookPriceCalculator({ genre }: { genre: string | null | undefined }) {
  const [price, setPrice] = useState(4.99)
  const exportedMb = useExportedKindleMb()
  const p = ebookPricing(price, genre, exportedMb ?? 1)
  return (
    <div data-testid="ebook-calculator">
      <PriceInput label="Your eBook price" initial="4.99" onChange={setPrice} />
      {p.free ? (
        <TintBox color={stateColors.warning} tint="rgba(196,149,58,0.06)">
          <span style={{ color: stateColors.warning }}>Free — Amazon only allows free pricing through KDP Select price promotions.</span>
        </TintBox>
      ) : (
        <div style={{ marginTop: 8, fontSize: 13, lineHeight: 1.7 }}>
          <div style={{ color: p.tier === '70%' ? stateColors.success : stateColors.warning, fontWeight: 500 }}>{p.tier} royalty tier</div>
          {p.delivery && (
            <div data-testid="ebook-delivery">
              {p.delivery}
              {exportedMb !== null && <span style={{ color: uiPalette.muted }}> for your {exportedMb.toFixed(1)} MB Kindle EPUB</span>}
            </div>
          )}
          <div>{p.net}</div>
          {p.lowTierNote && <div style={{ color: uiPalette.muted }}>Prices below $2.99 or above $9.99 fall to the 35% tier.</div>}
        </div>
      )}
      {p.rangeLine && <MutedNote>{p.rangeLine}</MutedNote>}
    </div>
  )
}

export function KdpEbookPage({ onFixExport }: PageProps) {
  const epub = useProjectStore((s) => s.lastExportedEpub) ?? ''
  const hasCover = useProjectStore((s) => s.metadata.cover !== null && s.metadata.cover !== undefined)
  const genre = useProjectStore((s) => s.projectSettings.genre)
  const site = loadServiceSettings().sites.kdp
  return (
    <div data-testid="page-kdp-ebook">
      <KdpBookDetails variant="ebook" />
      <SectionHeading text="KDP eBook — Content" />
      <PublishFieldRow kdpLabel="DRM" kdpPage="KDP Page 2" actions={<CopyButton value="No" />}>
        No <MutedNote>Most indie authors disable DRM.</MutedNote>
      </PublishFieldRow>
      <ExportedFileRow kdpLabel="Manuscript File" kdpPage="KDP Page 2" path={epub} file={{ format: 'epub', variant: 'kdp' }} onExport={onFixExport} />
      <CoverFileRow hasCover={hasCover} />
      <SectionHeading text="KDP eBook — Pricing" />
      <EbookPriceCalculator genre={genre} />
      <TintBox>
        <b>KDP Select.</b> Enroll for Kindle Unlimited access and 70% royalty in additional markets. Requires 90-day Amazon exclusivity.
      </TintBox>
      <PrimaryButton wide onClick={() => openExternalUrl(siteUrl(site, '/en_US/bookshelf'))}>
        Open KDP Dashboard →
      </PrimaryButton>
      <StepGuide platform="kdp-ebook" />
    </div>
  )
}

// ---- Paperback -------------------------------------------------------------------------------

export function coverSize(pages: number, paper: PaperColor, trimId: string | null | undefined) {
  const trim = trimOrDefault(trimId)
  const spine = spineWidth(pages, paper)
  const width = fullCoverWidth(trim.widthIn, spine)
  const height = fullCoverHeight(trim.heightIn)
  return {
    trim,
    spine,
    spineText: `${plainNumber(spine)}"`,
    dimensions: `${width.toFixed(3)} × ${height.toFixed(3)}`,
    dimensionsWithMarks: `${width.toFixed(3)}" × ${height.toFixed(3)}"`,
  }
}

export function paperbackPricing(price: number, pages: number, widthIn: number, heightIn: number, color: PrintColorMode = 'bw') {
  const cost = printingCost(pages, color, widthIn, heightIn)
  const minimum = minimumListPrice(cost)
  const tooLow = price < minimum
  return {
    costLine: `Printing cost: ${dollars(cost)} (${pages} pages, ${color === 'bw' ? 'B&W' : 'color'} interior)`,
    minimumLine: `Minimum price: ${dollars(minimum)}`,
    tooLow,
    verdict: tooLow
      ? `⚠ Price must be at least ${dollars(minimum)} to cover printing costs.`
      : `60% royalty: ${dollars(paperbackRoyalty(price, cost))} per sale`,
  }
}

export function PaperbackPriceCalculator({ pageCount, trimWidthIn, trimHeightIn }: { pageCount: number; trimWidthIn: number; trimHeightIn: number }) {
  const [price, setPrice] = useState(14.99)
  const p = paperbackPricing(roundCents(price), pageCount, trimWidthIn, trimHeightIn)
  return (
    <div data-testid="paperback-calculator">
      <PriceInput label="Your paperback price" initial="14.99" onChange={setPrice} />
      <div style={{ marginTop: 8, fontSize: 13, lineHeight: 1.7 }}>
        <div>{p.costLine}</div>
        <div>{p.minimumLine}</div>
        <div style={{ color: p.tooLow ? stateColors.error : stateColors.success, fontWeight: 500 }}>{p.verdict}</div>
      </div>
      <MutedNote>Amazon takes 40% of list price. You earn 60% minus printing cost.</MutedNote>
    </div>
  )
}

export function TrimSelector() {
  const trimId = useProjectStore((s) => s.metadata.formats?.paperback?.trimSize)
  const trim = trimOrDefault(trimId)
  const choose = (id: string) => {
    const formats = useProjectStore.getState().metadata.formats
    useProjectStore.getState().updateMetadata({ formats: { ...formats, paperback: { ...formats.paperback, trimSize: id } } })
  }
  return (
    <select
      aria-label="Trim Size"
      value={trim.id}
      onChange={(e) => choose(e.target.value)}
      style={{ padding: '4px 6px', border: `1px solid ${uiPalette.border}`, borderRadius: 4, background: uiPalette.parchmentLight, fontSize: 13 }}
    >
      {trimOptions.map((t) => (
        <option key={t.id} value={t.id}>
          {trimChoiceText(t)}
        </option>
      ))}
    </select>
  )
}

export function KdpPaperbackPage({ onFixExport }: PageProps) {
  const m = useProjectStore((s) => s.metadata)
  const chapters = useProjectStore((s) => s.chapters)
  const pdf = useProjectStore((s) => s.exportedFiles.pdf['kdp-paperback']) ?? ''
  const exported = useProjectStore((s) => s.exportedFiles)
  const [paper, setPaper] = useState<PaperColor>('white')
  const count = printPageCount(exported, chapters, PAGE_COUNT_TARGETS.kdpPaperback)
  const pages = count.pages
  const size = coverSize(pages, paper, m.formats?.paperback?.trimSize)
  const isbn = m.formats?.paperback?.isbn ?? ''
  const site = loadServiceSettings().sites.kdp
  return (
    <div data-testid="page-kdp-paperback">
      <KdpBookDetails variant="paperback" />
      <SectionHeading text="KDP Paperback — Print Details" />
      <PublishFieldRow kdpLabel="ISBN" kdpPage="KDP Page 2 · optional" value={isbn} missingHint={<MutedNote>Amazon provides a free ISBN if you don't have one.</MutedNote>} />
      <PublishFieldRow kdpLabel="Publication Date" kdpPage="KDP Page 2" value={kdpDisplayDate(m.publicationDate)} />
      <ExportedFileRow kdpLabel="Manuscript File" kdpPage="KDP Page 2" path={pdf} file={{ format: 'pdf', target: 'kdp-paperback' }} onExport={onFixExport} />
      <PublishFieldRow kdpLabel="Paper Color" kdpPage="KDP Page 2" actions={<CopyButton value={paper === 'white' ? 'White' : 'Cream'} />}>
        <ChoiceButtons options={[{ id: 'white', label: 'White' }, { id: 'cream', label: 'Cream' }] as const} value={paper} onChange={setPaper} />
      </PublishFieldRow>
      <PublishFieldRow kdpLabel="Bleed" kdpPage="KDP Page 2" value="No bleed" />
      <PublishFieldRow kdpLabel="Trim Size" kdpPage="KDP Page 2" actions={<CopyButton value={trimChoiceText(size.trim)} />}>
        <TrimSelector />
      </PublishFieldRow>
      <TintBox>
        <div style={{ fontWeight: 500, marginBottom: 4 }}>📐 Paperback Cover Requirements</div>
        <div>
          KDP paperback needs a <b>full cover</b>: front + spine + back.
        </div>
        {m.cover && <div>Your front cover is ready (uploaded in Metadata tab).</div>}
        <div data-testid="spine-line">
          Spine width: <b>{size.spineText}</b> (based on {pages} pages, {paper} paper)
        </div>
        <PageCountSource count={count} />
        <div data-testid="cover-dimensions">
          Full cover dimensions: <b>{size.dimensionsWithMarks}</b>
        </div>
        <div>Use KDP's free Cover Creator, or design your full cover in Canva, InDesign, or a similar tool.</div>
        <div style={{ display: 'flex', gap: 6, marginTop: 8 }}>
          <CopyButton value={size.spineText} label="Copy Spine Width" />
          <CopyButton value={size.dimensions} label="Copy Full Dimensions" />
        </div>
      </TintBox>
      <SectionHeading text="KDP Paperback — Pricing" />
      <PaperbackPriceCalculator pageCount={pages} trimWidthIn={size.trim.widthIn} trimHeightIn={size.trim.heightIn} />
      <PrimaryButton wide onClick={() => openExternalUrl(siteUrl(site, '/en_US/bookshelf'))}>
        Open KDP Dashboard →
      </PrimaryButton>
      <StepGuide platform="kdp-paperback" />
    </div>
  )
}
