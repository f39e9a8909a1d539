import { useEffect, useRef, useState } from 'react'
import type { CSSProperties } from 'react'
import { useProjectStore } from '../stores/projectStore'
import { uiPalette } from '../styles/palette'

// One-line title editor: Enter or leaving commits a changed, non-blank title; Escape drops it.
export function RenameField({ id, title, onClose, style }: { id: string; title: string; onClose: () => void; style?: CSSProperties }) {
  const [text, setText] = useState(title)
  const input = useRef<HTMLInputElement>(null)
  const closed = useRef(false)

  useEffect(() => {
    input.current?.focus()
    input.current?.select()
  }, [])

  const finish = (commit: boolean) => {
    if (closed.current) return
    closed.current = true
    const next = text.trim()
    if (commit && next !== '' && next !== title) useProjectStore.getState().updateChapterTitle(id, next)
    onClose()
  }

  return (
    <input
      ref={input}
      value={text}
      aria-label="Chapter title"
      onChange={(e) => setText(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation()
        if (e.key === 'Enter') finish(true)
        else if (e.key === 'Escape') finish(false)
      }}
      onBlur={() => finish(true)}
      style={{
        flex: 1,
        minWidth: 0,
        fontSize: 14,
        padding: '2px 6px',
        border: `1px solid ${uiPalette.terracotta}`,
        borderRadius: 4,
        background: uiPalette.parchmentLight,
        color: uiPalette.ink,
        outline: 'none',
        ...style,
      }}
    />
  )
}
