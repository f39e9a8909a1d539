// The manuscript import screen: a Word document in, detected sections reviewed, a new project
// out. Nothing of the open project changes before the author confirms the review.
import { useCallback, useEffect, useRef, useState } from 'react'
import type { CSSProperties, DragEvent as ReactDragEvent } from 'react'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'
import { ChevronRightIcon, UploadIcon } from '../components/icons'
import { ONLY_DOCX, importFailureMessage, isImportableFile } from './convert'
import { buildImportedChapters } from './detect'
import { startImportRun } from './importRun'
import {
  ASSEMBLY_DELAY_MS,
  DEFAULT_PROJECT_TITLE,
  REVIEW_DELAY_MS,
  doneLine,
  makeRows,
  stepNumber,
  titleFromFileName,
} from './review'
import type { ImportStep, ReviewRow } from './review'
import { ReviewPanel } from './ReviewPanel'

const PICKER_ACCEPT = '.docx,.epub,.odt,.txt,.md'
const KEYFRAMES = '@keyframes folivra-spin { from { transform: rotate(0deg) } to { transform: rotate(360deg) } }'

function goBack(): void {
  const ui = useUiStore.getState()
  ui.setPendingImportFile(null)
  ui.setScreen('welcome')
}

export function ImportScreen() {
  const pending = useUiStore((s) => s.pendingImportFile)
  const [step, setStep] = useState<ImportStep>('drop')
  const [fileName, setFileName] = useState('')
  const [progress, setProgress] = useState({ value: 0, label: '' })
  const [rows, setRows] = useState<ReviewRow[]>([])
  const [detected, setDetected] = useState<ReviewRow[]>([])
  const [title, setTitle] = useState(DEFAULT_PROJECT_TITLE)
  const [author, setAuthor] = useState('')
  const [subtitle, setSubtitle] = useState('')
  const cancelRun = useRef<(() => void) | null>(null)
  const timers = useRef<ReturnType<typeof setTimeout>[]>([])

  const later = useCallback((ms: number, f: () => void) => {
    timers.current.push(setTimeout(f, ms))
  }, [])

  // Leaving the screen abandons a run in progress and every pending step.
  useEffect(
    () => () => {
      cancelRun.current?.()
      for (const t of timers.current) clearTimeout(t)
    },
    [],
  )

  const startImport = useCallback(
    (file: File) => {
      if (!isImportableFile(file.name)) {
        useUiStore.getState().showToast(ONLY_DOCX)
        return
      }
      cancelRun.current?.()
      setFileName(file.name)
      setTitle(titleFromFileName(file.name))
      setSubtitle('')
      setStep('parsing')
      cancelRun.current = startImportRun(file, {
        progress: (value, label) => setProgress({ value, label }),
        finished: (found, properties) => {
          cancelRun.current = null
          // The document's own title is a better guess than its file name; its author fills
          // the empty author field.
          if (properties.title) setTitle(properties.title)
          setSubtitle(properties.subtitle)
          if (properties.author) setAuthor((a) => a || properties.author)
          const made = makeRows(found)
          setDetected(made)
          setRows(made.map((r) => ({ ...r })))
          later(REVIEW_DELAY_MS, () => setStep('review'))
        },
        failed: (error) => {
          cancelRun.current = null
          console.warn('[import] the manuscript could not be read', error)
          useUiStore.getState().showToast(importFailureMessage(error))
          setFileName('')
          setStep('drop')
        },
      })
    },
    [later],
  )

  useEffect(() => {
    if (step !== 'drop' || !pending) return
    useUiStore.getState().setPendingImportFile(null)
    startImport(pending)
  }, [pending, step, startImport])

  const createProject = () => {
    if (rows.length === 0) return
    setStep('done')
    useProjectStore.getState().importProject(buildImportedChapters(rows), title, author, subtitle)
    later(ASSEMBLY_DELAY_MS, () => useUiStore.getState().setScreen('assembly'))
  }

  return (
    <div
      data-testid="import-screen"
      style={{ position: 'fixed', inset: 0, background: uiPalette.parchment, display: 'flex', flexDirection: 'column', fontFamily: fonts.ui, color: uiPalette.ink }}
    >
      <style>{KEYFRAMES}</style>
      <ImportHeader step={step} />
      <div style={{ flex: 1, overflow: 'auto', display: 'flex', justifyContent: 'center', alignItems: step === 'review' ? 'flex-start' : 'center', padding: 24 }}>
        {step === 'drop' && <DropZone onFile={startImport} />}
        {step === 'parsing' && <Parsing fileName={fileName} value={progress.value} label={progress.label} />}
        {step === 'review' && (
          <ReviewPanel
            rows={rows}
            setRows={setRows}
            resetRows={() => setRows(detected.map((r) => ({ ...r })))}
            title={title}
            setTitle={setTitle}
            author={author}
            setAuthor={setAuthor}
            onCancel={goBack}
            onCreate={createProject}
          />
        )}
        {step === 'done' && <Done title={title} count={rows.length} />}
      </div>
    </div>
  )
}

