import { useEffect, useRef, useState } from 'react'
import type { BookMetadata } from '../model/types'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { accents, uiPalette } from '../styles/palette'
import { guideGenres } from '../guide/guideData'
import { CoverPicker } from './CoverPicker'
import { FieldLabel, LinkButton, PanelSectionTitle, PanelTextInput, panelFieldStyle } from './widgets'
import { htmlToPlainText, plainTextToHtml } from './description'
import { editionValue, isbnDigits, isbnWarning, keywordList, orNull } from './metadataFields'

const update = (fields: Partial<BookMetadata>) => useProjectStore.getState().updateMetadata(fields)
const note = { fontSize: 11.5, color: uiPalette.muted, marginTop: 3 } as const

function GenreSelect() {
  const genre = useProjectStore((s) => s.projectSettings.genre)
  return (
    <>
      <FieldLabel text="Genre" />
      <select
        aria-label="Genre"
        value={genre ?? ''}
        onChange={(e) => useProjectStore.getState().updateProjectSettings({ genre: e.target.value || null })}
        style={{ ...panelFieldStyle, cursor: 'pointer', color: genre ? uiPalette.ink : uiPalette.faint }}
      >
        <option value="">— Not specified —</option>
        {guideGenres.map((g) => (
          <option key={g.id} value={g.id}>
            {g.name}
          </option>
        ))}
      </select>
    </>
  )
}

function DescriptionField() {
  const stored = useProjectStore((s) => s.metadata.description)
  const [text, setText] = useState(() => htmlToPlainText(stored))
  const lastStored = useRef(stored)
  useEffect(() => {
    if (stored !== lastStored.current) {
      lastStored.current = stored
      setText(htmlToPlainText(stored))
    }
  }, [stored])
  return (
    <>
      <FieldLabel text="Description">
        <LinkButton onClick={() => useUiStore.getState().openAiModal('description')}>Generate with Folivri →</LinkButton>
      </FieldLabel>
      <textarea
        aria-label="Description"
        value={text}
        placeholder="The Amazon product description shown on your KDP listing."
        onChange={(e) => {
          setText(e.target.value)
          const html = plainTextToHtml(e.target.value)
          lastStored.current = html
          update({ description: html })
        }}
        style={{ ...panelFieldStyle, minHeight: 100, resize: 'vertical', lineHeight: 1.4 }}
      />
      <div style={note}>{text.length.toLocaleString()} characters · used by KDP, IngramSpark, Goodreads</div>
    </>
  )
}

function KeywordsField() {
  const stored = useProjectStore((s) => s.metadata.keywords)
  const [text, setText] = useState(() => (stored ?? []).join(', '))
  const lastStored = useRef((stored ?? []).join(', '))
  useEffect(() => {
    const joined = (stored ?? []).join(', ')
    if (joined !== lastStored.current) {
      lastStored.current = joined
      setText(joined)
    }
  }, [stored])
  return (
    <>
      <FieldLabel text="Keywords">
        <LinkButton onClick={() => useUiStore.getState().openAiModal('keywords')}>Generate with Folivri →</LinkButton>
      </FieldLabel>
      <textarea
        aria-label="Keywords"
        value={text}
        placeholder="Comma-separated. E.g. epic fantasy, slow burn romance, found family"
        onChange={(e) => {
          setText(e.target.value)
          const list = keywordList(e.target.value)
          lastStored.current = list.join(', ')
          update({ keywords: list })
        }}
        style={{ ...panelFieldStyle, minHeight: 60, resize: 'vertical', lineHeight: 1.4 }}
      />
      <div style={note}>KDP allows up to 7 keywords · {(stored ?? []).length} entered</div>
    </>
  )
}

function IsbnField({ label, format, placeholder }: { label: string; format: 'paperback' | 'ebook' | 'hardcover'; placeholder?: string }) {
  const value = useProjectStore((s) => s.metadata.formats?.[format]?.isbn) ?? ''
  const warning = isbnWarning(value)
  return (
    <>
      <FieldLabel text={label} />
      <PanelTextInput
        ariaLabel={`${label} ISBN`}
        mono
        value={value}
        placeholder={placeholder}
        onChange={(t) => {
          const formats = useProjectStore.getState().metadata.formats
          const digits = isbnDigits(t)
          update({ formats: { ...formats, [format]: { ...formats[format], isbn: digits || null } } })
        }}
      />
      {warning && <div style={{ fontSize: 11.5, fontStyle: 'italic', color: accents.warning, marginTop: 3 }}>{warning}</div>}
    </>
  )
}

export function MetadataTab() {
  const m = useProjectStore((s) => s.metadata)
  const anchor = useUiStore((s) => s.pendingScrollAnchor)
  const top = useRef<HTMLDivElement>(null)
  const cover = useRef<HTMLDivElement>(null)
  useEffect(() => {
    if (!anchor) return
    const target = anchor === 'metadata-cover' ? cover.current : top.current
    target?.scrollIntoView?.({ behavior: 'smooth', block: 'start' })
    useUiStore.getState().clearPendingScrollAnchor()
  }, [anchor])
  const text = (label: string, field: keyof BookMetadata, map: (t: string) => unknown = (t) => t, placeholder?: string) => (
    <>
      <FieldLabel text={label} />
      <PanelTextInput
        ariaLabel={label}
        value={(m[field] as string | null) ?? ''}
        placeholder={placeholder}
        onChange={(t) => update({ [field]: map(t) } as Partial<BookMetadata>)}
      />
    </>
  )
  return (
    <div data-testid="metadata-tab" ref={top}>
      <PanelSectionTitle text="Book Metadata" />
      {text('Title', 'title')}
      {text('Subtitle', 'subtitle', orNull, 'Optional')}
      {text('Series', 'series', orNull, 'Optional')}
      {text('Edition', 'edition', editionValue, '1')}
      {text('Author', 'author')}
      {text('Publisher', 'publisher')}
      {text('Language', 'language')}
      <FieldLabel text="Publication Date" />
      <PanelTextInput ariaLabel="Publication Date" type="date" value={m.publicationDate ?? ''} onChange={(t) => update({ publicationDate: t })} />
      <div style={{ height: 18 }} />
      <PanelSectionTitle text="Listing" />
      <GenreSelect />
      <DescriptionField />
      <KeywordsField />
      <div style={{ height: 18 }} />
      <PanelSectionTitle text="ISBNs" />
      <IsbnField label="Paperback" format="paperback" />
      <IsbnField label="eBook" format="ebook" />
      <IsbnField label="Hardcover" format="hardcover" placeholder="Not assigned" />
      <div style={{ height: 18 }} ref={cover} />
      <CoverPicker />
    </div>
  )
}
