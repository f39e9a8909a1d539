// The Draft2Digital, IngramSpark and Goodreads pages of the publishing helper.
import { useState } from 'react'
import type { KeyboardEvent } from 'react'
import { htmlToPlainText } from '../panels/description'
import { useProjectStore } from '../stores/projectStore'
import { showToast } from '../stores/uiStore'
import { uiPalette } from '../styles/palette'
import { PAGE_COUNT_TARGETS, printPageCount } from './pageCount'
import { loadServiceSettings, siteUrl } from '../settings/serviceSettings'
import { askTextFilePath, exportFailureText, exportGoodreadsFile, genreTags } from './goodreads'
import { isoDateOnly } from './listing'
import { languageName } from './platformSteps'
import { coverSize, GenerateLink, TrimSelector } from './KdpPages'
import type { PageProps } from './KdpPages'
import { trimChoiceText } from './printMath'
import type { PaperColor } from './printMath'
import {
  ChoiceButtons,
  CopyButton,
  CoverFileRow,
  ExportedFileRow,
  MutedNote,
  PrimaryButton,
  PublishFieldRow,
  SectionHeading,
  SmallButton,
  StepGuide,
  TintBox,
  copyToClipboard,
  openExternalUrl,
  stateColors,
  PageCountValue,
} from './rows'

function PlainDescriptionRow({ note, withLink }: { note: string; withLink: boolean }) {
  const description = useProjectStore((s) => s.metadata.description) ?? ''
  if (!description.trim()) {
    return (
      <PublishFieldRow
        kdpLabel="Description"
        missingHint={
          withLink ? (
            <GenerateLink kind="description" />
          ) : (
            <MutedNote>Generate a description in the Folivri tab.</MutedNote>
          )
        }
      />
    )
  }
  const text = htmlToPlainText(description)
  return (
    <PublishFieldRow kdpLabel="Description" actions={<CopyButton value={text} label="Copy Text" />}>
      <div style={{ maxHeight: 100, overflowY: 'auto', whiteSpace: 'pre-wrap' }}>{text}</div>
      <MutedNote>{note}</MutedNote>
    </PublishFieldRow>
  )
}

