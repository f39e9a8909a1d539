// The export dialog: choose a format and its options, read the pre-flight list, pick the file,
// wait for it, then see it or the failure.
import { useEffect, useMemo, useRef, useState } from 'react'
import type { CSSProperties } from 'react'
import { backdropStyle, primaryButton, secondaryButton } from '../components/Modal'
import type { InteriorColor } from '../model/types'
import { estimatePagesFromContent } from '../model/words'
import { liveChaptersOf, useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, layers, uiPalette } from '../styles/palette'
import {
  askDocxPath,
  askEpubPath,
  askPdfPath,
  askTextPath,
  exportEpubFile,
  exportGoodreadsFile,
  exportPdfFile,
  failureText,
  revealInFolder,
} from './commands'
import { MAIN_FORMAT_COUNT, exportFormats, fileNameOf, formatById, isPdfTarget, stageLabels, warningsToggleText } from './formats'
import type { ExportFormat, ExportFormatId } from './formats'
import { ExportOptions, profileLetterOf } from './ExportOptions'
import { findInlineImages, inlineImagesMessage } from './payloads'
import { preflightIssues } from './preflight'
import { exportedChapters, unwrittenSectionIssues } from './emptySections'
import { glyphIssues, loadPrintCoverage } from './glyphs'
import type { GlyphCoverage } from './glyphs'
import { activeThemeOf } from '../model/themes'
import { useThemeStore } from '../stores/themeStore'

type Step = 'formats' | 'preflight' | 'progress' | 'success' | 'error'

export const statusColours = { error: '#c07058', warning: '#c4953a', success: '#7a9a6a' } as const

const KEYFRAMES = `@keyframes folivra-spin-export { from { transform: rotate(0deg) } to { transform: rotate(360deg) } }
@keyframes folivra-progress-bar { from { background-position: 200% 0 } to { background-position: -200% 0 } }`

// The front-matter switch keeps the author's last choice while the application runs.
let lastIncludeFrontMatter = true

