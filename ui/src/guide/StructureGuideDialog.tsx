import { useEffect, useMemo, useState } from 'react'
import type { CSSProperties, ReactNode } from 'react'
import { liveChaptersOf, useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, layers, uiPalette } from '../styles/palette'
import { guideGenres, sectionKey, sectionsOfGenre } from './guideData'
import type { GuideSection } from './guideData'
import { addedNames, chosenSpecs, findReplaceableTemplates, initialSelection, plural, staleSectionNames } from './replaceable'

interface PendingReplacement {
  specs: GuideSection[]
  candidates: { id: string; title: string }[]
}

const overlay = (zIndex: number): CSSProperties => ({
  position: 'fixed',
  inset: 0,
  zIndex,
  background: 'rgba(30,24,16,0.6)',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
})
const card: CSSProperties = {
  position: 'relative',
  background: uiPalette.parchment,
  borderRadius: 12,
  border: `1px solid ${uiPalette.border}`,
  padding: 28,
  boxShadow: '0 24px 64px rgba(0,0,0,0.4)',
  maxWidth: '92vw',
  maxHeight: '90vh',
  overflow: 'auto',
  boxSizing: 'border-box',
}
const primary = (enabled = true): CSSProperties => ({
  border: 'none',
  background: uiPalette.terracotta,
  color: '#fff',
  borderRadius: 6,
  padding: '8px 18px',
  fontSize: 14,
  cursor: enabled ? 'pointer' : 'default',
  opacity: enabled ? 1 : 0.45,
})
const link: CSSProperties = { background: 'none', border: 'none', padding: 0, color: uiPalette.inkLight, cursor: 'pointer', fontSize: 13, textDecoration: 'underline' }
const heading: CSSProperties = { margin: '0 0 6px', fontFamily: fonts.display, fontSize: 26, fontWeight: 500, color: uiPalette.ink }
const badgeStyle: Record<GuideSection['status'], CSSProperties> = {
  required: { color: uiPalette.terracotta, background: 'rgba(163,94,64,0.12)' },
  recommended: { color: uiPalette.inkMid, background: 'rgba(92,74,58,0.1)' },
  optional: { color: uiPalette.muted, background: 'none' },
}

// What the guide makes: the template pages are filled from the book's details, the others are
// empty until the author writes them, and an empty one is left out of every export.
export const GUIDE_EMPTY_NOTE =
  'Title, copyright and contents pages are made from your book\u2019s details. The other sections are created empty for you to write; an empty section is left out of the exported book.'

// The book-structure guide: pick a genre, then create the sections it calls for.
export function StructureGuideDialog() {
  const close = useUiStore((s) => s.closeBookGuide)
  const toast = useUiStore((s) => s.showToast)
  const chapters = useProjectStore((s) => s.chapters)
  const previousGenre = useProjectStore((s) => s.projectSettings.genre)
  const createSections = useProjectStore((s) => s.createSectionsFromGuide)
  const replaceTemplates = useProjectStore((s) => s.replaceGuideTemplates)
  const [step, setStep] = useState<'genre' | 'structure'>('genre')
  const [genreId, setGenreId] = useState<string | null>(null)
  const [selection, setSelection] = useState<Record<string, boolean>>({})
  const [pending, setPending] = useState<PendingReplacement | null>(null)
  const added = useMemo(() => addedNames(chapters), [chapters])

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return
      if (pending) setPending(null)
      else close()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [pending, close])

  const enterStructure = () => {
    if (!genreId) return
    setSelection(initialSelection(genreId, added))
    setStep('structure')
  }

  const create = () => {
    if (!genreId) return
    const specs = chosenSpecs(genreId, selection, added)
    const candidates = findReplaceableTemplates(chapters, staleSectionNames(previousGenre, genreId))
    if (candidates.length > 0) {
      setPending({ specs, candidates: candidates.map((c) => ({ id: c.id, title: c.title })) })
      return
    }
    const n = createSections(genreId, specs)
    close()
    if (n > 0) toast(`${plural(n, 'section')} added to your book`)
  }

  const confirmReplace = () => {
    if (!genreId || !pending) return
    const r = pending.candidates.length
    const a = replaceTemplates(genreId, pending.specs, pending.candidates.map((c) => c.id))
    setPending(null)
    close()
    const parts = [r > 0 ? `replaced ${plural(r, 'template')}` : '', a > 0 ? `added ${plural(a, 'new section')}` : ''].filter(Boolean)
    if (parts.length) toast(parts.join(' · '))
  }

  return (
    <div data-testid="book-guide" style={overlay(layers.bookGuide)} onClick={close}>
      <div role="dialog" aria-label="Book Structure Guide" style={{ ...card, width: 860 }} onClick={(e) => e.stopPropagation()}>
        <button type="button" aria-label="Close" onClick={close} style={{ position: 'absolute', top: 14, right: 16, background: 'none', border: 'none', fontSize: 18, cursor: 'pointer', color: uiPalette.inkLight }}>
          ✕
        </button>
        {step === 'genre' || !genreId ? (
          <GenreStep genreId={genreId} onPick={setGenreId} onManual={close} onContinue={enterStructure} />
        ) : (
          <StructureStep
            genreId={genreId}
            added={added}
            bodyCount={liveChaptersOf({ chapters }).filter((c) => c.type === 'body').length}
            selection={selection}
            onToggle={(id) => setSelection({ ...selection, [id]: !selection[id] })}
            onBack={() => setStep('genre')}
            onCreate={create}
          />
        )}
      </div>
      {pending && genreId && <ReplaceTemplatesDialog genreId={genreId} candidates={pending.candidates} onCancel={() => setPending(null)} onConfirm={confirmReplace} />}
    </div>
  )
}