export function D2dPage({ onFixExport }: PageProps) {
  const m = useProjectStore((s) => s.metadata)
  const epub = useProjectStore((s) => s.exportedFiles.epub.d2d) ?? ''
  const codes = m.bisacCodes ?? []
  const site = loadServiceSettings().sites.d2d
  return (
    <div data-testid="page-d2d">
      <TintBox>
        Draft2Digital distributes your eBook to Apple Books, Barnes &amp; Noble, Kobo, Google Play, OverDrive (libraries), and more. They take 10% of
        net receipts — no upfront cost.
      </TintBox>
      <SectionHeading text="Draft2Digital — Book Details" />
      <PublishFieldRow kdpLabel="Title" value={m.title ?? ''} />
      <PublishFieldRow kdpLabel="Subtitle" value={m.subtitle ?? ''} />
      <PublishFieldRow kdpLabel="Author" value={m.author ?? ''} />
      <PlainDescriptionRow note="Copied as plain text (D2D doesn't support HTML formatting)." withLink />
      <PublishFieldRow kdpLabel="ISBN" value={m.formats?.ebook?.isbn ?? ''} missingHint={<MutedNote>D2D provides a free ISBN if you don't have one.</MutedNote>} />
      <PublishFieldRow kdpLabel="Publisher" value={m.publisher ?? ''} />
      <PublishFieldRow kdpLabel="Language" value={languageName(m.language)} />
      <PublishFieldRow kdpLabel="Category 1" value={codes[0] ?? ''} />
      <PublishFieldRow kdpLabel="Category 2" value={codes[1] ?? ''} />
      <ExportedFileRow kdpLabel="Manuscript File" kdpPage="ePub · D2D variant" path={epub} file={{ format: 'epub', variant: 'd2d' }} onExport={onFixExport} />
      <CoverFileRow hasCover={!!m.cover} uploadedNote="Uploaded in Metadata tab. D2D accepts JPG or PNG, 1600px minimum on the shortest side." />
      <TintBox>
        <div>
          D2D accepts ePub files with external CSS (the <i>Draft2Digital / Kobo / Apple Books</i> export variant).
        </div>
        <div style={{ marginTop: 6 }}>If you enrolled in KDP Select, you cannot distribute through D2D during the 90-day exclusivity period.</div>
      </TintBox>
      <SectionHeading text="Draft2Digital — Pricing" />
      <TintBox>D2D lets you set separate prices for each retailer. Most authors match their KDP price. Set pricing on D2D's dashboard after uploading.</TintBox>
      <PrimaryButton wide onClick={() => openExternalUrl(siteUrl(site, '/book/new'))}>
        Open Draft2Digital →
      </PrimaryButton>
      <StepGuide platform="d2d" />
    </div>
  )
}

type InteriorChoice = 'bw' | 'color'
type Laminate = 'matte' | 'gloss'
const interiorOptions = [
  { id: 'bw', label: 'Black & White' },
  { id: 'color', label: 'Color' },
] as const
const paperOptions = [
  { id: 'white', label: 'White' },
  { id: 'cream', label: 'Cream' },
] as const
const laminateOptions = [
  { id: 'matte', label: 'Matte' },
  { id: 'gloss', label: 'Gloss' },
] as const
const labelOf = <T extends string>(options: readonly { id: T; label: string }[], id: T): string => options.find((o) => o.id === id)?.label ?? ''

export function IngramSparkPage({ onFixExport }: PageProps) {
  const m = useProjectStore((s) => s.metadata)
  const chapters = useProjectStore((s) => s.chapters)
  // Only the PDF/X file made for IngramSpark will pass its checks.
  const pdf = useProjectStore((s) => s.exportedFiles.pdf.ingramspark) ?? ''
  const exported = useProjectStore((s) => s.exportedFiles)
  const [paper, setPaper] = useState<PaperColor>('white')
  const [interior, setInterior] = useState<InteriorChoice>('bw')
  const [laminate, setLaminate] = useState<Laminate>('matte')
  const count = printPageCount(exported, chapters, PAGE_COUNT_TARGETS.ingramSpark)
  const pages = count.pages
  const size = coverSize(pages, paper, m.formats?.paperback?.trimSize)
  const codes = m.bisacCodes ?? []
  const paperbackIsbn = (m.formats?.paperback?.isbn ?? '').trim()
  const sites = loadServiceSettings().sites
  return (
    <div data-testid="page-ingramspark">
      <TintBox>
        IngramSpark offers global distribution to 40,000+ retailers, libraries, and bookstores — including physical bookshops. They charge a setup fee
        (~$49) and offer both print-on-demand and offset printing.
      </TintBox>
      <SectionHeading text="IngramSpark — Book Details" />
      <PublishFieldRow kdpLabel="Title" value={m.title ?? ''} />
      <PublishFieldRow kdpLabel="Subtitle" value={m.subtitle ?? ''} />
      <PublishFieldRow kdpLabel="Author" value={m.author ?? ''} />
      <PublishFieldRow kdpLabel="Publisher" value={m.publisher ?? ''} />
      <PublishFieldRow kdpLabel="Publication Date" value={isoDateOnly(m.publicationDate)} />
      <PlainDescriptionRow note="Copied as plain text — IngramSpark has limited HTML support." withLink />
      {paperbackIsbn ? (
        <PublishFieldRow kdpLabel="ISBN — Paperback" kdpPage="required" value={paperbackIsbn} />
      ) : (
        <PublishFieldRow kdpLabel="ISBN — Paperback" kdpPage="required" actions={null}>
          <span style={{ color: stateColors.error, fontStyle: 'italic', fontWeight: 500 }}>Not assigned — required for IngramSpark.</span>
          <MutedNote>
            Purchase an ISBN at {sites.isbnAgency} ($125 for one, $295 for ten). KDP's free ISBN is NOT usable on IngramSpark.
          </MutedNote>
        </PublishFieldRow>
      )}
      <PublishFieldRow kdpLabel="ISBN — Hardcover" kdpPage="optional" value={m.formats?.hardcover?.isbn ?? ''} />
      <PublishFieldRow kdpLabel="ISBN — eBook" kdpPage="optional" value={m.formats?.ebook?.isbn ?? ''} />
      <PublishFieldRow kdpLabel="Category 1" value={codes[0] ?? ''} />
      <PublishFieldRow kdpLabel="Category 2" value={codes[1] ?? ''} />
      <PublishFieldRow kdpLabel="Category 3" kdpPage="optional" value={codes[2] ?? ''} missingHint={<MutedNote>IngramSpark allows up to 3 categories.</MutedNote>} />
      <SectionHeading text="IngramSpark — Print Specifications" />
      <PublishFieldRow kdpLabel="Trim Size" actions={<CopyButton value={trimChoiceText(size.trim)} />}>
        <TrimSelector />
      </PublishFieldRow>
      <PublishFieldRow kdpLabel="Page Count" actions={<CopyButton value={String(pages)} />}>
        <PageCountValue count={count} />
      </PublishFieldRow>
      <PublishFieldRow kdpLabel="Interior Color" actions={<CopyButton value={labelOf(interiorOptions, interior)} />}>
        <ChoiceButtons options={interiorOptions} value={interior} onChange={setInterior} />
      </PublishFieldRow>
      <PublishFieldRow kdpLabel="Paper Type" actions={<CopyButton value={labelOf(paperOptions, paper)} />}>
        <ChoiceButtons options={paperOptions} value={paper} onChange={setPaper} />
      </PublishFieldRow>
      <PublishFieldRow kdpLabel="Binding Type" value="Paperback (Perfect Bound)" />
      <PublishFieldRow kdpLabel="Laminate Type" actions={<CopyButton value={labelOf(laminateOptions, laminate)} />}>
        <ChoiceButtons options={laminateOptions} value={laminate} onChange={setLaminate} />
      </PublishFieldRow>
      <ExportedFileRow kdpLabel="Manuscript File" kdpPage="Print PDF" path={pdf} file={{ format: 'pdf', target: 'ingramspark' }} onExport={onFixExport} />
      <TintBox>
        <div style={{ fontWeight: 500, marginBottom: 4 }}>📐 IngramSpark Cover Requirements</div>
        <div>Full cover required: front + spine + back + 0.125" bleed on all edges.</div>
        <div>
          Spine width: <b>{size.spineText}</b> ({pages} pages, {paper} paper)
        </div>
        <div>
          Full cover dimensions: <b>{size.dimensionsWithMarks}</b>
        </div>
        <div>
          File format: <b>PDF — CMYK color mode, 300 DPI minimum.</b>
        </div>
        <TintBox color={stateColors.warning} tint="rgba(196,149,58,0.06)">
          <b>Note:</b> IngramSpark requires CMYK PDF covers, not RGB. Folivra exports RGB covers — convert to CMYK using a tool like Adobe Acrobat or
          an online converter.
        </TintBox>
        <div style={{ display: 'flex', gap: 6 }}>
          <CopyButton value={size.spineText} label="Copy Spine Width" />
          <CopyButton value={size.dimensions} label="Copy Full Dimensions" />
        </div>
      </TintBox>
      <SectionHeading text="IngramSpark — Pricing" />
      <TintBox>
        IngramSpark pricing is set on their platform. You set a retail price and a wholesale discount (typically 55% for bookstores). Your profit =
        retail price − printing cost − wholesale discount.
      </TintBox>
      <PrimaryButton wide onClick={() => openExternalUrl(siteUrl(sites.ingramspark, '/'))}>
        Open IngramSpark →
      </PrimaryButton>
      <StepGuide platform="ingramspark" />
    </div>
  )
}

export function GenreTagEditor({ tags, custom }: { tags: string[]; custom: boolean }) {
  const [input, setInput] = useState('')
  const store = (list: string[] | null) => useProjectStore.getState().updateMetadata({ goodreadsTags: list })
  const take = () => {
    const text = input.trim()
    if (!text) return
    setInput('')
    if (!tags.includes(text)) store([...tags, text])
  }
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' || e.key === ',') {
      e.preventDefault()
      take()
    }
  }
  return (
    <PublishFieldRow
      kdpLabel="Genre Tags"
      actions={
        <>
          {custom && (
            <span title="Restore the genre-default tags.">
              <SmallButton onClick={() => store(null)}>Reset</SmallButton>
            </span>
          )}
          {tags.length > 0 && <CopyButton value={tags.join(', ')} label="Copy All" />}
        </>
      }
    >
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6, alignItems: 'center' }}>
        {tags.map((tag) => (
          <span
            key={tag}
            data-testid="genre-tag"
            style={{ display: 'inline-flex', gap: 4, alignItems: 'center', border: `1px solid ${uiPalette.border}`, borderRadius: 12, padding: '2px 8px', fontSize: 12.5 }}
          >
            {tag}
            <button
              type="button"
              aria-label={`Copy ${tag}`}
              title="Copy"
              onClick={async () => showToast((await copyToClipboard(tag)) ? 'Copied.' : 'Could not copy.')}
              style={{ border: 'none', background: 'none', cursor: 'pointer', color: uiPalette.muted, padding: 0 }}
            >
              ⧉
            </button>
            <button
              type="button"
              aria-label={`Remove ${tag}`}
              title="Remove"
              onClick={() => store(tags.filter((t) => t !== tag))}
              style={{ border: 'none', background: 'none', cursor: 'pointer', color: uiPalette.muted, padding: 0 }}
            >
              ×
            </button>
          </span>
        ))}
        <input
          value={input}
          placeholder="+ Add tag"
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={onKey}
          onBlur={take}
          style={{ border: 'none', background: 'transparent', fontSize: 12.5, width: 90, outline: 'none' }}
        />
      </div>
      <MutedNote>
        Goodreads calls these "shelves" — add them when listing your book.{!custom && ' Defaults shown; edit freely to customize.'}
      </MutedNote>
    </PublishFieldRow>
  )
}