function ImportHeader({ step }: { step: ImportStep }) {
  const current = stepNumber(step)
  const labels = ['Upload', 'Detect', 'Review']
  return (
    <header style={{ height: 56, flex: '0 0 56px', background: uiPalette.dark, color: uiPalette.parchment, display: 'flex', alignItems: 'center', gap: 14, padding: '0 20px' }}>
      <button
        type="button"
        onClick={goBack}
        style={{ display: 'flex', alignItems: 'center', gap: 4, border: 'none', background: 'transparent', color: uiPalette.parchment, cursor: 'pointer', fontFamily: fonts.ui, fontSize: 15 }}
      >
        <span style={{ display: 'inline-flex', transform: 'scaleX(-1)' }}>
          <ChevronRightIcon size={14} />
        </span>
        Back
      </button>
      <span style={{ width: 1, height: 22, background: uiPalette.darkLight }} />
      <span style={{ fontFamily: fonts.caps, letterSpacing: '0.2em', fontSize: 15 }}>FOLIVRA</span>
      <span style={{ fontStyle: 'italic', color: uiPalette.faint }}>— Import Manuscript</span>
      <div data-testid="import-steps" style={{ marginLeft: 'auto', display: 'flex', alignItems: 'center', gap: 8 }}>
        {labels.map((label, i) => {
          const n = i + 1
          const done = n < current
          const active = n === current
          const circle: CSSProperties = {
            width: 22,
            height: 22,
            borderRadius: '50%',
            display: 'inline-flex',
            alignItems: 'center',
            justifyContent: 'center',
            fontSize: 12,
            background: done ? uiPalette.terracotta : active ? 'rgba(163,94,64,0.25)' : 'transparent',
            border: `1px solid ${done || active ? uiPalette.terracotta : uiPalette.darkLight}`,
            color: done || active ? uiPalette.parchment : uiPalette.darkLight,
          }
          return (
            <span key={label} style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
              {i > 0 && <span style={{ width: 18, height: 1, background: n - 1 < current ? uiPalette.terracotta : uiPalette.darkLight }} />}
              <span style={circle} aria-current={active ? 'step' : undefined}>
                {done ? '✓' : n}
              </span>
              <span style={{ fontSize: 13, color: active || done ? uiPalette.parchment : uiPalette.darkLight }}>{label}</span>
            </span>
          )
        })}
      </div>
    </header>
  )
}