export function ExportModal() {
  const open = useUiStore((s) => s.exportModalOpen)
  const chapters = useProjectStore((s) => s.chapters)
  const metadata = useProjectStore((s) => s.metadata)
  const [step, setStep] = useState<Step>('formats')
  const [selected, setSelected] = useState<ExportFormatId | null>(null)
  const [stage, setStage] = useState('')
  const [path, setPath] = useState<string | null>(null)
  const [errorText, setErrorText] = useState('')
  const [warnings, setWarnings] = useState<string[]>([])
  const [warningsOpen, setWarningsOpen] = useState(false)
  const [trimSize, setTrimSize] = useState('6x9')
  const [colour, setColour] = useState<InteriorColor>('bwWhite')
  const [frontMatter, setFrontMatterState] = useState(lastIncludeFrontMatter)
  const [printFonts, setPrintFonts] = useState<GlyphCoverage | null>(null)
  const theme = useThemeStore((s) => activeThemeOf(s))
  const stageTimer = useRef<ReturnType<typeof setInterval> | null>(null)

  const setFrontMatter = (on: boolean) => {
    lastIncludeFrontMatter = on
    setFrontMatterState(on)
  }

  useEffect(() => {
    if (!open) return
    const paperback = useProjectStore.getState().metadata.formats?.paperback
    setStep('formats')
    setSelected(null)
    setPath(null)
    setErrorText('')
    setWarnings([])
    setWarningsOpen(false)
    setTrimSize(paperback?.trimSize || '6x9')
    setColour(paperback?.interiorColor || 'bwWhite')
    setFrontMatterState(lastIncludeFrontMatter)
    let current = true
    void loadPrintCoverage().then((fonts) => current && setPrintFonts(fonts))
    return () => {
      current = false
    }
  }, [open])

  function stopStages() {
    if (stageTimer.current) clearInterval(stageTimer.current)
    stageTimer.current = null
  }

  function cycleStages(id: ExportFormatId) {
    const { labels, intervalMs } = stageLabels(id)
    let i = 0
    setStage(labels[0])
    stopStages()
    stageTimer.current = setInterval(() => {
      i = (i + 1) % labels.length
      setStage(labels[i])
    }, intervalMs)
  }

  useEffect(() => () => stopStages(), [])

  // A4 has no Std color: the dialog falls back to B&W white, the project keeps its own choice.
  useEffect(() => {
    if (colour === 'stdColor' && profileLetterOf(trimSize) === 'D') setColour('bwWhite')
  }, [trimSize, colour])

  const live = useMemo(() => liveChaptersOf({ chapters }), [chapters])
  const contents = useMemo(() => live.map((c) => c.content ?? ''), [live])
  const format = formatById(selected)
  const issues = useMemo(() => {
    if (!format || (!format.variant && !isPdfTarget(format.id))) return []
    const paperback =
      format.id === 'kdp-paperback'
        ? { estimatedPages: estimatePagesFromContent(live), trimSizeId: trimSize, interiorColor: colour }
        : undefined
    const issues = preflightIssues(format, metadata, exportedChapters(live).length, contents, paperback)
    issues.push(...unwrittenSectionIssues(live))
    // The print fonts are the only ones a PDF can use; e-readers bring their own.
    if (isPdfTarget(format.id) && printFonts) issues.push(...glyphIssues(printFonts, live, metadata, theme))
    return issues
  }, [format, metadata, live, contents, trimSize, colour, printFonts, theme])

  if (!open) return null

  const bookTitle = metadata.title || 'Untitled'
  const close = () => {
    if (step !== 'progress') useUiStore.getState().closeExportModal()
  }

  async function run(writtenTo: string, work: () => Promise<string[] | void>) {
    setStep('progress')
    try {
      const result = await work()
      setWarnings(Array.isArray(result) ? result : [])
      setPath(writtenTo)
      setStep('success')
    } catch (error) {
      setErrorText(failureText(error))
      setStep('error')
    } finally {
      stopStages()
    }
  }

  async function exportSelected() {
    if (!format) return
    if (format.id === 'goodreads') {
      const chosen = await askTextPath(bookTitle, 'txt')
      if (!chosen) return
      setStage('Writing Goodreads metadata…')
      await run(chosen, () => exportGoodreadsFile(chosen))
    } else if (format.id === 'docx') {
      const images = findInlineImages(useProjectStore.getState().chapters)
      if (images.hasInlineImages) {
        setErrorText(inlineImagesMessage('DOCX', images.chapterTitles))
        setStep('error')
        return
      }
      const chosen = await askDocxPath(bookTitle)
      if (!chosen) return
      setStage('Building Word document…')
      await run(chosen, async () => {
        const { exportDocx } = await import('./docxExport')
        await exportDocx(chosen)
      })
    } else {
      setStep('preflight')
    }
  }

  async function continueExport() {
    if (!format) return
    if (isPdfTarget(format.id)) {
      const target = format.id
      const chosen = await askPdfPath(bookTitle, trimSize, target)
      if (!chosen) return setStep('formats')
      cycleStages(target)
      const options = { trimSize, chapterStart: 'recto' as const, interiorColor: colour, includeFrontMatter: frontMatter, exportTarget: target }
      await run(chosen, () => exportPdfFile(chosen, options))
    } else if (format.variant) {
      const variant = format.variant
      const chosen = await askEpubPath(bookTitle, variant)
      if (!chosen) return setStep('formats')
      cycleStages(format.id)
      await run(chosen, () => exportEpubFile(chosen, variant))
    }
  }

  return (
    <div
      data-testid="export-dialog"
      onClick={close}
      style={backdropStyle(layers.exportDialog)}
    >
      <style>{KEYFRAMES}</style>
      <EscapeKey onEscape={close} />
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Export Book"
        data-step={step}
        onClick={(e) => e.stopPropagation()}
        style={{
          position: 'relative',
          width: 620,
          maxWidth: '92vw',
          maxHeight: '90vh',
          overflowY: 'auto',
          background: uiPalette.parchment,
          borderRadius: 12,
          border: `1px solid ${uiPalette.border}`,
          padding: 28,
          boxShadow: '0 24px 64px rgba(0,0,0,0.4)',
          fontFamily: fonts.ui,
          color: uiPalette.inkMid,
        }}
      >
        {step !== 'progress' && (
          <button
            type="button"
            aria-label="Close"
            onClick={close}
            style={{ position: 'absolute', top: 16, right: 18, border: 'none', background: 'transparent', fontSize: 16, color: uiPalette.inkLight, cursor: 'pointer' }}
          >
            ✕
          </button>
        )}
        {step === 'formats' && (
          <>
            <h2 style={heading}>Export Book</h2>
            <p style={{ margin: '4px 0 16px' }}>Choose a format. Files are written to a location you pick.</p>
            <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
              {exportFormats.slice(0, MAIN_FORMAT_COUNT).map((f) => (
                <FormatCard key={f.id} format={f} selected={selected === f.id} onSelect={() => setSelected(f.id)} />
              ))}
              <hr style={{ border: 'none', borderTop: `1px solid ${uiPalette.borderLight}`, margin: '6px 0', width: '100%' }} />
              {exportFormats.slice(MAIN_FORMAT_COUNT).map((f) => (
                <FormatCard key={f.id} format={f} selected={selected === f.id} onSelect={() => setSelected(f.id)} />
              ))}
            </div>
            {format && (
              <ExportOptions
                format={format}
                trimSize={trimSize}
                setTrimSize={setTrimSize}
                colour={colour}
                setColour={setColour}
                frontMatter={frontMatter}
                setFrontMatter={setFrontMatter}
              />
            )}
            <div style={{ display: 'flex', justifyContent: 'flex-end', marginTop: 18 }}>
              <button type="button" disabled={!format} onClick={() => void exportSelected()} style={primaryButton(!format)}>
                {format ? `Export ${format.title}` : 'Export'}
              </button>
            </div>
          </>
        )}
        {step === 'preflight' && format && (
          <>
            <h2 style={heading}>Pre-flight check</h2>
            <p style={{ margin: '4px 0 16px' }}>Exporting as {format.title}</p>
            {issues.length === 0 ? (
              <p style={{ color: statusColours.success }}>✓ All checks passed. Ready to export.</p>
            ) : (
              <ul data-testid="preflight-issues" style={{ listStyle: 'none', padding: 0, margin: 0, display: 'flex', flexDirection: 'column', gap: 8 }}>
                {issues.map((issue, i) => {
                  const c = statusColours[issue.kind]
                  return (
                    <li key={i} style={{ color: c, background: `${c}14`, border: `1px solid ${c}40`, borderRadius: 6, padding: '8px 12px', fontSize: 14 }}>
                      <strong>{issue.kind === 'error' ? 'ERROR' : 'WARNING'}</strong> — {issue.text}
                    </li>
                  )
                })}
              </ul>
            )}
            <div style={{ display: 'flex', justifyContent: 'space-between', marginTop: 20 }}>
              <button type="button" onClick={() => setStep('formats')} style={secondaryButton(uiPalette.inkMid, false)}>
                ← Back
              </button>
              {(() => {
                const blocked = issues.some((i) => i.kind === 'error')
                const label = !blocked && issues.some((i) => i.kind === 'warning') ? 'Continue Anyway' : 'Continue'
                return (
                  <button type="button" disabled={blocked} onClick={() => void continueExport()} style={primaryButton(blocked)}>
                    {label}
                  </button>
                )
              })()}
            </div>
          </>
        )}
        {step === 'progress' && (
          <div style={{ textAlign: 'center', padding: '20px 0' }} data-testid="export-progress">
            <h2 style={heading}>Generating {format?.title ?? 'ePub'}…</h2>
            <div
              style={{
                width: 48,
                height: 48,
                margin: '22px auto',
                borderRadius: '50%',
                border: `3px solid ${uiPalette.borderLight}`,
                borderTopColor: uiPalette.terracotta,
                animation: 'folivra-spin-export 2s linear infinite',
              }}
            />
            <div style={{ height: 4, borderRadius: 2, overflow: 'hidden', background: uiPalette.borderLight, margin: '0 40px' }}>
              <div
                style={{
                  height: '100%',
                  background: `linear-gradient(90deg, transparent, ${uiPalette.terracotta}, transparent)`,
                  backgroundSize: '200% 100%',
                  animation: 'folivra-progress-bar 1.8s linear infinite',
                }}
              />
            </div>
            <p style={{ marginTop: 14 }}>{stage}</p>
          </div>
        )}
        {step === 'success' && (
          <div style={{ textAlign: 'center' }} data-testid="export-success">
            <div style={{ fontSize: 36, color: statusColours.success }}>✓</div>
            <h2 style={heading}>{format?.title ?? 'ePub'} exported successfully</h2>
            <p style={{ wordBreak: 'break-all', fontSize: 14 }}>{path}</p>
            {warnings.length > 0 && (
              <div
                role="region"
                aria-label={`${warnings.length} export warning${warnings.length === 1 ? '' : 's'}`}
                style={{ textAlign: 'left', border: `1px solid ${statusColours.warning}55`, borderRadius: 6, padding: '8px 12px', color: statusColours.warning, margin: '10px 0' }}
              >
                <button
                  type="button"
                  onClick={() => setWarningsOpen((o) => !o)}
                  style={{ border: 'none', background: 'transparent', color: 'inherit', cursor: 'pointer', fontFamily: fonts.ui, fontSize: 14, padding: 0 }}
                >
                  {warningsOpen ? '▾' : '▸'} <strong>{warningsToggleText(warnings.length, warningsOpen).count}</strong>{' '}
                  {warningsToggleText(warnings.length, warningsOpen).action}
                </button>
                {warningsOpen && (
                  <ul style={{ margin: '8px 0 0', paddingLeft: 18, fontSize: 13 }}>
                    {warnings.map((w, i) => (
                      <li key={i}>{w}</li>
                    ))}
                  </ul>
                )}
              </div>
            )}
            <div style={{ display: 'flex', justifyContent: 'center', gap: 10, marginTop: 16 }}>
              <button type="button" onClick={() => path && void revealInFolder(path)} style={secondaryButton(uiPalette.inkMid, false)}>
                Open Folder
              </button>
              <button
                type="button"
                onClick={() => {
                  useUiStore.getState().showToast(`✓ Exported ${fileNameOf(path ?? '')}`)
                  useUiStore.getState().closeExportModal()
                }}
                style={primaryButton(false)}
              >
                Close
              </button>
            </div>
          </div>
        )}
        {step === 'error' && (
          <div style={{ textAlign: 'center' }} data-testid="export-error">
            <div style={{ fontSize: 34, color: statusColours.error }}>✕</div>
            <h2 style={{ ...heading, color: statusColours.error }}>Export failed</h2>
            <p data-testid="export-error-text" style={{ fontSize: 14, whiteSpace: 'pre-wrap' }}>
              {errorText}
            </p>
            <div style={{ display: 'flex', justifyContent: 'center', gap: 10, marginTop: 16 }}>
              <button type="button" onClick={() => setStep('formats')} style={secondaryButton(uiPalette.inkMid, false)}>
                Try Again
              </button>
              <button type="button" onClick={close} style={primaryButton(false)}>
                Close
              </button>
            </div>
          </div>
        )}
      </div>
    </div>
  )
}

