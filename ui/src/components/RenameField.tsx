import { useEffect, useRef, useState } from 'react'
import type { CSSProperties } from 'react'
import { useProjectStore } from '../stores/projectStore'
import { uiPalette } from '../styles/palette'

// One-line title editor: Enter or leaving commits a changed, non-blank title; Escape drops it.
// The title goes to the chapter `id`, or to `onCommit` when one is given.
export function RenameField({
  id,
  title,
  onClose,
  onCommit,
  style,
  label = 'Chapter title',
}: {
  id: string
  title: string
  onClose: () => void
  onCommit?: (title: string) => void
  style?: CSSProperties
  label?: string
}) {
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
    if (commit && next !== '' && next !== title) {
      if (onCommit) onCommit(next)
      else useProjectStore.getState().updateChapterTitle(id, next)
    }
    onClose()
  }

  return (
    <input
      ref={input}
      value={text}
      aria-label={label}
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