function GenreStep({ genreId, onPick, onManual, onContinue }: { genreId: string | null; onPick: (id: string) => void; onManual: () => void; onContinue: () => void }) {
  return (
    <div>
      <h2 style={heading}>What kind of book is this?</h2>
      <p style={{ margin: '0 0 20px', color: uiPalette.inkMid }}>We'll suggest the right structure for your genre.</p>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 12 }}>
        {guideGenres.map((g) => (
          <button
            key={g.id}
            type="button"
            data-testid={`genre-${g.id}`}
            aria-pressed={g.id === genreId}
            onClick={() => onPick(g.id)}
            style={{
              textAlign: 'left',
              padding: '14px 16px',
              borderRadius: 8,
              cursor: 'pointer',
              background: uiPalette.parchmentLight,
              border: `2px solid ${g.id === genreId ? uiPalette.terracotta : uiPalette.borderLight}`,
            }}
          >
            <div style={{ fontWeight: 600, color: uiPalette.ink }}>{g.name}</div>
            <div style={{ fontSize: 12, color: uiPalette.inkLight, marginTop: 4 }}>{g.descriptor}</div>
          </button>
        ))}
      </div>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 24 }}>
        <button type="button" style={link} onClick={onManual}>
          I'll set up my book structure manually
        </button>
        <button type="button" style={primary(!!genreId)} disabled={!genreId} onClick={onContinue}>
          Continue →
        </button>
      </div>
    </div>
  )
}

