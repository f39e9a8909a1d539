import { useEffect, useMemo, useRef, useState } from 'react'
import type { ChapterRecord } from '../model/types'
import { chapterNumberOf, useProjectStore } from '../stores/projectStore'
import { shownChapterTitle } from '../model/chapters'
import { useUiStore } from '../stores/uiStore'
import { fonts, layers, uiPalette } from '../styles/palette'
import { GROUP_LABELS, capitalized, nextStatus, outlineNotesLine, shortWordCount, statusColor } from './chapterStatus'
import { RenameField } from './RenameField'

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

export function OutlineDialog() {
  const open = useUiStore((s) => s.outlineOpen)
  const chapters = useProjectStore((s) => s.chapters)
  const live = useMemo(() => chapters.filter((c) => !c.trashed), [chapters])

  useEffect(() => {
    if (!open) return
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') useUiStore.getState().closeOutline()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [open])

  if (!open) return null
  const total = live.reduce((sum, c) => sum + (c.wordCount || 0), 0)
  const close = () => useUiStore.getState().closeOutline()
  return (
    <div
      data-testid="outline-dialog"
      onClick={close}
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: layers.dialog,
        background: 'rgba(30,24,16,0.6)',
        backdropFilter: 'blur(2px)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div
        role="dialog"
        aria-label="Book Outline"
        onClick={(e) => e.stopPropagation()}
        style={{
          width: '100%',
          maxWidth: 700,
          maxHeight: '80vh',
          overflowY: 'auto',
          background: uiPalette.parchment,
          borderRadius: 12,
          padding: 32,
          boxShadow: '0 20px 60px rgba(0,0,0,0.35)',
        }}
      >
        <div style={{ display: 'flex', alignItems: 'flex-start', justifyContent: 'space-between', marginBottom: 18 }}>
          <div>
            <div style={{ fontFamily: fonts.display, fontSize: 24, color: uiPalette.ink }}>Book Outline</div>
            <div style={{ fontSize: 13, color: uiPalette.muted }}>
              {plural(live.length, 'chapter')} · {shortWordCount(total)} words
            </div>
          </div>
          <button
            type="button"
            aria-label="Close"
            onClick={close}
            style={{ border: 'none', background: 'transparent', fontSize: 16, color: uiPalette.inkLight, cursor: 'pointer' }}
          >
            ✕
          </button>
        </div>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
          {live.map((c, i) => (
            <div key={c.id}>
              {(i === 0 || live[i - 1].type !== c.type) && <Divider type={c.type} />}
              <OutlineCard chapter={c} />
            </div>
          ))}
        </div>
      </div>
    </div>
  )
}

function Divider({ type }: { type: string }) {
  const label = GROUP_LABELS[type as keyof typeof GROUP_LABELS]?.outline ?? type.toUpperCase()
  const line = <span style={{ flex: 1, height: 1, background: uiPalette.border }} />
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 10, margin: '8px 0', fontSize: 11, letterSpacing: '0.12em', color: uiPalette.muted }}>
      {line}
      <span>{`— ${label} —`}</span>
      {line}
    </div>
  )
}

function jumpTo(id: string) {
  useProjectStore.getState().setActiveChapter(id)
  useUiStore.getState().closeOutline()
}

function OutlineCard({ chapter }: { chapter: ChapterRecord }) {
  const number = useProjectStore((s) => (chapter.type === 'body' ? chapterNumberOf(s, chapter.id) : null))
  const [renaming, setRenaming] = useState(false)
  // A click on the title waits for a possible second click, which starts renaming instead.
  const pendingJump = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(() => () => {
    if (pendingJump.current) clearTimeout(pendingJump.current)
  }, [])
  const color = statusColor(chapter.status)
  return (
    <div
      className="outline-card"
      data-testid="outline-card"
      onClick={() => {
        if (!renaming) jumpTo(chapter.id)
      }}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '10px 14px',
        border: `1px solid ${uiPalette.borderLight}`,
        borderRadius: 8,
        background: 'rgba(255,255,255,0.3)',
        cursor: 'pointer',
      }}
    >
      {chapter.templateId ? (
        <span style={{ width: 64, flexShrink: 0 }} />
      ) : (
        <button
          type="button"
          title={`Status: ${chapter.status} (click to cycle)`}
          onClick={(e) => {
            e.stopPropagation()
            useProjectStore.getState().setChapterStatus(chapter.id, nextStatus(chapter.status))
          }}
          style={{
            width: 64,
            flexShrink: 0,
            fontSize: 11,
            padding: '2px 0',
            borderRadius: 10,
            border: `1px solid ${color}`,
            color,
            background: `${color}1f`,
            cursor: 'pointer',
          }}
        >
          {capitalized(chapter.status)}
        </button>
      )}
      <div style={{ flex: 1, minWidth: 0 }}>
        {renaming ? (
          <RenameField id={chapter.id} title={chapter.title} onClose={() => setRenaming(false)} style={{ width: '100%' }} />
        ) : (
          <div
            title="Double-click to rename"
            onClick={(e) => {
              e.stopPropagation()
              if (pendingJump.current) clearTimeout(pendingJump.current)
              pendingJump.current = setTimeout(() => jumpTo(chapter.id), 250)
            }}
            onDoubleClick={(e) => {
              e.stopPropagation()
              if (pendingJump.current) clearTimeout(pendingJump.current)
              pendingJump.current = null
              setRenaming(true)
            }}
            style={{ fontFamily: "'EB Garamond', serif", fontSize: 15, fontWeight: 500, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}
          >
            {shownChapterTitle(chapter, number) || 'Untitled'}
          </div>
        )}
        {chapter.notes.trim() !== '' && (
          <div style={{ fontStyle: 'italic', color: uiPalette.muted, fontSize: 12, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
            {outlineNotesLine(chapter.notes)}
          </div>
        )}
      </div>
      <span style={{ fontSize: 12, color: uiPalette.faint, fontVariantNumeric: 'tabular-nums' }}>{shortWordCount(chapter.wordCount || 0)}</span>
    </div>
  )
}
