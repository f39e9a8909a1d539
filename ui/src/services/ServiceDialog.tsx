import { useEffect } from 'react'
import type { ReactNode } from 'react'
import { fonts, uiPalette } from '../styles/palette'

// The frame of the dialogs whose full content belongs to screens built later.
export function ServiceDialog({
  title,
  zIndex,
  onClose,
  children,
  testId,
}: {
  title: string
  zIndex: number
  onClose: () => void
  children?: ReactNode
  testId?: string
}) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [onClose])
  return (
    <div
      data-testid={testId}
      onClick={onClose}
      style={{
        position: 'fixed',
        inset: 0,
        zIndex,
        background: 'rgba(30,24,16,0.6)',
        backdropFilter: 'blur(2px)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div
        role="dialog"
        aria-label={title}
        onClick={(e) => e.stopPropagation()}
        style={{
          width: 520,
          maxWidth: '90vw',
          background: uiPalette.parchment,
          borderRadius: 12,
          border: `1px solid ${uiPalette.border}`,
          padding: 28,
          boxShadow: '0 24px 64px rgba(0,0,0,0.4)',
        }}
      >
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
          <h2 style={{ margin: 0, fontFamily: fonts.display, fontSize: 24, fontWeight: 500, color: uiPalette.ink }}>{title}</h2>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            style={{ border: 'none', background: 'transparent', fontSize: 16, color: uiPalette.inkLight, cursor: 'pointer' }}
          >
            ✕
          </button>
        </div>
        <div style={{ marginTop: 14, color: uiPalette.inkMid, fontSize: 15 }}>{children}</div>
      </div>
    </div>
  )
}

export const NOT_YET = 'This part of Folivra is not available in this version yet.'