function StructureStep(props: {
  genreId: string
  added: ReadonlySet<string>
  bodyCount: number
  selection: Readonly<Record<string, boolean>>
  onToggle: (id: string) => void
  onBack: () => void
  onCreate: () => void
}) {
  const { genreId, added, bodyCount, selection } = props
  const genre = guideGenres.find((g) => g.id === genreId)
  const sections = sectionsOfGenre(genreId)
  const count = Object.values(selection).filter(Boolean).length
  const column = (title: string, children: ReactNode) => (
    <div style={{ flex: 1, minWidth: 0 }}>
      <div style={{ fontSize: 11, letterSpacing: 1.2, color: uiPalette.muted, marginBottom: 8 }}>{title}</div>
      {children}
    </div>
  )
  const rows = (type: 'front' | 'back') =>
    sections
      .filter((s) => s.type === type)
      .map((s) => <SectionRow key={s.id} section={s} added={added.has(sectionKey(s.name))} checked={selection[s.id] === true} onToggle={() => props.onToggle(s.id)} />)
  return (
    <div>
      <button type="button" style={{ ...link, textDecoration: 'none', marginBottom: 12 }} onClick={props.onBack}>
        ← Back
      </button>
      <h2 style={heading}>
        Recommended structure for <em>{genre?.name}</em>
      </h2>
      <p style={{ margin: '0 0 6px', color: uiPalette.inkMid }}>Check the sections you want. We'll create them automatically.</p>
      <p data-testid="guide-empty-note" style={{ margin: '0 0 20px', color: uiPalette.inkLight, fontSize: 13 }}>{GUIDE_EMPTY_NOTE}</p>
      <div style={{ display: 'flex', gap: 20 }}>
        {column('FRONT MATTER', rows('front'))}
        <div style={{ width: 140, alignSelf: 'center', textAlign: 'center', color: uiPalette.inkLight, fontStyle: 'italic', fontSize: 13 }} data-testid="guide-body">
          {bodyCount > 0 ? `— Your ${plural(bodyCount, 'chapter')} —` : '— No chapters yet —'}
        </div>
        {column('BACK MATTER', rows('back'))}
      </div>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 24 }}>
        <span data-testid="guide-count" style={{ color: uiPalette.inkMid, fontSize: 13 }}>
          {plural(count, 'section')} selected
        </span>
        <button type="button" style={primary()} onClick={props.onCreate}>
          Create Book Structure
        </button>
      </div>
    </div>
  )
}

function SectionRow({ section, added, checked, onToggle }: { section: GuideSection; added: boolean; checked: boolean; onToggle: () => void }) {
  const required = section.status === 'required'
  return (
    <label data-testid={`guide-section-${section.id}`} style={{ display: 'flex', gap: 10, alignItems: 'flex-start', padding: '8px 0', borderBottom: `1px solid ${uiPalette.borderLight}` }}>
      {added ? (
        <span style={{ color: '#7a9a6a', fontSize: 12, whiteSpace: 'nowrap' }}>✓ Already added</span>
      ) : (
        <input type="checkbox" checked={required || checked} disabled={required} onChange={onToggle} aria-label={section.name} />
      )}
      <span style={{ flex: 1, minWidth: 0 }}>
        <span style={{ display: 'block', color: uiPalette.ink, fontSize: 14 }}>{section.name}</span>
        <span style={{ display: 'block', color: uiPalette.inkLight, fontSize: 12 }}>{section.description}</span>
      </span>
      {!added && <span style={{ ...badgeStyle[section.status], fontSize: 10, letterSpacing: 0.8, padding: '2px 6px', borderRadius: 4 }}>{section.status.toUpperCase()}</span>}
    </label>
  )
}

function ReplaceTemplatesDialog({ genreId, candidates, onCancel, onConfirm }: { genreId: string; candidates: { id: string; title: string }[]; onCancel: () => void; onConfirm: () => void }) {
  const name = guideGenres.find((g) => g.id === genreId)?.name
  return (
    <div
      style={overlay(layers.bookGuideConfirm)}
      onClick={(e) => {
        e.stopPropagation()
        onCancel()
      }}
    >
      <div role="alertdialog" aria-label="Replace template chapters?" style={{ ...card, width: 440 }} onClick={(e) => e.stopPropagation()}>
        <h3 style={{ ...heading, fontSize: 20 }}>Replace template chapters?</h3>
        <p style={{ color: uiPalette.inkMid, fontSize: 14 }}>
          Switching to {name ? <strong>{name}</strong> : 'this genre'} will replace {candidates.length} unmodified template chapter{candidates.length === 1 ? '' : 's'}.
          Customized chapters and your body chapters are kept.
        </p>
        <ul style={{ maxHeight: 160, overflowY: 'auto', margin: '0 0 18px', paddingLeft: 20, color: uiPalette.ink, fontSize: 14 }}>
          {candidates.map((c) => (
            <li key={c.id}>{c.title}</li>
          ))}
        </ul>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 10 }}>
          <button type="button" style={{ ...primary(), background: 'transparent', color: uiPalette.terracotta, border: `1px solid ${uiPalette.terracotta}` }} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" style={primary()} onClick={onConfirm}>
            Replace &amp; Continue
          </button>
        </div>
      </div>
    </div>
  )
}