function DropZone({ onFile }: { onFile: (file: File) => void }) {
  const [over, setOver] = useState(false)
  const picker = useRef<HTMLInputElement>(null)
  const onDrop = (e: ReactDragEvent) => {
    e.preventDefault()
    setOver(false)
    const file = e.dataTransfer.files?.[0]
    if (file) onFile(file)
  }
  return (
    <div
      data-testid="import-drop-zone"
      role="button"
      tabIndex={0}
      onClick={() => picker.current?.click()}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') picker.current?.click()
      }}
      onDragOver={(e) => {
        e.preventDefault()
        setOver(true)
      }}
      onDragLeave={() => setOver(false)}
      onDrop={onDrop}
      style={{
        width: 560,
        maxWidth: '90vw',
        padding: '48px 32px',
        border: `2px dashed ${over ? uiPalette.terracotta : uiPalette.border}`,
        background: over ? uiPalette.terracottaGlow : 'transparent',
        borderRadius: 14,
        textAlign: 'center',
        cursor: 'pointer',
        transition: 'all 0.2s ease',
      }}
    >
      <div style={{ color: uiPalette.terracotta, display: 'inline-flex', transform: over ? 'scale(1.08)' : 'none', transition: 'transform 0.2s ease' }}>
        <UploadIcon size={40} />
      </div>
      <h2 style={{ fontFamily: fonts.display, fontWeight: 500, fontSize: 28, margin: '12px 0 6px' }}>
        {over ? 'Drop your manuscript here' : 'Import your manuscript'}
      </h2>
      <p style={{ margin: 0, color: uiPalette.inkMid }}>Drag and drop a file, or click to browse</p>
      <p style={{ margin: '6px 0 18px', color: uiPalette.muted, fontSize: 14 }}>Accepts .docx, .epub, .odt, .txt, .md</p>
      <div style={{ display: 'flex', justifyContent: 'center', gap: 22, color: uiPalette.inkLight, fontSize: 14 }}>
        <span>✓ Auto-detects chapters and scene breaks</span>
        <span>✓ Preserves formatting and images</span>
      </div>
      <input
        ref={picker}
        data-testid="import-picker"
        type="file"
        accept={PICKER_ACCEPT}
        style={{ display: 'none' }}
        onClick={(e) => e.stopPropagation()}
        onChange={(e) => {
          const file = e.target.files?.[0]
          e.target.value = ''
          if (file) onFile(file)
        }}
      />
    </div>
  )
}

function Parsing({ fileName, value, label }: { fileName: string; value: number; label: string }) {
  return (
    <div data-testid="import-parsing" style={{ width: 440, textAlign: 'center' }}>
      <div style={{ position: 'relative', width: 72, height: 72, margin: '0 auto 18px' }}>
        <svg width="72" height="72" viewBox="0 0 72 72" style={{ position: 'absolute', inset: 0, animation: 'folivra-spin 2s linear infinite' }} aria-hidden="true">
          <circle cx="36" cy="36" r="32" fill="none" stroke={uiPalette.terracotta} strokeWidth="2" strokeDasharray="60 200" strokeLinecap="round" />
        </svg>
        <svg width="28" height="28" viewBox="0 0 24 24" style={{ position: 'absolute', left: 22, top: 22, color: uiPalette.inkMid }} fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden="true">
          <path d="M6 3h9l4 4v14H6z" />
          <path d="M9 12h6M9 16h4" />
        </svg>
      </div>
      <h2 style={{ fontFamily: fonts.display, fontWeight: 500, fontSize: 26, margin: 0 }}>Reading your manuscript</h2>
      <p style={{ fontStyle: 'italic', color: uiPalette.inkLight, margin: '6px 0 18px' }}>{fileName}</p>
      <div style={{ height: 4, background: uiPalette.borderLight, borderRadius: 2, overflow: 'hidden' }}>
        <div data-testid="import-progress" style={{ height: '100%', width: `${value}%`, background: uiPalette.terracotta, transition: 'width 0.15s ease' }} />
      </div>
      <p style={{ marginTop: 10, color: uiPalette.inkMid, fontSize: 14 }}>{label}</p>
    </div>
  )
}

function Done({ title, count }: { title: string; count: number }) {
  return (
    <div data-testid="import-done" style={{ textAlign: 'center' }}>
      <div style={{ width: 64, height: 64, borderRadius: '50%', background: '#7a9a6a', color: '#fff', fontSize: 30, display: 'flex', alignItems: 'center', justifyContent: 'center', margin: '0 auto 16px' }}>
        ✓
      </div>
      <h2 style={{ fontFamily: fonts.display, fontWeight: 500, fontSize: 30, margin: 0 }}>{title}</h2>
      <p style={{ color: uiPalette.inkMid }}>{doneLine(count)}</p>
    </div>
  )
}
