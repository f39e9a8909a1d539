import { useEffect, useRef, useState } from 'react'
import type { CSSProperties, DragEvent } from 'react'
import { app } from '../bridge'
import { useUiStore } from '../stores/uiStore'
import { loadProjectFile, newProject, openProjectDialog } from '../project/projectFiles'
import { readRecentProjects, removeRecentProject } from '../project/recentProjects'
import type { RecentProject } from '../project/recentProjects'
import { fonts, layers, uiPalette } from '../styles/palette'
import { Badge } from './SplashScreen'
import { BookIcon, ChevronRightIcon, ClockIcon, PlusIcon, UploadIcon } from './icons'

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

export function recentDetailLine(entry: Pick<RecentProject, 'chapters' | 'words' | 'theme'>): string {
  return `${plural(entry.chapters, 'chapter')} · ${((entry.words || 0) / 1000).toFixed(1)}k words · ${entry.theme} theme`
}

// Entrance: each block rises 12 px into place after its own delay once the screen has entered.
function enter(entered: boolean, delay: number): CSSProperties {
  return {
    opacity: entered ? 1 : 0,
    transform: entered ? 'none' : 'translateY(12px)',
    transition: `opacity 0.6s ease ${delay}s, transform 0.6s ease ${delay}s`,
  }
}

function startImport() {
  useUiStore.getState().setScreen('import')
}

export function WelcomeScreen() {
  const [entered, setEntered] = useState(false)
  const [dragging, setDragging] = useState(false)
  const [recent, setRecent] = useState<RecentProject[]>(() => readRecentProjects())
  const [version, setVersion] = useState('')
  const screenRef = useRef<HTMLDivElement>(null)

  useEffect(() => {
    const timer = setTimeout(() => setEntered(true), 50)
    let alive = true
    app
      .getVersion()
      .then((v) => alive && typeof v === 'string' && setVersion(v))
      .catch(() => undefined)
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return
      const key = e.key.toLowerCase()
      if (key === 'n') {
        e.preventDefault()
        newProject()
      } else if (key === 'i') {
        e.preventDefault()
        startImport()
      } else if (key === 'o') {
        e.preventDefault()
        void openProjectDialog()
      }
    }
    window.addEventListener('keydown', onKey)
    return () => {
      alive = false
      clearTimeout(timer)
      window.removeEventListener('keydown', onKey)
    }
  }, [])

  const onDragOver = (e: DragEvent) => {
    e.preventDefault()
    setDragging(true)
  }
  const onDragLeave = (e: DragEvent) => {
    const next = e.relatedTarget as Node | null
    if (!next || !screenRef.current?.contains(next)) setDragging(false)
  }
  const onDrop = (e: DragEvent) => {
    e.preventDefault()
    setDragging(false)
    const file = e.dataTransfer?.files?.[0]
    if (!file) return
    useUiStore.getState().setPendingImportFile(file)
    startImport()
  }

  return (
    <div
      ref={screenRef}
      data-testid="welcome-screen"
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      style={{ position: 'fixed', inset: 0, display: 'flex', overflow: 'hidden' }}
    >
      <BrandPanel entered={entered} version={version} />
      <div style={{ flex: 1, background: uiPalette.parchment, padding: '48px 56px', overflowY: 'auto' }}>
        <div style={{ ...enter(entered, 0.15), display: 'flex', alignItems: 'baseline', justifyContent: 'space-between', marginBottom: 24 }}>
          <h2 style={{ margin: 0, fontFamily: fonts.display, fontWeight: 500, fontSize: 28, color: uiPalette.ink }}>Recent Projects</h2>
          <span style={{ color: uiPalette.muted, fontSize: 14 }}>{plural(recent.length, 'project')}</span>
        </div>
        {recent.length === 0 ? (
          <p style={{ ...enter(entered, 0.2), color: uiPalette.muted, fontStyle: 'italic' }}>
            No recent projects yet. Import a manuscript or create a new project to get started.
          </p>
        ) : (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
            {recent.map((entry, i) => (
              <RecentProjectCard
                key={entry.path}
                entry={entry}
                style={enter(entered, 0.2 + 0.07 * i)}
                onOpen={() => void loadProjectFile(entry.path)}
                onRemove={() => setRecent(removeRecentProject(entry.path))}
              />
            ))}
          </div>
        )}
        <div
          style={{
            ...enter(entered, 0.5),
            marginTop: 32,
            border: `1px dashed ${uiPalette.border}`,
            borderRadius: 8,
            padding: '14px 18px',
            color: uiPalette.inkLight,
            fontSize: 14,
          }}
        >
          Tip: Drag a .docx file anywhere on this window to start importing.
        </div>
        <div style={{ ...enter(entered, 0.55), display: 'flex', gap: 24, marginTop: 20, color: uiPalette.muted, fontSize: 13 }}>
          {[
            ['Ctrl+N', 'New project'],
            ['Ctrl+O', 'Open project'],
            ['Ctrl+I', 'Import manuscript'],
          ].map(([key, label]) => (
            <span key={key} style={{ display: 'inline-flex', alignItems: 'center', gap: 8 }}>
              <kbd
                style={{
                  fontFamily: fonts.technical,
                  fontSize: 11,
                  padding: '2px 6px',
                  border: `1px solid ${uiPalette.border}`,
                  borderBottomWidth: 2,
                  borderRadius: 4,
                  background: uiPalette.parchmentLight,
                  color: uiPalette.inkMid,
                }}
              >
                {key}
              </kbd>
              {label}
            </span>
          ))}
        </div>
      </div>
      {dragging && <DropOverlay />}
    </div>
  )
}