export function GoodreadsPage(_props: PageProps) {
  const m = useProjectStore((s) => s.metadata)
  const chapters = useProjectStore((s) => s.chapters)
  const exported = useProjectStore((s) => s.exportedFiles)
  const count = printPageCount(exported, chapters, PAGE_COUNT_TARGETS.goodreads)
  const genre = useProjectStore((s) => s.projectSettings.genre)
  const site = loadServiceSettings().sites.goodreads
  const f = m.formats
  const isbn = (f?.paperback?.isbn ?? '').trim() || (f?.ebook?.isbn ?? '').trim()
  const formats = (
    [
      ['Paperback', f?.paperback?.isbn],
      ['eBook', f?.ebook?.isbn],
      ['Hardcover', f?.hardcover?.isbn],
    ] as const
  )
    .filter(([, i]) => !!i)
    .map(([name]) => name)
    .join(' · ')
  const custom = m.goodreadsTags !== null && m.goodreadsTags !== undefined
  const tags = custom ? (m.goodreadsTags as string[]) : genreTags(genre)
  const exportFile = async () => {
    try {
      const path = await askTextFilePath(m.title || 'Untitled', 'txt', 'goodreads')
      if (!path) return
      await exportGoodreadsFile(path, useProjectStore.getState().metadata, genre, count.pages)
      showToast('Goodreads file exported.')
    } catch (error) {
      showToast(exportFailureText(error))
    }
  }
  return (
    <div data-testid="page-goodreads">
      <TintBox>
        Goodreads is the largest book discovery platform (90M+ readers). Listing your book helps readers find it through recommendations, lists, and
        reviews. Create an Author profile first, then add your book.
      </TintBox>
      <SectionHeading text="Goodreads — Book Listing" />
      <PublishFieldRow kdpLabel="Title" value={m.title ?? ''} />
      <PublishFieldRow kdpLabel="Author" value={m.author ?? ''} actions={m.author ? <CopyButton value={m.author} /> : null}>
        {m.author?.trim() ? m.author : <span style={{ color: stateColors.warning, fontStyle: 'italic' }}>Not set</span>}
        <MutedNote italic={false}>Must match your Goodreads Author name exactly.</MutedNote>
      </PublishFieldRow>
      <PublishFieldRow kdpLabel="ISBN" value={isbn} missingHint={<MutedNote>Goodreads uses ISBN to match your book to industry databases.</MutedNote>} />
      <PublishFieldRow kdpLabel="Formats Available" value={formats} missingHint={<MutedNote>Assign ISBNs in the Metadata tab to list formats here.</MutedNote>} />
      <PublishFieldRow kdpLabel="Publication Date" value={m.publicationDate ?? ''} />
      <PublishFieldRow kdpLabel="Publisher" value={m.publisher ?? ''} />
      <PublishFieldRow kdpLabel="Number of Pages" actions={<CopyButton value={String(count.pages)} />}>
        <PageCountValue count={count} />
      </PublishFieldRow>
      <PlainDescriptionRow note="Copied as plain text — Goodreads supports only basic formatting." withLink={false} />
      <GenreTagEditor tags={tags} custom={custom} />
      <TintBox>
        <div style={{ fontWeight: 500 }}>Tips for your Goodreads listing:</div>
        <div>• Create an Author profile first at {site}/author/program.</div>
        <div>• Add your book manually or wait for it to auto-populate from your ISBN.</div>
        <div>• Write a compelling "From the Author" note on your book's page.</div>
        <div>• Join relevant Goodreads groups to connect with readers.</div>
        <div style={{ marginTop: 8 }}>If your book is already published with an ISBN, search Goodreads first — it may already be listed.</div>
      </TintBox>
      <div style={{ display: 'flex', gap: 10 }}>
        <PrimaryButton onClick={exportFile}>Export Goodreads File</PrimaryButton>
        <PrimaryButton onClick={() => openExternalUrl(siteUrl(site, '/author/program'))}>Open Goodreads →</PrimaryButton>
      </div>
      <StepGuide platform="goodreads" />
    </div>
  )
}
