import type { ReactNode } from 'react'
import { fonts, uiPalette } from '../styles/palette'

// Small form pieces every side-panel tab is built from.

export function PanelSectionTitle({ text, children }: { text: string; children?: ReactNode }) {
  return (
    <div
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
        fontSize: 11,
        textTransform: 'uppercase',
        letterSpacing: '0.14em',
        color: uiPalette.muted,
        margin: '4px 0 10px',
      }}
    >
      <span>{text}</span>
      {children}
    </div>
  )
}

export function FieldLabel({ text, children }: { text: string; children?: ReactNode }) {
  return (
    <div style={{ display: 'flex', alignItems: 'baseline', justifyContent: 'space-between', fontSize: 13, color: uiPalette.inkMid, margin: '10px 0 4px' }}>
      <span>{text}</span>
      {children}
    </div>
  )
}

export const panelFieldStyle = {
  width: '100%',
  boxSizing: 'border-box',
  padding: '6px 9px',
  border: `1px solid ${uiPalette.border}`,
  borderRadius: 5,
  background: uiPalette.parchmentLight,
  color: uiPalette.ink,
  fontFamily: fonts.ui,
  fontSize: 14,
} as const

export function PanelTextInput({
  value,
  onChange,
  placeholder,
  mono,
  type,
  ariaLabel,
}: {
  value: string
  onChange: (text: string) => void
  placeholder?: string
  mono?: boolean
  type?: string
  ariaLabel?: string
}) {
  return (
    <input
      type={type ?? 'text'}
      value={value}
      placeholder={placeholder}
      aria-label={ariaLabel}
      onChange={(e) => onChange(e.target.value)}
      style={{
        ...panelFieldStyle,
        color: value ? uiPalette.ink : uiPalette.faint,
        ...(mono ? { fontFamily: fonts.technical, letterSpacing: '0.04em' } : {}),
      }}
    />
  )
}

export function ToggleSwitch({ on, onToggle, ariaLabel }: { on: boolean; onToggle: () => void; ariaLabel: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={ariaLabel}
      onClick={onToggle}
      style={{
        position: 'relative',
        width: 34,
        height: 19,
        flexShrink: 0,
        borderRadius: 10,
        border: 'none',
        padding: 0,
        cursor: 'pointer',
        background: on ? uiPalette.terracotta : uiPalette.border,
        transition: 'background 0.15s',
      }}
    >
      <span
        style={{
          position: 'absolute',
          top: 2,
          left: on ? 17 : 2,
          width: 15,
          height: 15,
          borderRadius: '50%',
          background: '#fff',
          transition: 'left 0.15s',
        }}
      />
    </button>
  )
}

export function ToggleRow({ label, on, onToggle }: { label: string; on: boolean; onToggle: () => void }) {
  return (
    <div
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
        padding: '9px 0',
        borderTop: `1px solid ${uiPalette.borderLight}`,
        fontSize: 14,
        color: uiPalette.ink,
      }}
    >
      <span>{label}</span>
      <ToggleSwitch on={on} onToggle={onToggle} ariaLabel={label} />
    </div>
  )
}

// The name of a CSS font-family list to show: its first family, without quotation marks.
export function firstFontFamily(family: string): string {
  return family.replace(/["']/g, '').split(',')[0].trim()
}

// A small text button placed at the right of a label.
export function LinkButton({ children, onClick, color }: { children: ReactNode; onClick: () => void; color?: string }) {
  return (
    <button
      type="button"
      onClick={onClick}
      style={{ border: 'none', background: 'transparent', padding: 0, cursor: 'pointer', color: color ?? uiPalette.terracotta, fontSize: 12.5, fontFamily: fonts.ui }}
    >
      {children}
    </button>
  )
}