function BrandPanel({ entered, version }: { entered: boolean; version: string }) {
  const buttonBase: CSSProperties = {
    display: 'flex',
    alignItems: 'center',
    gap: 14,
    width: '100%',
    padding: '14px 18px',
    borderRadius: 8,
    cursor: 'pointer',
    textAlign: 'left',
    fontFamily: fonts.ui,
  }
  return (
    <div
      className="welcome-brand"
      style={{ width: 420, flexShrink: 0, display: 'flex', flexDirection: 'column', justifyContent: 'center', padding: '0 48px', color: uiPalette.parchmentLight }}
    >
      <div style={{ ...enter(entered, 0), display: 'flex', alignItems: 'center', gap: 14 }}>
        <Badge size={44} radius={10} letter={26} />
        <div>
          <div style={{ fontFamily: fonts.caps, letterSpacing: '0.14em', fontSize: 20, lineHeight: 1.1 }}>FOLIVRA</div>
          <div style={{ fontStyle: 'italic', fontSize: 12, color: uiPalette.faint }}>Book Formatting Platform</div>
        </div>
      </div>
      <div style={enter(entered, 0.1)}>
        <h1 style={{ fontFamily: fonts.display, fontSize: 32, fontWeight: 400, lineHeight: 1.2, margin: '40px 0 12px' }}>
          Your manuscript becomes a book here.
        </h1>
        <p style={{ color: '#cbbfae', margin: '0 0 32px', fontSize: 15 }}>
          Import, format, and export publication-ready files for every major platform.
        </p>
      </div>
      <div style={{ ...enter(entered, 0.2), display: 'flex', flexDirection: 'column', gap: 12 }}>
        <button
          type="button"
          onClick={startImport}
          style={{
            ...buttonBase,
            border: 'none',
            color: '#fff',
            background: `linear-gradient(135deg, ${uiPalette.terracotta}, ${uiPalette.terracottaDark})`,
            boxShadow: '0 4px 16px rgba(163,94,64,0.3)',
          }}
        >
          <UploadIcon size={20} />
          <span>
            <span style={{ display: 'block', fontSize: 16 }}>Import Manuscript</span>
            <span style={{ display: 'block', fontSize: 12, opacity: 0.8, fontFamily: fonts.technical }}>.docx, .epub, .odt, .txt, .md</span>
          </span>
        </button>
        <button
          type="button"
          onClick={newProject}
          style={{ ...buttonBase, background: 'rgba(255,255,255,0.06)', border: '1px solid rgba(255,255,255,0.18)', color: uiPalette.parchmentLight }}
        >
          <PlusIcon size={20} />
          <span style={{ fontSize: 16 }}>New Empty Project</span>
        </button>
      </div>
      {version && (
        <div style={{ ...enter(entered, 0.4), marginTop: 40, fontSize: 11, fontStyle: 'italic', color: uiPalette.darkLight }}>
          Version {version} · Made for authors, by an author
        </div>
      )}
    </div>
  )
}

function RecentProjectCard({
  entry,
  style,
  onOpen,
  onRemove,
}: {
  entry: RecentProject
  style: CSSProperties
  onOpen: () => void
  onRemove: () => void
}) {
  return (
    <div
      role="button"
      tabIndex={0}
      className="recent-card hover-row"
      data-testid="recent-project"
      onClick={onOpen}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onOpen()
      }}
      style={{
        ...style,
        display: 'flex',
        alignItems: 'center',
        gap: 14,
        padding: '14px 16px',
        borderRadius: 8,
        border: `1px solid ${uiPalette.borderLight}`,
        background: 'rgba(255,255,255,0.35)',
        cursor: 'pointer',
      }}
    >
      <span
        style={{
          width: 38,
          height: 38,
          borderRadius: '50%',
          background: uiPalette.terracottaGlow,
          color: uiPalette.terracotta,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          flexShrink: 0,
        }}
      >
        <BookIcon size={18} />
      </span>
      <span style={{ flex: 1, minWidth: 0 }}>
        <span style={{ display: 'block', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', fontSize: 16, color: uiPalette.ink }}>
          {entry.title}
        </span>
        <span style={{ display: 'block', fontSize: 12.5, color: uiPalette.muted }}>{recentDetailLine(entry)}</span>
      </span>
      <span style={{ display: 'inline-flex', alignItems: 'center', gap: 5, fontSize: 12, color: uiPalette.faint, flexShrink: 0 }}>
        <ClockIcon size={13} />
        {entry.modified}
      </span>
      <button
        type="button"
        className="hover-reveal"
        title="Remove from recent"
        aria-label="Remove from recent"
        onClick={(e) => {
          e.stopPropagation()
          onRemove()
        }}
        style={{ border: 'none', background: 'transparent', color: uiPalette.muted, cursor: 'pointer', fontSize: 13, padding: 4 }}
      >
        ✕
      </button>
      <span style={{ color: uiPalette.faint, display: 'inline-flex' }}>
        <ChevronRightIcon size={16} />
      </span>
    </div>
  )
}

function DropOverlay() {
  return (
    <div
      style={{
        position: 'fixed',
        inset: 12,
        zIndex: layers.dropOverlay,
        pointerEvents: 'none',
        border: `3px dashed ${uiPalette.terracotta}`,
        borderRadius: 12,
        background: 'rgba(163,94,64,0.06)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div
        style={{
          background: uiPalette.parchmentLight,
          borderRadius: 10,
          padding: '24px 36px',
          boxShadow: '0 8px 30px rgba(44,34,24,0.18)',
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          gap: 10,
          color: uiPalette.terracotta,
          fontSize: 18,
        }}
      >
        <UploadIcon size={28} />
        Drop to import manuscript
      </div>
    </div>
  )
}
