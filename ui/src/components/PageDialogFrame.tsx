import { useLayoutEffect } from 'react'
import type { CSSProperties, KeyboardEvent as ReactKeyboardEvent, ReactNode } from 'react'
import { fonts, layers, uiPalette } from '../styles/palette'

// Backdrop and card of the page's dialogs; keys stay inside, so screen shortcuts do not act.
export function PageDialogFrame({ label, width, onEscape, children, testId }: {
  label: string
  width: number
  onEscape: () => void
  children: ReactNode
  testId: string
}) {
  // The author goes on where they were (typing in the editor after a save, for one). Read as
  // the frame appears, before a dialog inside it moves the focus in.
  useLayoutEffect(() => {
    const before = document.activeElement
    return () => {
      if (before instanceof HTMLElement && before.isConnected && before !== document.body) before.focus()
    }
  }, [])
  const onKeyDown = (e: ReactKeyboardEvent) => {
    e.stopPropagation()
    if (e.key === 'Escape') {
      e.preventDefault()
      onEscape()
    }
  }
  return (
    <div
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: layers.pageDialog,
        background: 'rgba(30,24,16,0.6)',
        backdropFilter: 'blur(2px)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
      onKeyDown={onKeyDown}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        data-testid={testId}
        style={{
          width,
          maxWidth: 'calc(100vw - 48px)',
          maxHeight: 'calc(100vh - 48px)',
          display: 'flex',
          flexDirection: 'column',
          background: uiPalette.parchment,
          borderRadius: 12,
          border: `1px solid ${uiPalette.border}`,
          boxShadow: '0 24px 64px rgba(0,0,0,0.4)',
          padding: 24,
          fontFamily: fonts.ui,
          color: uiPalette.inkMid,
        }}
      >
        {children}
      </div>
    </div>
  )
}

export const dialogButtons: CSSProperties = { display: 'flex', justifyContent: 'flex-end', gap: 10, marginTop: 18 }

