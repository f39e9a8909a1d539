import type { CSSProperties, ReactNode } from 'react'
import { accents, fonts, layers, uiPalette } from '../styles/palette'
import { WarningIcon } from './icons'

// The dimmed, blurred layer behind a dialog, over the whole window.
export function backdropStyle(zIndex: number): CSSProperties {
  return {
    position: 'fixed',
    inset: 0,
    zIndex,
    background: 'rgba(30,24,16,0.6)',
    backdropFilter: 'blur(2px)',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
  }
}

// Full-window backdrop and parchment card of the two guard dialogs.
export function GuardModal({ width, label, children, cardStyle }: { width: number; label: string; children: ReactNode; cardStyle?: CSSProperties }) {
  return (
    <div style={backdropStyle(layers.guard)}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        style={{
          width,
          background: uiPalette.parchment,
          borderRadius: 12,
          border: `1px solid ${uiPalette.border}`,
          boxShadow: '0 24px 64px rgba(0,0,0,0.4)',
          padding: 28,
          fontFamily: fonts.ui,
          color: uiPalette.inkMid,
          ...cardStyle,
        }}
      >
        {children}
      </div>
    </div>
  )
}

export const modalTitle: CSSProperties = { fontFamily: fonts.display, fontSize: 22, color: uiPalette.ink, margin: 0, fontWeight: 500 }

export function secondaryButton(color: string, disabled: boolean): CSSProperties {
  return {
    border: `1px solid ${color}`,
    color,
    background: 'transparent',
    borderRadius: 6,
    padding: '7px 16px',
    fontSize: 14,
    cursor: disabled ? 'default' : 'pointer',
    opacity: disabled ? 0.6 : 1,
  }
}

export function primaryButton(disabled: boolean): CSSProperties {
  return {
    border: 'none',
    borderRadius: 6,
    padding: '8px 18px',
    fontSize: 14,
    cursor: disabled ? 'default' : 'pointer',
    background: disabled ? uiPalette.borderLight : `linear-gradient(135deg, ${uiPalette.terracotta}, ${uiPalette.terracottaDark})`,
    color: disabled ? uiPalette.muted : uiPalette.parchment,
  }
}

// A guard dialog's warning badge beside its title and text.
export function WarningHeading({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div style={{ display: 'flex', gap: 16 }}>
      <span
        style={{
          width: 48,
          height: 48,
          borderRadius: '50%',
          background: 'rgba(196,149,58,0.12)',
          color: accents.saving,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          flexShrink: 0,
        }}
      >
        <WarningIcon size={22} />
      </span>
      <div>
        <h2 style={modalTitle}>{title}</h2>
        <p style={{ margin: '8px 0 0', fontSize: 15 }}>{children}</p>
      </div>
    </div>
  )
}