const heading: CSSProperties = { margin: 0, fontFamily: fonts.display, fontSize: 26, fontWeight: 500, color: uiPalette.ink }

// Escape closes the dialog wherever the focus is.
function EscapeKey({ onEscape }: { onEscape: () => void }) {
  const latest = useRef(onEscape)
  latest.current = onEscape
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') latest.current()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [])
  return null
}

function FormatCard({ format, selected, onSelect }: { format: ExportFormat; selected: boolean; onSelect: () => void }) {
  return (
    <button
      type="button"
      data-testid={`format-${format.id}`}
      aria-pressed={selected}
      onClick={onSelect}
      style={{
        textAlign: 'left',
        border: `1px solid ${selected ? uiPalette.terracotta : uiPalette.borderLight}`,
        outline: selected ? `1px solid ${uiPalette.terracotta}` : 'none',
        background: selected ? uiPalette.terracottaGlow : uiPalette.parchmentLight,
        borderRadius: 8,
        padding: '10px 14px',
        cursor: 'pointer',
        fontFamily: fonts.ui,
      }}
    >
      <span style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'baseline', gap: 12 }}>
        <span style={{ fontSize: 16, color: uiPalette.ink }}>{format.title}</span>
        {format.badge && <span style={{ fontSize: 12, color: uiPalette.inkLight, fontFamily: fonts.technical }}>{format.badge}</span>}
      </span>
      <span style={{ display: 'block', fontSize: 13, color: uiPalette.inkLight, marginTop: 2 }}>{format.subtitle}</span>
    </button>
  )
}
