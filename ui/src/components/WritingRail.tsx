import { useEffect, useMemo, useRef } from 'react'
import type { ChapterRecord } from '../model/types'
import { useProjectStore } from '../stores/projectStore'
import { useUiStore } from '../stores/uiStore'
import { fonts, uiPalette } from '../styles/palette'
import { capitalized, nextStatus, statusColor } from './chapterStatus'
import { ExpandIcon, NoteIcon, OutlineIcon } from './icons'

const squareButton = {
  width: 32,
  height: 32,
  margin: '8px auto',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  border: `1px solid ${uiPalette.border}`,
  borderRadius: 6,
  background: uiPalette.parchmentLight,
  color: uiPalette.inkMid,
  cursor: 'pointer',
} as const

export function WritingRail() {
  const chapters = useProjectStore((s) => s.chapters)
  const activeChapterId = useProjectStore((s) => s.activeChapterId)
  const expanded = useUiStore((s) => s.writingSidebarExpanded)
  const live = useMemo(() => chapters.filter((c) => !c.trashed), [chapters])

  return (
    <aside
      data-testid="writing-rail"
      style={{
        position: 'relative',
        width: 48,
        flexShrink: 0,
        background: uiPalette.parchmentDeep,
        borderRight: `1px solid ${uiPalette.border}`,
        display: 'flex',
        flexDirection: 'column',
      }}
    >
      <button
        type="button"
        title="Expand sidebar"
        aria-label="Expand sidebar"
        style={squareButton}
        onClick={() => useUiStore.getState().setWritingSidebarExpanded(!expanded)}
      >
        <ExpandIcon size={15} />
      </button>
      <div style={{ flex: 1, overflowY: 'auto', overflowX: 'hidden' }}>
        {live.map((c) => (
          <RailEntry key={c.id} chapter={c} active={c.id === activeChapterId} />
        ))}
      </div>
      <button
        type="button"
        title="Open Outline (Ctrl+Shift+O)"
        aria-label="Open Outline (Ctrl+Shift+O)"
        style={squareButton}
        onClick={() => useUiStore.getState().openOutline()}
      >
        <OutlineIcon size={15} />
      </button>
      {expanded && <RailChapterList chapters={live} activeChapterId={activeChapterId} />}
    </aside>
  )
}

function RailEntry({ chapter, active }: { chapter: ChapterRecord; active: boolean }) {
  const select = () => useProjectStore.getState().setActiveChapter(chapter.id)
  const statusLabel = `${capitalized(chapter.status)} — click to change`
  return (
    <div
      role="button"
      tabIndex={0}
      className="rail-entry"
      title={chapter.title}
      onClick={select}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault()
          select()
        }
      }}
      style={{
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        gap: 6,
        padding: '10px 0',
        borderLeft: `3px solid ${active ? uiPalette.terracotta : 'transparent'}`,
        color: active ? uiPalette.ink : uiPalette.inkLight,
        fontWeight: active ? 500 : 400,
        cursor: 'pointer',
      }}
    >
      {active && <span style={{ width: 6, height: 6, borderRadius: '50%', background: uiPalette.terracotta }} />}
      <span
        style={{
          writingMode: 'vertical-rl',
          transform: 'rotate(180deg)',
          maxHeight: 96,
          overflow: 'hidden',
          textOverflow: 'ellipsis',
          whiteSpace: 'nowrap',
          fontSize: 10.5,
        }}
      >
        {chapter.title}
      </span>
      {chapter.notes.trim() !== '' && (
        <span style={{ color: uiPalette.muted, display: 'inline-flex' }}>
          <NoteIcon size={11} />
        </span>
      )}
      {!chapter.templateId && (
        <button
          type="button"
          title={statusLabel}
          aria-label={statusLabel}
          onClick={(e) => {
            e.stopPropagation()
            useProjectStore.getState().setChapterStatus(chapter.id, nextStatus(chapter.status))
          }}
          style={{
            width: 11,
            height: 11,
            padding: 0,
            border: 'none',
            borderRadius: '50%',
            background: 'transparent',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            cursor: 'pointer',
          }}
        >
          <span style={{ width: 5, height: 5, borderRadius: '50%', background: statusColor(chapter.status) }} />
        </button>
      )}
    </div>
  )
}

function RailChapterList({ chapters, activeChapterId }: { chapters: ChapterRecord[]; activeChapterId: string }) {
  const panel = useRef<HTMLDivElement>(null)

  useEffect(() => {
    const close = () => useUiStore.getState().setWritingSidebarExpanded(false)
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close()
    }
    const onDown = (e: MouseEvent) => {
      if (panel.current && !panel.current.contains(e.target as Node)) close()
    }
    window.addEventListener('keydown', onKey)
    // Outside clicks count only from 10 ms on, so the opening click does not close it.
    const timer = setTimeout(() => window.addEventListener('mousedown', onDown), 10)
    return () => {
      clearTimeout(timer)
      window.removeEventListener('keydown', onKey)
      window.removeEventListener('mousedown', onDown)
    }
  }, [])

  return (
    <div
      ref={panel}
      data-testid="rail-chapter-list"
      style={{
        position: 'absolute',
        top: 0,
        left: 0,
        bottom: 0,
        width: 240,
        zIndex: 20,
        background: uiPalette.parchmentDeep,
        borderRight: `1px solid ${uiPalette.border}`,
        boxShadow: '6px 0 18px rgba(44,34,24,0.12)',
        overflowY: 'auto',
        padding: '16px 0',
      }}
    >
      <div style={{ fontFamily: fonts.display, fontSize: 16, padding: '0 16px 10px', color: uiPalette.ink }}>Manuscript</div>
      {chapters.map((c) => (
        <button
          key={c.id}
          type="button"
          onClick={() => {
            useProjectStore.getState().setActiveChapter(c.id)
            useUiStore.getState().setWritingSidebarExpanded(false)
          }}
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: 8,
            width: '100%',
            padding: '7px 16px 7px 13px',
            border: 'none',
            borderLeft: `3px solid ${c.id === activeChapterId ? uiPalette.terracotta : 'transparent'}`,
            background: c.id === activeChapterId ? uiPalette.parchment : 'transparent',
            color: uiPalette.inkMid,
            textAlign: 'left',
            fontSize: 14,
            cursor: 'pointer',
          }}
        >
          {!c.templateId && <span style={{ width: 6, height: 6, borderRadius: '50%', background: statusColor(c.status), flexShrink: 0 }} />}
          <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{c.title}</span>
        </button>
      ))}
    </div>
  )
}
